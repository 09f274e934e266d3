#!/usr/bin/env bash
# Builds the packages from a packaged build of their own, checks the .deb with lintian, and runs
# the packages' end-to-end checks (tests/package) on a private X server: the unpacked tarball
# and the installed .deb started from other directories, and a development build that must not
# take a package layout for its own. Installs the .deb only for the checks and removes it again.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
packaged_build=$root/build-pkg-check

stage_needs build test package package-check
# Installing the .deb (and hiding /proc from a game) takes root.
stage_needs_root "installing the .deb"

step "the packages, in $(basename "$packaged_build")/" "$root/packaging/build-packages" "$packaged_build"
deb=$(ls "$packaged_build"/dovrane_*.deb)
tarball=$(ls "$packaged_build"/dovrane-*.tar.gz)

stage_lintian "$deb"
stage_test_build package_e2e

# One package check at a time on a machine, since each installs and removes the same .deb: the
# lock is held from here to the end of the script, the clean-up included.
mkdir -p /run/lock
exec {lock}>/run/lock/dovrane-package-checks.lock
flock --wait 900 "$lock"
if dpkg-query -W -f='${db:Status-Status}' dovrane 2>/dev/null | grep -qv '^not-installed$'; then
    echo "50-packages: dovrane is installed on this machine; the checks install and remove it, so remove it first" >&2
    exit 1
fi
# Whatever happens below, the machine is left without the package.
trap 'if dpkg-query -W dovrane >/dev/null 2>&1; then "${as_root[@]}" dpkg --purge dovrane >/dev/null; fi' EXIT

echo "-- the packages' checks"
"${as_root[@]}" env DOVRANE_PACKAGE_TARBALL="$tarball" DOVRANE_PACKAGE_DEB="$deb" \
    "$checks_build/tests/package/package_e2e" --gtest_filter='-BareDebianRoot.*' </dev/null
