#!/usr/bin/env bash
# Builds the packages from a packaged build of their own, checks the .deb with lintian, and runs
# the packages' end-to-end checks (tests/package) on a private X server: the unpacked tarball
# and the installed .deb started from other directories, and a development build that must not
# take a package layout for its own. Installs the .deb only for the checks and removes it again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
packaged_build=$root/build-pkg-check
checks_build=$root/build  # the test build that ./scripts/test has just made

"$root/scripts/install-deps" build test package package-check
# Installing the .deb (and hiding /proc from a game) takes root: through sudo when not root.
# shellcheck source=scripts/check.d/as-root.bash
source "$root/scripts/check.d/as-root.bash"
require_root 50-packages "installing the .deb"

"$root/packaging/build-packages" "$packaged_build" >/dev/null
deb=$(ls "$packaged_build"/dovrane_*.deb)
tarball=$(ls "$packaged_build"/dovrane-*.tar.gz)

echo "-- lintian $(basename "$deb")"
# Errors fail the stage; the warnings and notes left are explained in the README.
lintian_status=0
lintian_report=$(lintian --fail-on error --display-info --pedantic "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$lintian_report" || true
if [[ $lintian_status -ne 0 ]]; then
    echo "50-packages: lintian reports errors (status $lintian_status)" >&2
    exit 1
fi

cmake -S "$root" -B "$checks_build" -G Ninja -DDOVRANE_BUILD_TESTS=ON >/dev/null
cmake --build "$checks_build" --target package_e2e >/dev/null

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

"${as_root[@]}" env DOVRANE_PACKAGE_TARBALL="$tarball" DOVRANE_PACKAGE_DEB="$deb" \
    "$checks_build/tests/package/package_e2e" --gtest_filter='-BareDebianRoot.*' </dev/null
