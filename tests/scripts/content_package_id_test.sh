#!/usr/bin/env bash
# packaging/web/content-package-id on scripts as emscripten's file packagers write them: a random
# package id (3.1.6's) is replaced by one made from the package's bytes, so two builds of the same
# package end the same and another package gets another id; a script with no id (3.1.69's, whose
# page does not cache its package) is left alone and the build goes on; a script that names two
# packages is refused, untouched.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

printf 'the font' >"$scratch/font.data"
printf 'another font' >"$scratch/other.data"
# The end of the packager's part of the script, with the package ids given.
packager_script() {
    local id members=
    for id; do members+=",\"package_uuid\":\"$id\""; done
    printf 'var PACKAGE_UUID=metadata["package_uuid"];loadPackage({"files":[{"filename":"/assets/font.ttf","start":0,"end":8}],"remote_package_size":8%s})})();\n' "$members"
}
# Runs the script on SCRIPT-TEXT with DATA; sets status, err and after (the script afterwards).
run_on() {
    printf '%s' "$1" >"$scratch/dovrane.js"
    status=0
    python3 "$root/packaging/web/content-package-id" "$scratch/dovrane.js" "$scratch/$2" 2>"$scratch/err" || status=$?
    err=$(cat "$scratch/err")
    after=$(cat "$scratch/dovrane.js")
}
uuid='[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}'

first_random=8f0c6f4e-2f1a-4c55-9d0e-3b7a1c2d4e5f
run_on "$(packager_script "$first_random")" font.data
first=$after
[[ $status -eq 0 && -z "$err" ]] || fail "a random id: status $status, said: $err"
[[ "$first" =~ \"package_uuid\":\"($uuid)\" && "${BASH_REMATCH[1]}" != "$first_random" ]] ||
    fail "a random id is not replaced by a name-based one:\n$first"
[[ "${first/\"package_uuid\":\"${BASH_REMATCH[1]}\"/\"package_uuid\":\"$first_random\"}" == "$(packager_script "$first_random")" ]] ||
    fail "more than the id changed:\n$first"
run_on "$(packager_script 0b1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f)" font.data
[[ "$after" == "$first" ]] || fail "two builds of the same package end different:\n$first\n$after"
run_on "$(packager_script "$first_random")" other.data
[[ "$after" =~ \"package_uuid\":\"$uuid\" && "$after" != "$first" ]] ||
    fail "another package does not get another name-based id:\n$first\n$after"

# case | the package ids in the script | status | what it says
cases=(
    "no id, as a page that does not cache its package has it||0|"
    "two packages|$first_random 0b1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f|1|content-package-id: $scratch/dovrane.js names 2 file packages, not one"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name ids expected_status expected <<<"$row"
    read -ra given <<<"$ids"
    script=$(packager_script "${given[@]}")
    run_on "$script" font.data
    [[ $status -eq $expected_status ]] || fail "$name: status $status, not $expected_status; said: $err"
    [[ "$err" == "$expected" ]] || fail "$name: said\n$err\ninstead of\n$expected"
    [[ "$after" == "$script" ]] || fail "$name: the script was changed:\n$after"
done
[[ $failures -eq 0 ]] || exit 1
