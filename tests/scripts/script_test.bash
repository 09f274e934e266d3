# What the script tests share: the repository's root, a scratch folder removed when the test ends,
# fail (notes a failure, says what, and goes on) and failures, their count, stand_in for the
# system tools a test replaces, and expect_status. Sourced first, not run:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"
#   ...
#   [[ $failures -eq 0 ]] || exit 1
# shellcheck shell=bash

# root and scratch are for the tests that source this file.
# shellcheck disable=SC2034
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck disable=SC2034
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    printf 'FAIL: %b\n' "$*" >&2
    failures=$((failures + 1))
}

# Writes an executable bash script with BODY: at PATH, or, for a bare NAME, in $scratch/bin, which
# a test puts first on PATH to stand in for a system tool.
# Usage: stand_in NAME-OR-PATH BODY
stand_in() {
    local file=$1
    if [[ $file != */* ]]; then
        mkdir -p "$scratch/bin"
        file=$scratch/bin/$file
    fi
    printf '#!/bin/bash\n%s\n' "$2" >"$file"
    chmod +x "$file"
}

# Notes a failure unless the case ended with the status wanted, showing what it said.
# Usage: expect_status CASE STATUS WANTED-STATUS OUTPUT
expect_status() {
    [[ $2 -eq $3 ]] || fail "$1: status $2, not $3; said:\n$4"
    [[ $2 -eq $3 ]]
}
