# Long steps that say what they are still doing: every 30 s a line on standard error naming the
# step and its time so far, for every script with a step that can run for minutes on a slow
# machine (./scripts/test's parts, install-deps' apt runs, debootstrap, the library builds, the
# release). Sourced, not run.
# shellcheck shell=bash

# Seconds between two lines; the script tests shorten it.
dovrane_progress_every=${DOVRANE_PROGRESS_EVERY:-30}

# The line that says WHAT is still going after SECONDS.
# Usage: dovrane_progress_line WHAT SECONDS
dovrane_progress_line() {
    echo "   $1: still going, $2 s"
}

# Runs COMMAND with its own streams, and says on standard error every 30 s that WHAT is still
# going; returns COMMAND's status. A function given as COMMAND runs without errexit: chain its
# commands with &&.
# Usage: dovrane_progress WHAT COMMAND [ARGUMENT...]
dovrane_progress() {
    local what=$1 begun=$SECONDS status=0 ticker
    shift
    (
        # The sleep holds no stream open, so nothing reading the caller's output waits on it
        # once the step is over.
        while sleep "$dovrane_progress_every" 2>/dev/null; do
            dovrane_progress_line "$what" "$((SECONDS - begun))" >&2
        done
    ) >/dev/null &
    ticker=$!
    "$@" || status=$?
    kill "$ticker" 2>/dev/null || true
    wait "$ticker" 2>/dev/null || true
    return "$status"
}

# The same with COMMAND's output appended to LOG, and nothing on its standard input.
# Usage: dovrane_progress_logged WHAT LOG COMMAND [ARGUMENT...]
dovrane_progress_logged() {
    local what=$1
    shift
    dovrane_progress "$what" dovrane_progress_into "$@"
}

dovrane_progress_into() {
    local log=$1
    shift
    "$@" </dev/null >>"$log" 2>&1
}
