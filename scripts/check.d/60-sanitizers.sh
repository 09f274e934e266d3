#!/usr/bin/env bash
# Builds the game and every test with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the whole CTest suite there, the soak and the end-to-end tests included.
# Any sanitizer report fails the stage, also one from a game process that a test expected to fail:
# every finding aborts (a signal, never a plain error status), and ASan's and LSan's reports are
# also written to files that the stage checks for at the end.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
build_dir="$root/build-asan"
reports=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-sanitizer-reports.XXXXXX")
trap 'rm -rf "$reports"' EXIT
chmod 1777 "$reports"  # the unreadable-font test runs a game as the user nobody

# The sanitized build is the slowest of the suite's, and a fresh clone would make all of it afresh:
# its objects are kept in a compiler cache beside the library builds, found again by each file's
# contents, flags and compiler, with the tree's own paths written relative so that every clone on
# the machine shares them.
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
stage_needs test
export CCACHE_DIR  # for its statistics here
CCACHE_DIR=$(dovrane_cache_root)/ccache
ccache --zero-stats >/dev/null
step "the sanitized build, in $(basename "$build_dir")/" \
    "$root/scripts/build" --preset asan
echo "-- compiler cache: $(ccache --print-stats | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses = $2 }
    END { printf "%d of %d compilations found in the cache", hits, hits + misses }')"

ulimit -c 0  # an aborted process must not leave a core dump behind
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="abort_on_error=1:halt_on_error=1:print_stacktrace=1"
# A copy beside the reports, since a game that a test runs as nobody must read it too, and the
# tree may be in a home folder that only its owner can enter (mode 0700, Debian 13's default).
# Quoted for the sanitizers' option parser, which would otherwise end the path at a space.
cp "$root/tests/reliability/lsan.supp" "$reports/lsan.supp"
chmod 0644 "$reports/lsan.supp"
export LSAN_OPTIONS="suppressions=\"$reports/lsan.supp\":print_suppressions=0"
# Sanitized programs run a few times slower; the end-to-end waits stretch to match.
export DOVRANE_E2E_TIMEOUT_SCALE="${DOVRANE_E2E_TIMEOUT_SCALE:-3}"

status=0
echo "-- the CTest suite, sanitized"
(cd "$build_dir" && ctest --output-on-failure --no-tests=error -j"$(nproc)") || status=$?

if compgen -G "$reports/asan*" >/dev/null; then
    echo "Sanitizer reports:"
    for report in "$reports"/asan*; do
        echo "---- $(basename "$report")"
        cat "$report"
    done
    status=1
fi
exit "$status"
