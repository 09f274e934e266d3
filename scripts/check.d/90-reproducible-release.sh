#!/usr/bin/env bash
# The release is reproducible: runs packaging/build-release twice, once from this tree and once,
# later, from a clone of the same commit (with the same uncommitted changes; without git, from
# this tree's source tarball) in another folder, whose path has a space and a non-ASCII letter,
# with fresh file times and the other umask, and fails unless the two release folders are byte
# for byte the same. Also checks that SHA256SUMS checks out and its signature with it (the first
# release is signed with a throwaway key, the second not), that every time stamp in every package
# and of the release's own files and folder is the last commit's, with plain modes, that no
# package names a folder it was built in or the library cache, and that the source tarball,
# unpacked where there is no git, makes itself again and passes the lint, the build and the CTest
# suite. Runs after the ARM, Windows and web stages, which install the cross compilers and leave
# the first release's build trees warm.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
if [[ $(dpkg --print-architecture) != amd64 ]]; then
    echo "90-reproducible-release: the release is built on amd64 machines; skipped on $(dpkg --print-architecture)"
    exit 0
fi
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
# gpg for the throwaway key; git (in the package list) for the clone; what the lint, the build
# and the CTest suite of the unpacked source tarball need, as ./scripts/test installs it.
stage_needs release package lint build test e2e reliability screenshot

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-reproducible.XXXXXX")
gnupg_home=$scratch/gnupg
cleanup() {
    if [[ -d "$gnupg_home" ]]; then
        GNUPGHOME=$gnupg_home gpgconf --kill gpg-agent 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

status=0
fail() {
    echo "90-reproducible-release: $*" >&2
    status=1
}

# The time every package must carry, and whether this tree is a git checkout of its own, as the
# package commands find them (packaging/release-time.sh).
commit_time=$(unset SOURCE_DATE_EPOCH; source "$root/packaging/release-time.sh"; echo "$SOURCE_DATE_EPOCH")
in_git=$(source "$root/packaging/release-time.sh"; if dovrane_git_checkout; then echo yes; fi)

# The second tree, in a folder of another depth and name, its files written now: a clone of the
# same commit, with whatever is changed, added or removed in this tree but not committed; or,
# without git (in an unpacked source tarball), this tree's source tarball unpacked there.
# Its files are written under the second release's umask, group-writable as a clone made there
# would be.
copy="$scratch/somewhere élse/deeper/dovrane-copy"
if [[ -n "$in_git" ]]; then
    (umask 0002; git clone --quiet "$root" "$copy")
    git -C "$root" ls-files -z --modified --others --exclude-standard | (
        umask 0002
        cd "$root"
        while IFS= read -r -d '' file; do
            if [[ -e "$file" || -L "$file" ]]; then
                cp --parents --no-dereference -t "$copy" -- "$file"
            fi
        done
    )
    git -C "$root" ls-files -z --deleted | (cd "$copy" && xargs -0r rm -f --)
else
    (umask 0002; mkdir -p "$copy"; tar -xzf "$("$root/packaging/build-source" "$scratch/copy-source")" -C "$copy" \
        --strip-components=1 --touch --no-same-owner && chmod -R g+w "$copy")
fi
version=$(sed -nE 's/^project\(dovrane VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")

# A throwaway signing key, in a keyring of its own, which signs the first release.
test_gpg() {
    GNUPGHOME=$gnupg_home gpg --batch "$@"
}
mkdir -m 0700 "$gnupg_home"
test_gpg --quiet --pinentry-mode loopback --passphrase '' \
    --quick-generate-key 'Dovrane release check <release-check@dovrane.invalid>' ed25519 sign 1d
signing_key=$(test_gpg --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')

# A key gpg does not have stops the release before anything is built or written.
refused=$scratch/refused-release
if (export DOVRANE_SIGNING_KEY=no-such-key@dovrane.invalid GNUPGHOME=$gnupg_home
    "$root/packaging/build-release" "$refused") >"$scratch/refused.log" 2>&1; then
    fail "a release signed by a key gpg does not have was made"
elif ! grep -qF 'no secret key "no-such-key@dovrane.invalid"' "$scratch/refused.log"; then
    fail "a release signed by a key gpg does not have fails without saying why: $(cat "$scratch/refused.log")"
fi
[[ ! -e "$refused" ]] || fail "a release signed by a key gpg does not have wrote its folder"

first=$scratch/first-release
second=$copy/release
echo "90-reproducible-release: the first release, from $root, signed"
(unset SOURCE_DATE_EPOCH DOVRANE_SIGNING_KEY; umask 0022
 GNUPGHOME=$gnupg_home "$root/packaging/build-release" --sign "$signing_key" "$first")
echo "90-reproducible-release: the second release, from $copy"
(unset SOURCE_DATE_EPOCH DOVRANE_SIGNING_KEY; umask 0002; "$copy/packaging/build-release") |
    tee "$scratch/second.log"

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

# The signature is the one file that only the signed release holds.
names_but_signature() {
    find "$1" -mindepth 1 -maxdepth 1 ! -name SHA256SUMS.asc -printf '%f\n' | LC_ALL=C sort
}
if ! diff <(names_but_signature "$first") <(names_but_signature "$second") >"$scratch/names.diff"; then
    fail "the two releases hold different files:"
    cat "$scratch/names.diff" >&2
fi
expected_names=(dovrane-VERSION.tar.gz
                dovrane_VERSION_amd64.deb dovrane_VERSION_arm64.deb dovrane_VERSION_armhf.deb
                dovrane-VERSION-linux-x86_64.tar.gz dovrane-VERSION-linux-aarch64.tar.gz
                dovrane-VERSION-linux-armhf.tar.gz dovrane-VERSION-windows-x86_64.zip
                dovrane-web-VERSION.zip SHA256SUMS SHA256SUMS.asc)
for name in "${expected_names[@]}"; do
    name=${name//VERSION/$version}
    [[ -e "$first/$name" ]] || fail "the release has no $name"
done
[[ $(find "$first" -mindepth 1 | wc -l) -eq ${#expected_names[@]} ]] ||
    fail "the release holds more than its packages, SHA256SUMS and its signature: $(cd "$first" && ls -A | tr '\n' ' ')"
(cd "$first" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check out"
[[ $(wc -l <"$first/SHA256SUMS") -eq $((${#expected_names[@]} - 2)) ]] ||
    fail "SHA256SUMS does not name every package: $(cat "$first/SHA256SUMS")"

# The signature is good, by the key given, and fails on a SHA256SUMS with one byte changed. Read
# from gpg's status lines, which are the same in every language.
verify() {
    test_gpg --status-fd 1 --verify "$1" "$2" 2>/dev/null
}
if ! verdict=$(verify "$first/SHA256SUMS.asc" "$first/SHA256SUMS"); then
    fail "gpg --verify fails on the signed release's own SHA256SUMS: $verdict"
elif ! grep -q "^\[GNUPG:\] VALIDSIG $signing_key " <<<"$verdict"; then
    fail "SHA256SUMS.asc is not a good signature by the key given: $verdict"
fi
cp "$first/SHA256SUMS" "$scratch/SHA256SUMS.changed"
if [[ $(head -c1 "$scratch/SHA256SUMS.changed") == 0 ]]; then changed_byte=1; else changed_byte=0; fi
printf '%s' "$changed_byte" | dd of="$scratch/SHA256SUMS.changed" bs=1 count=1 conv=notrunc status=none
if verdict=$(verify "$first/SHA256SUMS.asc" "$scratch/SHA256SUMS.changed"); then
    fail "gpg --verify passes a SHA256SUMS with a byte changed"
elif ! grep -q '^\[GNUPG:\] BADSIG ' <<<"$verdict"; then
    fail "gpg --verify fails on a SHA256SUMS with a byte changed, but finds no bad signature: $verdict"
fi
[[ ! -e "$second/SHA256SUMS.asc" ]] || fail "the release made with no key holds a signature"
grep -qxF 'build-release: SHA256SUMS is not signed: no key given (--sign KEYID or DOVRANE_SIGNING_KEY)' \
    "$scratch/second.log" || fail "the release made with no key does not say that SHA256SUMS is not signed"

# The release's own files, and its folder, have the commit's time and plain modes too, whichever
# the umask (the first release's is 0022, the second's 0002).
expected_time=$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
for folder in "$first" "$second"; do
    while read -r mode time path; do
        expected_mode=644
        [[ "$path" == "$folder" ]] && expected_mode=755
        [[ "$mode $time" == "$expected_mode $commit_time" ]] ||
            fail "$path has the mode $mode and the time $(date -u -d "@$time" '+%Y-%m-%d %H:%M:%S'), not $expected_mode and $expected_time"
    done < <(stat -c '%a %Y %n' -- "$folder" "$folder"/*)
done

for package in "$first"/*; do
    name=$(basename "$package")
    if [[ "$name" == SHA256SUMS.asc || ! -e "$second/$name" ]]; then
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
# Nor any builder's own user or group.
owners=$(for package in "$first"/*.tar.gz; do tar -tvzf "$package" --numeric-owner; done | awk '{print $2}' | sort -u)
[[ "$owners" == 0/0 ]] || fail "not every tarball member is root's (0/0): $owners"

# No package names a folder it was built in, nor the machine's library cache.
for package in "$first"/*; do
    [[ "$package" == */SHA256SUMS* ]] && continue
    unpack "$package" "$scratch/check/$(basename "$package")"
done
for folder in "$root" "$copy" "$(dovrane_cache_root)"; do
    if found=$(grep -rlaF -- "$folder" "$scratch"/check/*/files); then
        fail "packaged files name $folder:"
        sed "s|^$scratch/check/||" <<<"$found" >&2
    fi
done

# The project has no web site: no package invents an address for one.
for deb in "$first"/*.deb; do
    [[ -z "$(dpkg-deb -f "$deb" Homepage)" ]] || fail "$(basename "$deb") names a home page: $(dpkg-deb -f "$deb" Homepage)"
done
if found=$(grep -l '<url' "$scratch"/check/*.deb/files/usr/share/metainfo/*.xml); then
    fail "the AppStream metadata names a web address: $found"
fi

# The source tarball, unpacked in a folder that no git checkout holds, is the tree's files and the
# commit's time, makes the same tarball again without git, and builds and passes the suite as
# ./scripts/test runs it (the lint, the build with the tests and benchmarks, the CTest suite).
unpacked=$scratch/unpacked/dovrane-$version
mkdir -p "$scratch/unpacked"
tar -xzf "$first/dovrane-$version.tar.gz" -C "$scratch/unpacked"
if git -C "$unpacked" rev-parse --git-dir >/dev/null 2>&1; then
    fail "$unpacked lies in a git checkout; the source tarball cannot be tried without git there"
fi
# In a git checkout, its files are the ones git lists here, but for Python's compiled modules
# that the tests' runs leave, and the recorded time.
if [[ -n "$in_git" ]]; then
    tree_files=$(
        cd "$root"
        git ls-files --cached --others --exclude-standard | while IFS= read -r path; do
            [[ "$path" == __pycache__/* || "$path" == */__pycache__/* || "$path" == *.pyc ]] && continue
            [[ -e "$path" || -L "$path" ]] && echo "$path"
        done
        echo packaging/source-date-epoch
    )
    if ! diff <(LC_ALL=C sort -u <<<"$tree_files") \
        <(cd "$unpacked" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$scratch/source.diff"; then
        fail "the source tarball does not hold the tree's files (<) and nothing else (>):"
        cat "$scratch/source.diff" >&2
    fi
fi
[[ "$(cat "$unpacked/packaging/source-date-epoch")" == "$commit_time" ]] ||
    fail "the source tarball's packaging/source-date-epoch is not the commit's time ($commit_time)"
(unset SOURCE_DATE_EPOCH; umask 0002; "$unpacked/packaging/build-source" "$scratch/source-again") >/dev/null
cmp -s "$scratch/source-again/dovrane-$version.tar.gz" "$first/dovrane-$version.tar.gz" ||
    fail "the source tarball made again from the unpacked one, without git, is another file"
# Its build goes through the compiler cache, as ./scripts/test's build of build/ does (the dev
# preset's): what that compiled from the same sources with the same flags is found there.
unpacked_suite() {
    "$unpacked/scripts/lint" &&
        "$unpacked/scripts/build" --preset dev -DDOVRANE_BUILD_BENCH=ON &&
        (cd "$unpacked/build" && ctest --output-on-failure --no-tests=error -j"$(nproc)")
}
step "the lint, the build and the CTest suite in the unpacked source tarball, without git" unpacked_suite ||
    fail "the unpacked source tarball does not build and pass its tests"
exit "$status"
