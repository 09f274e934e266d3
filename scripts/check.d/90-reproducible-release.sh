#!/usr/bin/env bash
# The release is reproducible: runs packaging/build-release twice, once from this tree and once,
# later, from a clone of the same commit (with the same uncommitted changes) in another folder,
# whose path has a space and a non-ASCII letter, with fresh file times and the other umask, and
# fails unless the two release folders are byte for byte the same. Also checks that SHA256SUMS
# checks out, that every time stamp in every package is the last commit's, and that no package
# names a folder it was built in or the library cache. Runs after the ARM, Windows and web stages,
# which install the cross compilers and leave the first release's build trees warm.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
if [[ $(dpkg --print-architecture) != amd64 ]]; then
    echo "90-reproducible-release: the release is built on amd64 machines; skipped on $(dpkg --print-architecture)"
    exit 0
fi
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
stage_needs package  # git among them

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The second tree: the same commit, its files written now, in a folder of another depth and
# name, with whatever is changed, added or removed in this tree but not committed.
copy="$scratch/somewhere élse/deeper/dovrane-copy"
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

first=$scratch/first-release
second=$copy/release
echo "90-reproducible-release: the first release, from $root"
(unset SOURCE_DATE_EPOCH; umask 0022; "$root/packaging/build-release" "$first")
echo "90-reproducible-release: the second release, from $copy"
(unset SOURCE_DATE_EPOCH; umask 0002; "$copy/packaging/build-release")

# Unpacks a package into DIR/files and lists its members with their modes, owners and times
# into DIR/report.
unpack() {
    local package=$1 dir=$2
    mkdir -p "$dir/files"
    case $package in
        *.deb) ar tv "$package"; dpkg-deb -I "$package"; dpkg-deb -c "$package"; dpkg-deb -x "$package" "$dir/files" ;;
        *.tar.gz) gzip -lv "$package"; tar -tvzf "$package" --full-time --utc; tar -xzf "$package" -C "$dir/files" ;;
        *.zip) zipinfo -v "$package"; unzip -q "$package" -d "$dir/files" ;;
        *) cat "$package" ;;
    esac >"$dir/report" 2>&1
}

status=0
fail() {
    echo "90-reproducible-release: $*" >&2
    status=1
}
if ! diff <(cd "$first" && LC_ALL=C ls -A) <(cd "$second" && LC_ALL=C ls -A) >"$scratch/names.diff"; then
    fail "the two releases hold different files:"
    cat "$scratch/names.diff" >&2
fi
expected_names=(dovrane_VERSION_amd64.deb dovrane_VERSION_arm64.deb dovrane_VERSION_armhf.deb
                dovrane-VERSION-linux-x86_64.tar.gz dovrane-VERSION-linux-aarch64.tar.gz
                dovrane-VERSION-linux-armhf.tar.gz dovrane-VERSION-windows-x86_64.zip
                dovrane-web-VERSION.zip SHA256SUMS)
version=$(sed -nE 's/^project\(dovrane VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
for name in "${expected_names[@]}"; do
    name=${name//VERSION/$version}
    [[ -e "$first/$name" ]] || fail "the release has no $name"
done
[[ $(find "$first" -mindepth 1 | wc -l) -eq ${#expected_names[@]} ]] ||
    fail "the release holds more than its packages and SHA256SUMS: $(cd "$first" && ls -A | tr '\n' ' ')"
(cd "$first" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check out"

expected_time=$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
for package in "$first"/*; do
    name=$(basename "$package")
    if [[ ! -e "$second/$name" ]]; then
        continue
    elif cmp -s "$package" "$second/$name"; then
        echo "$name: identical, sha256 $(sha256sum <"$package" | cut -d' ' -f1)"
    else
        fail "two builds of $name differ:"
        unpack "$package" "$scratch/a/$name"
        unpack "$second/$name" "$scratch/b/$name"
        diff "$scratch/a/$name/report" "$scratch/b/$name/report" >&2 || true
        diff -r "$scratch/a/$name/files" "$scratch/b/$name/files" >&2 || true
    fi
done

# Every member of every package has the last commit's time.
times=$(
    for package in "$first"/*.tar.gz; do tar -tvzf "$package" --full-time --utc; done | awk '{print $4 " " $5}'
    for package in "$first"/*.deb; do
        dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time --utc
        dpkg-deb --ctrl-tarfile "$package" | tar -tv --full-time --utc
    done | awk '{print $4 " " $5}'
    python3 - "$first"/*.zip <<'PYTHON'
import sys, zipfile
for path in sys.argv[1:]:
    for member in zipfile.ZipFile(path).infolist():
        print("%04d-%02d-%02d %02d:%02d:%02d" % member.date_time)
PYTHON
)
# A zip's times have two-second steps.
expected_zip_time=$(date -u -d "@$((commit_time / 2 * 2))" '+%Y-%m-%d %H:%M:%S')
unexpected=$(sort -u <<<"$times" | grep -vxF -e "$expected_time" -e "$expected_zip_time" || true)
[[ -z "$unexpected" ]] || fail "not every time in the packages is the last commit's ($expected_time): $unexpected"

# No package names a folder it was built in, nor the machine's library cache.
for package in "$first"/*; do
    [[ "$package" == */SHA256SUMS ]] && continue
    unpack "$package" "$scratch/check/$(basename "$package")"
done
for folder in "$root" "$copy" "$(dovrane_cache_root)"; do
    if found=$(grep -rlaF -- "$folder" "$scratch"/check/*/files); then
        fail "packaged files name $folder:"
        sed "s|^$scratch/check/||" <<<"$found" >&2
    fi
done
exit "$status"
