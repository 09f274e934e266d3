# The opening every stage in scripts/check.d sources: where the repository and the test build are,
# the packages a stage needs, root through sudo, the test build's own targets, lintian's verdict on
# a .deb, and long steps that say what they do as they go, end with their time and show their
# output only when they fail. Sourced, not run.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
stage=$(basename "$0" .sh)
# shellcheck disable=SC2034  # read by the stages
checks_build=$root/build  # the test build that ./scripts/test has just made
# shellcheck source=scripts/progress.bash
source "$root/scripts/progress.bash"

# Installs what the package lists name (scripts/install-deps), one line for each list with
# something missing.
# Usage: stage_needs LIST...
stage_needs() {
    "$root/scripts/install-deps" "$@"
}

# Sets the array as_root to run a step as root: empty for root, sudo for anyone else.
# Usage: stage_needs_root WHAT-NEEDS-IT
# shellcheck disable=SC2034  # as_root is read by the stages
stage_needs_root() {
    as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "$stage: $1 takes root; run this as root or install sudo" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
}

# Runs one long step with its output kept in a log: says what it is, says every 30 s that it is
# still going, and ends with its time. When it fails, the log is shown (its last 400 lines, and
# where the whole of it is kept) and the step's status returned.
# A function given as COMMAND runs without errexit: chain its commands with &&.
# Usage: step TITLE COMMAND [ARGUMENT...]
step() {
    dovrane_step log "$@"
}

# The same for a step whose standard output is its result: that goes to the caller's standard
# output (for a $(...)), the rest to the log, and what the step says to standard error.
# Usage: step_value TITLE COMMAND [ARGUMENT...]
step_value() {
    dovrane_step value "$@"
}

dovrane_step() {
    local mode=$1 title=$2
    shift 2
    local log begun=$SECONDS status=0
    log=$(mktemp "${TMPDIR:-/tmp}/dovrane-$stage-step.XXXXXX")
    echo "-- $title" >&2
    if [[ $mode == value ]]; then
        dovrane_progress "$title" dovrane_step_value "$log" "$@" || status=$?
    else
        dovrane_progress_logged "$title" "$log" "$@" || status=$?
    fi
    if [[ $status -ne 0 ]]; then
        {
            echo "$stage: failed after $((SECONDS - begun)) s (status $status): $title"
            echo "---- its output (the whole of it in $log):"
            tail -n 400 "$log"
            echo "----"
        } >&2
        return "$status"
    fi
    rm -f "$log"
    echo "   $title: done in $((SECONDS - begun)) s" >&2
}

dovrane_step_value() {
    local log=$1
    shift
    "$@" 2>"$log" </dev/null
}

# Configures the test build from the dev preset, as ./scripts/test and `cmake --workflow --preset
# dev` make it (so neither recompiles what the other built), and builds the targets named, as one
# step.
# Usage: stage_test_build TARGET...
stage_test_build() {
    step "building $* in $(basename "$checks_build")/" dovrane_test_build "$@"
}

# Stages run side by side (./scripts/test), so one at a time configures and builds the tree.
dovrane_test_build() {
    mkdir -p "$checks_build" && (
        flock 9 &&
            cmake -S "$root" --preset dev >/dev/null &&
            cmake --build "$checks_build" --target "$@"
    ) 9>"$checks_build/.stage-build.lock"
}

# Holds the machine's lock NAME from here to the end of the stage, its clean-up included, waiting
# up to SECONDS for it: one such run at a time on a machine, whoever runs it. The lock file is
# opened for reading, which is all flock needs and anyone may do, so a run as root and a run as
# a user lock each other out whichever of them made the file first.
# Usage: stage_lock NAME SECONDS
stage_lock() {
    local file=/run/lock/dovrane-$1.lock
    mkdir -p /run/lock
    [[ -e "$file" ]] || (umask 0 && : >>"$file")
    exec {stage_lock_fd}<"$file"
    flock --wait "$2" "$stage_lock_fd"
}

# Lintian on a .deb: errors fail the stage; the warnings and notes left are shown (and explained
# in the README).
# Usage: stage_lintian DEB
stage_lintian() {
    local deb=$1 lintian_status=0 lintian_report
    echo "-- lintian $(basename "$deb")"
    lintian_report=$(lintian --fail-on error --display-info --pedantic "$deb" 2>&1) || lintian_status=$?
    grep -v '^running with root privileges' <<<"$lintian_report" || true
    if [[ $lintian_status -ne 0 ]]; then
        echo "$stage: lintian reports errors on $(basename "$deb") (status $lintian_status)" >&2
        return 1
    fi
}
