#!/usr/bin/env bash
# Runs the real game, built without sanitizers in build/, under valgrind's memcheck on a
# private X server, twice and side by side: 300 turns ended by a close request, 100 turns ended
# by SIGTERM. Fails on any invalid access, use of uninitialised memory or leak (definite,
# indirect or possible), and when a game does not end with a success status.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
build_dir=$checks_build
suppressions="$root/tests/reliability/valgrind.supp"
logs=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-valgrind.XXXXXX")
trap 'rm -rf "$logs"' EXIT

stage_test_build dovrane reliability_valgrind_session
session="$build_dir/tests/reliability/reliability_valgrind_session"

echo "-- the game under memcheck, twice side by side: 300 turns to a close request, 100 to SIGTERM"
"$session" "$suppressions" 300 window "$logs/close-request.memcheck" >"$logs/close-request.out" 2>&1 &
by_close_request=$!
"$session" "$suppressions" 100 sigterm "$logs/sigterm.memcheck" >"$logs/sigterm.out" 2>&1 &
by_sigterm=$!

both_games() {
    local status=0
    wait "$by_close_request" || status=1
    wait "$by_sigterm" || status=1
    return "$status"
}
status=0
dovrane_progress "the games under memcheck" both_games || status=1
cat "$logs/close-request.out" "$logs/sigterm.out"
exit "$status"
