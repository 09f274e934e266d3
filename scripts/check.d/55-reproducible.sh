#!/usr/bin/env bash
# The packages are reproducible: builds the .deb and the tarball of each architecture twice, once
# from this tree and once, later, from a clone of the same commit (with the same uncommitted
# changes) in another folder, with fresh file times and another umask, and fails unless the two
# builds give byte-identical files. Also checks that every time stamp in them is the last
# commit's.
#
# With no arguments this is the machine's own architecture; other architectures are named as
# arguments (the ARM stage, 80-arm, names arm64 and armhf, once it has installed their
# cross-compilers).
#
#   scripts/check.d/55-reproducible.sh [ARCH...]
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
native=$(dpkg --print-architecture)
arches=("$native")
if [[ $# -gt 0 ]]; then
    arches=("$@")
fi
lists=(build package)
for arch in "${arches[@]}"; do
    [[ "$arch" == "$native" ]] || lists+=("cross-$arch")
done
stage_needs "${lists[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The second tree: the same commit, its files written now, in a folder of another depth and
# name, with whatever is changed, added or removed in this tree but not committed.
copy="$scratch/somewhere else/deeper/dovrane-copy"
git clone --quiet "$root" "$copy"
git -C "$root" ls-files -z --modified --others --exclude-standard | (
    cd "$root"
    while IFS= read -r -d '' file; do
        if [[ -e "$file" || -L "$file" ]]; then
            cp --parents --no-dereference -t "$copy" -- "$file"
        fi
    done
)
git -C "$root" ls-files -z --deleted | (cd "$copy" && xargs -0r rm -f --)
commit_time=$(git -C "$root" log -1 --format=%ct)

# What differs between two packages, member by member, for the report.
explain_difference() {
    local first=$1 second=$2 listing
    for file in "$first" "$second"; do
        listing=$scratch/listing-$(basename "$(dirname "$file")")-$RANDOM
        mkdir -p "$listing"
        case $file in
            *.deb) ar tv "$file"; dpkg-deb -I "$file"; dpkg-deb -c "$file"; dpkg-deb -x "$file" "$listing/files" ;;
            *.tar.gz) gzip -lv "$file"; tar -tvzf "$file"; mkdir -p "$listing/files"; tar -xzf "$file" -C "$listing/files" ;;
        esac >"$listing/report" 2>&1
        echo "$listing"
    done | {
        read -r a
        read -r b
        diff "$a/report" "$b/report" || true
        diff -r "$a/files" "$b/files" || true
    }
}

build_twice() {
    local arch=$1
    local first=$scratch/first/$arch second=$copy/build-pkg-$arch
    (unset SOURCE_DATE_EPOCH; "$root/packaging/build-packages" --arch "$arch" "$first" >/dev/null)
    (unset SOURCE_DATE_EPOCH; umask 0002; "$copy/packaging/build-packages" --arch "$arch" "$second" >/dev/null)
    local status=0 name
    for package in "$first"/dovrane_*.deb "$first"/dovrane-*.tar.gz; do
        name=$(basename "$package")
        if [[ ! -e "$second/$name" ]]; then
            echo "55-reproducible: the second build made no $name" >&2
            status=1
        elif cmp "$package" "$second/$name"; then
            echo "$name: identical, sha256 $(sha256sum <"$package" | cut -d' ' -f1)"
        else
            echo "55-reproducible: two builds of $name differ:" >&2
            explain_difference "$package" "$second/$name" >&2
            status=1
        fi
    done
    # Every time stamp is the last commit's: those of the tarball's entries and of the .deb's
    # files and control files.
    local deb times
    deb=$(ls "$first"/dovrane_*.deb)
    times=$({
        tar -tvzf "$first"/dovrane-*.tar.gz --full-time --utc
        dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc
        dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time --utc
    } | awk '{print $4 " " $5}' | sort -u)
    local expected
    expected=$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
    if [[ "$times" != "$expected" ]]; then
        echo "55-reproducible: $arch: the packages' file times are not all the last commit's ($expected):" >&2
        echo "$times" >&2
        status=1
    fi
    return "$status"
}

echo "-- the packages for ${arches[*]}, each built twice, side by side"
pids=()
for arch in "${arches[@]}"; do
    build_twice "$arch" >"$scratch/$arch.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!arches[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$scratch/${arches[$i]}.log"
done
exit "$status"
