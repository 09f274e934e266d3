#!/usr/bin/env bash
# packaging/third-party/fetch-sources with apt and dpkg-source replaced by stand-ins that offer the
# test's own source versions: the newest Debian revision of the stated upstream version is fetched
# even when other upstream versions are listed after it, and a version that cannot be had, or a
# package the index does not know, ends the run with a message naming the package, the version
# wanted and the versions found, never silently.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

# A copy of the script with a versions file of the test's own, and a cache of its own.
copy=$scratch/repo/packaging/third-party
mkdir -p "$copy" "$scratch/repo/scripts" "$scratch/bin"
cp "$root/packaging/third-party/fetch-sources" "$root/packaging/third-party/cache.sh" "$copy/"
cp "$root/scripts/progress.bash" "$scratch/repo/scripts/"
printf '# one library\ndemo 2.26.5 bookworm\n' >"$copy/versions"

# showsrc answers with one record for each version in STAND_IN_VERSIONS, in the order given, and
# fails as apt-cache does for a name it does not know when there are none.
stand_in apt-cache '[[ -n "${STAND_IN_VERSIONS:-}" ]] || { echo "E: Unable to find a source package" >&2; exit 100; }
for version in $STAND_IN_VERSIONS; do printf "Package: demo\nVersion: %s\n\n" "$version"; done'
stand_in apt-get 'for word; do [[ $word == demo=* ]] && touch "demo_${word#demo=}.dsc"; done; exit 0'
stand_in dpkg-source 'mkdir -p "${@: -1}"'

# Runs the copy; sets status, out and err.
run_fetch() {
    rm -rf "$scratch/cache"
    status=0
    out=$(DOVRANE_CACHE="$scratch/cache" PATH="$scratch/bin:$PATH" "$copy/fetch-sources" \
        2>"$scratch/err") || status=$?
    err=$(cat "$scratch/err")
}

# case | versions offered | status | what it prints (standard output, or standard error on failure)
cases=(
    "newest revision, a newer upstream listed last|2.26.5+dfsg-1 2.26.5+dfsg-2 2.32.4+dfsg-1|0|demo 2.26.5+dfsg-2 $scratch/cache/sources/demo-2.26.5+dfsg-2"
    "the only version offered|2.26.5+dfsg-1|0|demo 2.26.5+dfsg-1 $scratch/cache/sources/demo-2.26.5+dfsg-1"
    "only other versions offered|2.32.4+dfsg-1 2.24.0+dfsg-1|1|fetch-sources: no source package demo at version 2.26.5 (Debian bookworm) in the apt sources; found: 2.24.0+dfsg-1 2.32.4+dfsg-1"
    "a package the index does not know||1|fetch-sources: no source package demo at version 2.26.5 (Debian bookworm) in the apt sources; found: none"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name versions expected_status expected <<<"$row"
    STAND_IN_VERSIONS=$versions run_fetch
    said=$out
    [[ $expected_status -eq 0 ]] || said=$err
    expect_status "$name" "$status" "$expected_status" "$out\n$err" || continue
    [[ "$said" == "$expected" ]] || fail "$name: said\n$said\ninstead of\n$expected"
done

if [[ $failures -gt 0 ]]; then
    echo "fetch-sources: $failures failures" >&2
    exit 1
fi
echo "fetch-sources: ${#cases[@]} cases passed"
