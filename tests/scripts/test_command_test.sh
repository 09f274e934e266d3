#!/usr/bin/env bash
# scripts/test's running order, with its parts replaced by stand-ins that record when they start
# and end: a stage marked to run beside the others runs while the stage before it does, the
# stages after it wait for it, and each part's output is shown whole, in order, with its closing
# line. A failing stage ends the run with its name and status, stops the stages still running
# (whose clean-up runs) and starts no more; a stage that shows nothing for a while is said to be
# still going. No assertion hangs on the machine's speed: a stage that must overlap another waits
# for it to start, and a quiet one for the line that says so.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

repo=$scratch/repo
events=$scratch/events
mkdir -p "$repo/scripts/packages" "$repo/scripts/check.d" "$repo/packaging/third-party" "$repo/build" "$scratch/bin"
cp "$root/scripts/test" "$root/scripts/progress.bash" "$repo/scripts/"
cp "$root/packaging/third-party/cache.sh" "$repo/packaging/third-party/"
for list in build test lint e2e web bench cross-arm64; do : >"$repo/scripts/packages/$list.list"; done
for tool in install-deps lint build; do
    printf '#!/bin/bash\necho "%s $*"\n' "$tool" >"$repo/scripts/$tool"
done
printf '#!/bin/bash\necho "ctest $*"\n' >"$scratch/bin/ctest"
chmod +x "$repo/scripts/"* "$scratch/bin/ctest"

# A stand-in stage: records its start, its end and its clean-up in the events file.
# Usage: stage NAME MARKER BODY
stage() {
    cat >"$repo/scripts/check.d/$1.sh" <<EOF
#!/bin/bash
$2
event() { echo "\$1 $1" >>"$events"; }
# Waits for an event of another stage (as long as a minute), or fails.
await() { for _ in \$(seq 600); do grep -qx "\$1" "$events" && return 0; sleep 0.1; done; echo "no \$1"; exit 9; }
trap 'event cleanup' EXIT
event start
echo "$1: first line"
$3
echo "$1: last line"
event end
EOF
}

run_suite() {
    : >"$events"
    status=0
    # Only the run that asks for them has lines saying that a stage is still going.
    DOVRANE_PROGRESS_EVERY=${DOVRANE_PROGRESS_EVERY:-3600} PATH="$scratch/bin:$PATH" \
        bash "$repo/scripts/test" >"$scratch/out" 2>&1 </dev/null || status=$?
}

# The line number of an event, 0 when it never happened.
at() { grep -nx "$1" "$events" | cut -d: -f1 | head -n 1 | sed 's/^$/0/' | grep . || echo 0; }

expect_before() {  # first, second: both happened, the first before the second
    local first second
    first=$(at "$1")
    second=$(at "$2")
    if [[ $first -eq 0 || $second -eq 0 || $first -gt $second ]]; then
        fail "\"$1\" before \"$2\"; the events:\n$(cat "$events")"
    fi
}

# All passes: the marked stage overlaps the first one, and the last waits for both lanes.
stage 50-first "" 'await "start 80-beside"'
stage 52-second "" ''
stage 80-beside "# Runs: beside the other stages" 'await "end 52-second"'
stage 90-last "" ''
run_suite
[[ $status -eq 0 ]] || fail "a passing suite ended with status $status:\n$(cat "$scratch/out")"
expect_before "start 80-beside" "end 50-first"
expect_before "end 50-first" "start 52-second"
expect_before "end 80-beside" "start 90-last"
expect_before "end 52-second" "start 90-last"
headings=$(grep '^== ' "$scratch/out" | sed -E 's/: passed in [0-9]+ s$/: passed/')
expected="== packages for the build
== packages for the build: passed
== lint
== lint: passed
== build (the game, the tests and the benchmarks, in build/)
== build (the game, the tests and the benchmarks, in build/): passed
== packages for the other suites
== packages for the other suites: passed
== CTest
== CTest: passed
== 50-first.sh
== 50-first.sh: passed
== 52-second.sh
== 52-second.sh: passed
== 80-beside.sh
== 80-beside.sh: passed
== 90-last.sh
== 90-last.sh: passed"
[[ "$headings" == "$expected" ]] || fail "the parts' headings and closing lines:\n$headings"
for name in 50-first 52-second 80-beside 90-last; do
    # Each stage's output whole, between its own heading and closing line.
    block=$(sed -n "/^== $name.sh\$/,/^== $name.sh: /p" "$scratch/out")
    [[ $(sed -n 2p <<<"$block") == "$name: first line" && $(sed -n 3p <<<"$block") == "$name: last line" ]] ||
        fail "$name's output, not whole between its heading and its closing line:\n$(cat "$scratch/out")"
done

# A failure beside a running stage: that one is stopped and cleaned up, no other starts.
stage 50-first "" 'echo $$ >"'"$scratch"'/waiting.pid"; await "never"'
stage 80-beside "# Runs: beside the other stages" 'await "start 50-first"; exit 7'
run_suite
[[ $status -eq 7 ]] || fail "a failed stage's status 7 gave the run's status $status:\n$(cat "$scratch/out")"
grep -qE '^== 80-beside.sh: FAILED after [0-9]+ s \(status 7\)$' "$scratch/out" ||
    fail "no FAILED line with the stage's name and status:\n$(cat "$scratch/out")"
[[ $(tail -n 1 "$scratch/out") == "== 80-beside.sh: FAILED after "* ]] ||
    fail "the run's last line is not the failure:\n$(cat "$scratch/out")"
grep -qx '== 50-first.sh: stopped (80-beside.sh failed)' "$scratch/out" ||
    fail "the running stage is not said to be stopped:\n$(cat "$scratch/out")"
expect_before "start 50-first" "cleanup 50-first"
[[ $(at "end 50-first") -eq 0 ]] || fail "the stopped stage ran to its end"
for name in 52-second 90-last; do
    [[ $(at "start $name") -eq 0 ]] || fail "$name started after a failure:\n$(cat "$events")"
done
if kill -0 "$(cat "$scratch/waiting.pid")" 2>/dev/null; then
    fail "the stopped stage is still running"
fi

# A stage silent for longer than the interval: the run says that it is still going, by name.
rm -f "$repo/scripts/check.d/"*.sh
stage 50-quiet "" 'for _ in $(seq 600); do grep -qE "^   50-quiet.sh: still going, [0-9]+ s$" "'"$scratch"'/out" && break; sleep 0.1; done'
DOVRANE_PROGRESS_EVERY=1 run_suite
[[ $status -eq 0 ]] || fail "a quiet stage's run ended with status $status:\n$(cat "$scratch/out")"
grep -qE '^   50-quiet.sh: still going, [0-9]+ s$' "$scratch/out" ||
    fail "no line says that the quiet stage is still going:\n$(cat "$scratch/out")"

if [[ $failures -ne 0 ]]; then
    echo "test command: $failures failures" >&2
    exit 1
fi
echo "test command: 3 runs passed"
