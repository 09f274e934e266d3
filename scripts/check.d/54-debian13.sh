#!/usr/bin/env bash
# Debian 13 (trixie) beside this machine's Debian 12: in a fresh Debian 13 root made by debootstrap
# from the machine's own mirror, with what the build, the tests and the package checks need
# installed by the project's own lists, this tree is built and its CTest suite (unit and end to
# end) run; then the .deb and the tarball built here, on this machine, are installed and played
# there by the packages' own checks (tests/package). The root and its packages are made once and
# kept as a tar in the build cache, keyed by the suite, the package lists and install-deps; each
# run unpacks a fresh copy and removes it again. On Debian 13 itself the whole suite has just run
# on the machine, and the stage says so and ends.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
# shellcheck source=scripts/check.d/bare-root.bash
source "$root/scripts/check.d/bare-root.bash"

suite=trixie
if [[ "$bare_root_suite" == "$suite" ]]; then
    echo "-- this machine is Debian 13 ($suite): the suite has run here already"
    exit 0
fi
stage_needs bare-root package
stage_needs_root "debootstrap and chroot"
# The package command's own folder, as the package stages use it: once they have run, little is left
# to build.
packaged_build=$root/build-pkg
# What the root needs for the build, the CTest suite's unit and end-to-end tests (the lint's and
# the screenshot's scripts among them) and the package checks.
lists=(build test e2e lint screenshot package package-check)

# Prints the cached root's tar, making it first if there is none.
debian13_root_tar() {
    local key tar roots_cache list
    roots_cache=$(dovrane_cache_root)/roots
    key=$({
        echo "$suite minbase ${lists[*]}"
        cat "$root/scripts/install-deps"
        for list in "${lists[@]}"; do cat "$root/scripts/packages/$list.list"; done
    } | sha256sum | cut -c1-16)
    tar=$roots_cache/debian-$suite-dev-$key.tar
    cached_root_tar "$stage" "$tar" debian13_root_make
}

# Makes the root in WORK/root, installs the lists' packages in it with the project's install-deps,
# and writes its tar as WORK/root.tar.
# Usage: debian13_root_make MIRROR WORK
debian13_root_make() {
    local mirror=$1 work=$2
    echo "-- debootstrap $suite (minbase) from $mirror, and the packages of ${lists[*]}" >&2
    dovrane_progress_logged "debootstrap $suite" "$work/debootstrap.log" \
        "${as_root[@]}" debootstrap --variant=minbase "$suite" "$work/root" "$mirror" || {
        tail -n 40 "$work/debootstrap.log" >&2
        echo "$stage: debootstrap failed" >&2
        return 1
    }
    "${as_root[@]}" mkdir -p "$work/root/var/tmp/dovrane-deps/scripts" &&
        "${as_root[@]}" cp -r "$root/scripts/install-deps" "$root/scripts/progress.bash" "$root/scripts/packages" \
            "$work/root/var/tmp/dovrane-deps/scripts/" &&
        in_root "$work/root" /var/tmp/dovrane-deps/scripts/install-deps "${lists[@]}" &&
        in_root "$work/root" apt-get clean &&
        "${as_root[@]}" rm -rf "$work/root/var/tmp/dovrane-deps" &&
        "${as_root[@]}" tar -C "$work/root" --numeric-owner -cf "$work/root.tar" .
}

# Runs COMMAND as root in the root ROOT, with the kernel's file systems and a fresh /tmp of its
# own, all mounted in a mount namespace that ends with the command, and with the stretch of the
# end-to-end waits (DOVRANE_E2E_TIMEOUT_SCALE), which sudo would not hand on.
# Usage: in_root ROOT COMMAND [ARGUMENT...]
in_root() {
    local target=$1
    shift
    "${as_root[@]}" cp /etc/resolv.conf "$target/etc/resolv.conf"
    "${as_root[@]}" unshare --mount --propagation private bash -c '
        target=$1 scale=$2
        shift 2
        # The root a mount of its own, as / is on a system: the package checks make mount
        # namespaces of their own there, which change the propagation of a mount point.
        mount --bind "$target" "$target" &&
            mount -t proc proc "$target/proc" && mount --rbind /sys "$target/sys" &&
            mount --rbind /dev "$target/dev" && mount -t tmpfs tmpfs "$target/tmp" &&
            exec chroot "$target" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
                DOVRANE_E2E_TIMEOUT_SCALE="$scale" "$@"' \
                in_root "$target" "${DOVRANE_E2E_TIMEOUT_SCALE:-1}" "$@" </dev/null
}

copy=
cleanup() {
    [[ -n "$copy" && -d "$copy" ]] || return 0
    if findmnt -rn -o TARGET | grep -q "^$copy/"; then
        echo "$stage: something is still mounted in $copy; left in place" >&2
        return 1
    fi
    "${as_root[@]}" rm -rf --one-file-system "$copy"
}
trap cleanup EXIT

step "the packages, built here, in $(basename "$packaged_build")/" "$root/packaging/build-packages" "$packaged_build"
tar=$(step_value "the Debian 13 root" debian13_root_tar | tail -n 1)
copy=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-debian13.XXXXXX")
"${as_root[@]}" tar -C "$copy" --numeric-owner -xf "$tar"
# The tree sits at the same path in the root as here: a path written into this script would be a
# folder the release stage finds named in the source tarball when the tree is checked out there.
inside=$root
echo "-- a fresh copy of $(basename "$tar"), with this tree in $inside"
"${as_root[@]}" mkdir -p "$copy$inside" "$copy/work/packages"
# The files git knows that the tree still has (one deleted and not yet committed is not copied).
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' path; do [[ ! -e "$path" && ! -L "$path" ]] || printf '%s\0' "$path"; done |
    tar --null -T - -cf -) |
    "${as_root[@]}" tar -C "$copy$inside" -xf -
"${as_root[@]}" cp "$packaged_build"/dovrane_*.deb "$packaged_build"/dovrane-*.tar.gz "$copy/work/packages/"
deb=/work/packages/$(basename "$(ls "$packaged_build"/dovrane_*.deb)")
tarball=/work/packages/$(basename "$(ls "$packaged_build"/dovrane-*.tar.gz)")

step "the game and its tests built on Debian 13" in_root "$copy" \
    "$inside/scripts/build" --preset dev
echo "-- the CTest suite on Debian 13 (unit and end to end)"
in_root "$copy" bash -c 'cd "$1/build" && ctest --output-on-failure --no-tests=error -L "^(unit|e2e)$" -j"$(nproc)"' \
    ctest "$inside"
echo "-- this machine's $(basename "$deb") and $(basename "$tarball") on Debian 13"
in_root "$copy" env DOVRANE_PACKAGE_TARBALL="$tarball" DOVRANE_PACKAGE_DEB="$deb" \
    "$inside/build/tests/package/package_e2e" --gtest_filter='-BareDebianRoot.*'
