# A private Xvfb for the shell scripts that run the game (bench/run, bench/web-cpu,
# scripts/screenshot), as the C++ harness's VirtualDisplay is for the tests. Sourced, not run:
#
#   source "$root/tests/harness/xvfb.sh"
#   trap stop_xvfb EXIT
#   start_xvfb "$0" 1024x768x24 || exit 1
#   DISPLAY=$xvfb_display game
#
# start_xvfb NAME SCREEN [XVFB OPTIONS...] starts Xvfb on a display it picks itself (-displayfd,
# never a fixed number, so that runs side by side do not meet) with no TCP listener, waits at
# most 20 s until it accepts clients, and sets xvfb_display (":N") and xvfb_pid. If it does not
# start, it says so under NAME with the server's log on standard error and returns 1. The server
# ends with the shell that started it, however that ends: killed, it has no exit trap to run.
# stop_xvfb stops the server and removes its files; it may be called when none was started.
# shellcheck shell=bash

xvfb_pid=
xvfb_display=
xvfb_folder=

# xvfb_display is for the scripts that source this file.
# shellcheck disable=SC2034
start_xvfb() {
    local caller=$1 screen=$2
    shift 2
    xvfb_folder=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-xvfb.XXXXXX")
    # Xvfb writes the display's number once it accepts clients. It is killed when this shell
    # dies (the parent-death signal, which setpriv sets before it starts the server).
    setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$xvfb_folder/display" 2>"$xvfb_folder/xvfb.log" &
    xvfb_pid=$!
    local _
    for _ in $(seq 200); do
        grep -q . "$xvfb_folder/display" 2>/dev/null && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    local number
    number=$(head -n 1 "$xvfb_folder/display" 2>/dev/null || true)
    if [[ -z $number ]]; then
        echo "$caller: Xvfb did not start:" >&2
        cat "$xvfb_folder/xvfb.log" >&2
        return 1
    fi
    xvfb_display=:$number
}

stop_xvfb() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
    if [[ -n $xvfb_folder ]]; then
        rm -rf "$xvfb_folder"
        xvfb_folder=
    fi
}
