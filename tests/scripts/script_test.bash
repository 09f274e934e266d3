# What the script tests share: the repository's root, a scratch folder removed when the test ends,
# fail (notes a failure, says what, and goes on) and failures, their count. Sourced first, not run:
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
