#!/usr/bin/env bash
# The portable tarball on a bare Debian 12: a minimal root made by debootstrap with the X11 client
# libraries that every desktop has and none of SDL2, SDL2_ttf, FreeType or HarfBuzz. The tarball's
# check (tests/package, BareDebianRoot) unpacks it there and plays it in a chroot, started from /,
# on a private X server whose socket it mounts into the root. The root is made once per machine
# and kept as a tar in the build cache, keyed by suite and package list; each run unpacks a fresh
# copy and removes it again.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
packaged_build=$root/build-pkg-check

suite=bookworm
x11_client_libraries=libx11-6,libxext6,libxcursor1,libxi6,libxfixes3,libxrandr2,libxss1,libxkbcommon0

stage_needs build test package portable bare-root
# debootstrap, chroot and mounts take root.
stage_needs_root "making and entering the Debian root"

# The machine's own Debian mirror for the suite, from its apt sources (deb822 or one-line form).
debian_mirror() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -e "$file" ]] || continue
        awk -v suite="$suite" '
            /^[[:space:]]*$/ { if (deb && has_suite && uri != "") { print uri; exit } deb = has_suite = 0; uri = "" }
            tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1 }
            END { if (deb && has_suite && uri != "") print uri }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -e "$file" ]] || continue
        awk -v suite="$suite" '$1 == "deb" { sub(/\[[^]]*\][[:space:]]*/, ""); if ($3 == suite) print $2 }' "$file"
    done
}

roots_cache=$(dovrane_cache_root)/roots
root_key=$(printf '%s minbase %s\n' "$suite" "$x11_client_libraries" | sha256sum | cut -c1-16)
root_tar=$roots_cache/debian-$suite-minbase-$root_key.tar
work=
bare_root=
cleanup() {
    # Every mount the check makes lives in a mount namespace of its own and ends with it; should
    # anything still be mounted in the root, it is left alone rather than deleted through.
    if [[ -n "$bare_root" && -d "$bare_root" ]]; then
        if findmnt -rn -o TARGET | grep -q "^$bare_root/"; then
            echo "52-bare-root: something is still mounted in $bare_root; left in place" >&2
        else
            "${as_root[@]}" rm -rf --one-file-system "$bare_root"
        fi
    fi
    [[ -z "$work" ]] || "${as_root[@]}" rm -rf --one-file-system "$work"
}
trap cleanup EXIT

if [[ ! -f "$root_tar" ]]; then
    mirror=$(debian_mirror | head -n 1)
    if [[ -z "$mirror" ]]; then
        echo "52-bare-root: no Debian mirror for $suite in this machine's apt sources" >&2
        exit 1
    fi
    echo "-- debootstrap $suite (minbase, with $x11_client_libraries) from $mirror"
    mkdir -p "$roots_cache"
    work=$(mktemp -d "$roots_cache/.make.XXXXXX")
    if ! "${as_root[@]}" debootstrap --variant=minbase --include="$x11_client_libraries" \
        "$suite" "$work/root" "$mirror" >"$work/debootstrap.log" 2>&1; then
        tail -n 40 "$work/debootstrap.log" >&2
        echo "52-bare-root: debootstrap failed" >&2
        exit 1
    fi
    # apt's downloaded packages are no part of the root.
    "${as_root[@]}" find "$work/root/var/cache/apt/archives" -name '*.deb' -delete
    "${as_root[@]}" tar -C "$work/root" --numeric-owner -cf "$work/root.tar" .
    mv "$work/root.tar" "$root_tar"
fi

# The packages as the package stage builds them (again, if it has run: then there is little to do),
# and the checks from the test build.
step "the packages, in $(basename "$packaged_build")/" "$root/packaging/build-packages" "$packaged_build"
tarball=$(ls "$packaged_build"/dovrane-*.tar.gz)
stage_test_build package_e2e

echo "-- $(basename "$tarball") in a bare Debian root ($(basename "$root_tar"))"
bare_root=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-bare-root.XXXXXX")
"${as_root[@]}" tar -C "$bare_root" --numeric-owner -xf "$root_tar"
"${as_root[@]}" env DOVRANE_PACKAGE_TARBALL="$tarball" DOVRANE_BARE_ROOT="$bare_root" \
    "$checks_build/tests/package/package_e2e" --gtest_filter='BareDebianRoot.*' </dev/null
