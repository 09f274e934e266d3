#!/usr/bin/env bash
# Builds the packages in build-pkg/, checks the .deb with lintian, makes it again with no locale
# set in a folder whose name has a non-ASCII letter, makes the tarball again as a user other than
# root, and runs the packages' end-to-end checks
# (tests/package) on a private X server: the unpacked tarball and the installed .deb started from
# other directories, and a development build that must not take a package layout for its own.
# Installs the .deb only for the checks and removes it again.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
# The package command's own folder, which the release then finds built.
packaged_build=$root/build-pkg

stage_needs build test package package-check
# Installing the .deb (and hiding /proc from a game) takes root.
stage_needs_root "installing the .deb"

step "the packages, in $(basename "$packaged_build")/" "$root/packaging/build-packages" "$packaged_build"
deb=$(ls "$packaged_build"/dovrane_*.deb)
tarball=$(ls "$packaged_build"/dovrane-*.tar.gz)

stage_lintian "$deb"

# The .deb made again by CPack with no locale at all, as a bare root or a minimal container runs
# it, in a folder whose name has a space and a non-ASCII letter (on Debian 13 a tmpfs, /tmp), and
# given its Installed-Size as build-packages gives it; it must come out the same.
# shellcheck source=packaging/release-time.sh
source "$root/packaging/release-time.sh"
elsewhere=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-packages.XXXXXX")
trap 'rm -rf "$elsewhere"' EXIT
odd_folder="$elsewhere/somewhere élse"
deb_without_locale() {
    umask 0022 && env -i PATH="$PATH" HOME="$HOME" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
        cpack -G DEB --config "$packaged_build/CPackConfig.cmake" -B "$odd_folder" &&
        python3 "$root/packaging/deb-installed-size" "$odd_folder"/dovrane_*.deb
}
step "the .deb again, with no locale set, in a folder named \"$(basename "$odd_folder")\"" deb_without_locale
if ! cmp "$deb" "$odd_folder/$(basename "$deb")"; then
    echo "50-packages: the .deb made with no locale set is not the same as the first" >&2
    exit 1
fi
# The tarball made again by a user other than root, as a packager builds it: every member must
# still be root's, and it must come out the same. Root is that user in a user namespace of its
# own, where the build's files are that user's. (Run by a user, the stage's own build was one
# already, whose owners the release stage checks; a chroot has no user namespaces.)
by_user="$elsewhere/by a user"
tarball_by_user() {
    mkdir -p "$by_user" &&
        (cd "$packaged_build/tarball" && umask 0022 &&
            unshare --user --map-user=1000 --map-group=1000 env -i PATH="$PATH" HOME="$by_user" \
                SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" LC_ALL=C.UTF-8 \
                "$root/packaging/cpack-as-root" --config CPackConfig.cmake -B "$by_user")
}
if [[ $(id -u) -ne 0 ]]; then
    echo "-- the tarball was made by a user already"
elif ! unshare --user --map-user=1000 true 2>/dev/null; then
    echo "-- no user namespace to make the tarball again as a user in (a chroot?); left to the release stage"
else
    step "the tarball again, made by a user" tarball_by_user
    if ! cmp "$tarball" "$by_user/$(basename "$tarball")"; then
        echo "50-packages: the tarball made by a user is not the same as the first:" >&2
        tar -tvzf "$by_user/$(basename "$tarball")" --numeric-owner | head -n 3 >&2
        exit 1
    fi
fi
stage_test_build package_e2e

# One package check at a time on a machine, since each installs and removes the same .deb: the
# lock is held from here to the end of the script, the clean-up included.
stage_lock package-checks 900
if dpkg-query -W -f='${db:Status-Status}' dovrane 2>/dev/null | grep -qv '^not-installed$'; then
    echo "50-packages: dovrane is installed on this machine; the checks install and remove it, so remove it first" >&2
    exit 1
fi
# Whatever happens below, the machine is left without the package.
trap 'rm -rf "$elsewhere"; if dpkg-query -W dovrane >/dev/null 2>&1; then "${as_root[@]}" dpkg --purge dovrane >/dev/null; fi' EXIT

echo "-- the packages' checks"
"${as_root[@]}" env DOVRANE_PACKAGE_TARBALL="$tarball" DOVRANE_PACKAGE_DEB="$deb" \
    "$checks_build/tests/package/package_e2e" --gtest_filter='-BareDebianRoot.*' </dev/null
