#!/usr/bin/env bash
# scripts/progress.bash, the lines by which long steps say what they are still doing: a step that
# runs past the interval is said to be still going, by its name and its time so far, while its
# own output and status pass through untouched; a quick step adds nothing; and once a step has
# ended, nothing of the ticker holds the caller's streams open. No assertion hangs on the
# machine's speed: the long step waits for its own line instead of for a time.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"
# shellcheck source=scripts/progress.bash
source "$root/scripts/progress.bash"

said=$scratch/said
# A step that ends once the line saying it is still going has been written (or after a minute).
until_said() {
    for _ in $(seq 600); do
        if grep -q 'still going' "$said"; then
            echo "the step's own output"
            return 7
        fi
        sleep 0.1
    done
    echo "no line said that the step was still going"
}
dovrane_progress_every=1
status=0
out=$(dovrane_progress "the long step" until_said 2>"$said") || status=$?
[[ $status -eq 7 ]] || fail "the step's status 7 came back as $status"
[[ "$out" == "the step's own output" ]] || fail "the step's output came back as \"$out\""
grep -qxE '   the long step: still going, [0-9]+ s' "$said" || fail "no line says the step is still going:\n$(cat "$said")"

# A quick step within a long interval: nothing is added, and the caller reading its output (both
# streams, through a pipe) is not kept waiting for the ticker's next turn.
status=0
quick=$(DOVRANE_PROGRESS_EVERY=300 timeout 60 bash -c '
    source "$1"
    dovrane_progress "a quick step" bash -c "sleep 1; echo the quick step" 2>&1 | cat' quick "$root/scripts/progress.bash") || status=$?
[[ $status -ne 124 ]] || fail "the ticker kept the caller's output open after a quick step had ended"
[[ "$quick" == "the quick step" ]] || fail "a quick step's output came back as \"$quick\""

if [[ $failures -ne 0 ]]; then
    echo "progress: $failures failures" >&2
    exit 1
fi
echo "progress: 2 cases passed"
