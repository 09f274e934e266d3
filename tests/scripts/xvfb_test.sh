#!/usr/bin/env bash
# tests/harness/xvfb.sh, as the scripts that run the game use it: the server it starts accepts
# clients on the display it names, at the size asked, and is gone with its files after stop_xvfb;
# a server that cannot start is reported with its log; and a script killed outright, with no
# exit trap run, takes its server with it.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"
user_script_pid=
finish() {
    [[ -z $user_script_pid ]] || kill -KILL "$user_script_pid" 2>/dev/null || true
    [[ ! -s "$scratch/sleeper" ]] || kill -KILL "$(cat "$scratch/sleeper")" 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
# shellcheck source=tests/harness/xvfb.sh
source "$root/tests/harness/xvfb.sh"

# Whether PID names a running process (not gone, not a zombie waiting to be reaped).
runs() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# Started and stopped.
if start_xvfb xvfb_test 640x480x24 2>"$scratch/said"; then
    geometry=$(DISPLAY=$xvfb_display xdotool getdisplaygeometry 2>&1) || true
    [[ $geometry == "640 480" ]] || fail "the display $xvfb_display answered \"$geometry\", not \"640 480\""
    server=$xvfb_pid folder=$xvfb_folder
    stop_xvfb
    runs "$server" && fail "Xvfb $server runs on after stop_xvfb"
    [[ -e $folder ]] && fail "stop_xvfb left $folder"
else
    fail "Xvfb did not start:\n$(cat "$scratch/said")"
fi

# A server that cannot start.
if start_xvfb xvfb_test not-a-screen 2>"$scratch/said"; then
    fail "start_xvfb succeeded with the screen \"not-a-screen\""
    stop_xvfb
else
    grep -qxF "xvfb_test: Xvfb did not start:" "$scratch/said" || fail "no report of the failed start in:\n$(cat "$scratch/said")"
    [[ $(wc -l <"$scratch/said") -gt 1 ]] || fail "the failed start's report has no server log"
    stop_xvfb
fi

# A script that starts a server, says its number, and is then killed with SIGKILL. It names its
# sleeper before its server, so that the sleeper, which outlives it, is known by the time it is
# killed; and nothing of it holds this test's output open, which CTest waits on.
cat >"$scratch/user.sh" <<SCRIPT
source "$root/tests/harness/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb user 320x240x24 || exit 1
sleep 300 &
echo "\$!" >"$scratch/sleeper"
echo "\$xvfb_pid" >"$scratch/server"
wait
SCRIPT
bash "$scratch/user.sh" >/dev/null 2>"$scratch/said" &
user_script_pid=$!
for _ in $(seq 600); do  # at most a minute
    [[ -s "$scratch/server" ]] || ! runs "$user_script_pid" && break
    sleep 0.1
done
if [[ -s "$scratch/server" ]]; then
    server=$(cat "$scratch/server")
    kill -KILL "$user_script_pid"
    wait "$user_script_pid" 2>/dev/null || true
    user_script_pid=
    for _ in $(seq 600); do
        runs "$server" || break
        sleep 0.1
    done
    if runs "$server"; then
        fail "Xvfb $server outlived the script that started it"
        kill -KILL "$server"
    fi
else
    fail "the script started no server:\n$(cat "$scratch/said")"
fi

[[ $failures -eq 0 ]] || exit 1
echo "xvfb.sh: started, stopped, a failed start reported, and gone with its killed script"
