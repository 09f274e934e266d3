# Sourced by the stages that play a tarball on a bare Debian (52-bare-root.sh for this machine's
# own, 80-arm.sh for the ARM ones): the root, made by debootstrap with the X11 client libraries
# that every desktop has and none of SDL2, SDL2_ttf, FreeType or HarfBuzz, kept as a tar in the
# build cache, and the tarball's check (tests/package, BareDebianRoot) in a fresh copy of it.
# The caller has sourced packaging/third-party/cache.sh and stage.bash (stage_needs_root, and
# dovrane_progress from scripts/progress.bash).
# shellcheck shell=bash
# shellcheck disable=SC2154  # as_root: set by stage_needs_root (stage.bash)

# The machine's own release (bookworm on Debian 12, trixie on 13), from its mirror, which the
# machine's apt sources name for it.
bare_root_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:?no release name in /etc/os-release}")
bare_root_libraries=libx11-6,libxext6,libxcursor1,libxi6,libxfixes3,libxrandr2,libxss1,libxkbcommon0

# The machine's own Debian mirror for the suite, from its apt sources (deb822 or one-line form).
debian_mirror() {
    local file suite=$bare_root_suite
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

# Prints the cached root's tar for the Debian architecture ARCH, making it first if there is none.
# This machine's own is a whole minbase system. Another architecture's is debootstrap's first
# stage (--foreign), which runs nothing of the target's, with every package it fetched unpacked
# by dpkg-deb and no maintainer script run: the files are all a program loaded from it meets.
# Each is keyed by suite, architecture and package list.
# Usage: bare_root_tar STAGE ARCH
bare_root_tar() {
    local stage=$1 arch=$2 native key tar
    native=$(dpkg --print-architecture)
    local roots_cache
    roots_cache=$(dovrane_cache_root)/roots
    if [[ "$arch" == "$native" ]]; then
        key=$(printf '%s minbase %s\n' "$bare_root_suite" "$bare_root_libraries" | sha256sum | cut -c1-16)
        tar=$roots_cache/debian-$bare_root_suite-minbase-$key.tar
    else
        key=$(printf '%s %s minbase foreign %s\n' "$bare_root_suite" "$arch" "$bare_root_libraries" | sha256sum | cut -c1-16)
        tar=$roots_cache/debian-$bare_root_suite-$arch-minbase-foreign-$key.tar
    fi
    cached_root_tar "$stage" "$tar" bare_root_make "$stage" "$arch" "$native"
}

# Prints TAR, a root kept in the build cache, making it first when the cache has none: MAKER,
# given its ARGs and then this machine's Debian mirror and a scratch folder WORK, writes the root's
# tar as WORK/root.tar, which is moved into place whole, so that a root cut short is never cached.
# Usage: cached_root_tar STAGE TAR MAKER [ARG...]
cached_root_tar() {
    local stage=$1 tar=$2 mirror work
    shift 2
    if [[ -f "$tar" ]]; then
        echo "$tar"
        return
    fi
    mirror=$(debian_mirror | head -n 1)
    if [[ -z "$mirror" ]]; then
        echo "$stage: no Debian mirror for $bare_root_suite in this machine's apt sources" >&2
        return 1
    fi
    mkdir -p "$(dirname "$tar")" && work=$(mktemp -d "$(dirname "$tar")/.make.XXXXXX") || return 1
    if ! "$@" "$mirror" "$work" || ! mv "$work/root.tar" "$tar"; then
        "${as_root[@]}" rm -rf --one-file-system "$work"
        return 1
    fi
    "${as_root[@]}" rm -rf --one-file-system "$work"
    echo "$tar"
}

# Makes the root in WORK/root and its tar as WORK/root.tar.
# Usage: bare_root_make STAGE ARCH NATIVE-ARCH MIRROR WORK
bare_root_make() {
    local stage=$1 arch=$2 native=$3 mirror=$4 work=$5
    echo "-- debootstrap $bare_root_suite for $arch (minbase, with $bare_root_libraries) from $mirror" >&2
    local options=(--variant=minbase --include="$bare_root_libraries")
    [[ "$arch" == "$native" ]] || options+=(--foreign --arch="$arch")
    if ! dovrane_progress_logged "debootstrap $bare_root_suite for $arch" "$work/debootstrap.log" \
        "${as_root[@]}" debootstrap "${options[@]}" "$bare_root_suite" "$work/root" "$mirror"; then
        tail -n 40 "$work/debootstrap.log" >&2
        echo "$stage: debootstrap failed" >&2
        return 1
    fi
    if [[ "$arch" != "$native" ]]; then
        local deb
        for deb in "$work"/root/var/cache/apt/archives/*.deb; do
            "${as_root[@]}" dpkg-deb -x "$deb" "$work/root" || return 1
        done
        # What the second stage would have run; a bare root needs none of it.
        "${as_root[@]}" rm -rf "$work/root/debootstrap" || return 1
    fi
    # apt's downloaded packages are no part of the root.
    "${as_root[@]}" find "$work/root/var/cache/apt/archives" -name '*.deb' -delete || return 1
    "${as_root[@]}" tar -C "$work/root" --numeric-owner -cf "$work/root.tar" .
}

# Unpacks a fresh copy of the root from TAR, runs the tarball's check in it with TARBALL and the
# package checks program CHECKS, and removes the copy again, however the check ends; a stage
# that might end while the check runs calls bare_root_cleanup from its EXIT trap.
# Usage: bare_root_check STAGE TAR TARBALL CHECKS
bare_root_copy=
bare_root_check() {
    local stage=$1 tar=$2 tarball=$3 checks=$4 status=0
    echo "-- $(basename "$tarball") in a bare Debian root ($(basename "$tar"))"
    bare_root_copy=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-bare-root.XXXXXX")
    "${as_root[@]}" tar -C "$bare_root_copy" --numeric-owner -xf "$tar" || status=$?
    if [[ $status -eq 0 ]]; then
        "${as_root[@]}" env DOVRANE_PACKAGE_TARBALL="$tarball" DOVRANE_BARE_ROOT="$bare_root_copy" \
            "$checks" --gtest_filter='BareDebianRoot.*' </dev/null || status=$?
    fi
    bare_root_cleanup "$stage" || return 1
    return "$status"
}

# Removes the copy of the root that bare_root_check made, if there is one. Every mount the check
# makes lives in a mount namespace of its own and ends with it; should anything still be mounted
# in the copy, it is left alone rather than deleted through.
# Usage: bare_root_cleanup STAGE
bare_root_cleanup() {
    local copy=$bare_root_copy
    [[ -n "$copy" && -d "$copy" ]] || return 0
    bare_root_copy=
    if findmnt -rn -o TARGET | grep -q "^$copy/"; then
        echo "$1: something is still mounted in $copy; left in place" >&2
        return 1
    fi
    "${as_root[@]}" rm -rf --one-file-system "$copy"
}
