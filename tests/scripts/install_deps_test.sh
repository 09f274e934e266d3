#!/usr/bin/env bash
# scripts/install-deps as a new user meets it, with apt, dpkg, sudo and id replaced by stand-ins
# that record what reaches them: through sudo (which, like the real one, starts the command with
# a fresh environment) apt must still see DEBIAN_FRONTEND=noninteractive, never wait on standard
# input, and mark what it installed as automatic; as root there is no sudo; and with everything
# installed nothing is called at all. What it says is one line for each list that lacks
# something, each package named once, and every 30 s that apt is still at work; an architecture
# dpkg has already is not added again; apt's own output shows only when apt fails.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

# A copy of the scripts with one package list of the test's own.
mkdir -p "$scratch/repo/scripts/packages" "$scratch/bin"
cp "$root/scripts/install-deps" "$root/scripts/progress.bash" "$scratch/repo/scripts/"
printf '# two packages\nfirst-package\n\nsecond-package  # and a remark\n' >"$scratch/repo/scripts/packages/demo.list"
printf 'second-package\nthird-package\n' >"$scratch/repo/scripts/packages/more.list"
log=$scratch/calls.log

stand_in id '[[ $1 == -u ]] && echo "${STAND_IN_UID:-1000}"'
stand_in dpkg-query 'for installed in ${STAND_IN_INSTALLED:-}; do [[ " $* " == *" $installed "* ]] && { echo "install ok installed"; exit 0; }; done; exit 1'
# Like the real sudo's env_reset: only a few variables survive, and the command runs as root.
stand_in sudo "echo \"sudo \$*\" >>'$log'; exec env -i PATH=\"\$PATH\" HOME=/root STAND_IN_UID=0 \"\$@\""
stand_in apt-get "if read -r -t 0.1 _; then echo 'apt-get read its standard input' >>'$log'; fi; echo \"apt-get DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-unset} \$*\" >>'$log'
# A long install lasts until install-deps has said that it is still going (or a minute).
if [[ \$1 == install && -n \"\${STAND_IN_APT_WAITS_FOR:-}\" ]]; then
    for _ in \$(seq 600); do grep -q 'still going' \"\$STAND_IN_APT_WAITS_FOR\" && break; sleep 0.1; done
fi
echo 'Unpacking something (1.0) ...'; echo 'E: a line from apt' >&2
[[ \$1 == install && -n \"\${STAND_IN_APT_FAILS:-}\" ]] && exit 100; exit 0"
stand_in apt-mark "echo \"apt-mark \$*\" >>'$log'"
# This machine amd64, with arm64 and armhf added already; the second line comes late, as from a
# dpkg still writing when its reader has what it wanted.
stand_in dpkg "case \$1 in
    --print-architecture) echo amd64 ;;
    --print-foreign-architectures) echo arm64; sleep 0.3; echo armhf ;;
    *) echo \"dpkg \$*\" >>'$log' ;;
esac"
printf 'first-arm-package:arm64\nsecond-arm-package:arm64\nthird-arm-package:armhf\n' >"$scratch/repo/scripts/packages/arm.list"

run_install_deps() {
    : >"$log"
    # Standard input that would answer a question, were anything to read it.
    PATH="$scratch/bin:$PATH" "$scratch/repo/scripts/install-deps" demo >/dev/null < <(yes)
}

expect_line() {  # what, pattern
    grep -qxF -- "$2" "$log" || fail "$1: no call \"$2\" in:\n$(cat "$log")"
}

# A normal user, nothing installed.
STAND_IN_UID=1000 run_install_deps
expect_line "as a user" "apt-get DEBIAN_FRONTEND=noninteractive update -qq -o DPkg::Lock::Timeout=900"
expect_line "as a user" "apt-get DEBIAN_FRONTEND=noninteractive install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 first-package second-package"
expect_line "as a user" "apt-mark auto first-package second-package"
[[ $(grep -c '^sudo ' "$log") -eq 3 ]] || fail "as a user: not every apt call went through sudo:\n$(cat "$log")"
grep -q 'read its standard input' "$log" && fail "as a user: apt-get read the terminal's input"

# Root, one package there already.
STAND_IN_UID=0 STAND_IN_INSTALLED=first-package run_install_deps
expect_line "as root" "apt-get DEBIAN_FRONTEND=noninteractive install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 second-package"
expect_line "as root" "apt-mark auto second-package"
grep -q '^sudo ' "$log" && fail "as root: sudo was called:\n$(cat "$log")"

# Everything installed.
STAND_IN_UID=1000 STAND_IN_INSTALLED="first-package second-package" run_install_deps
[[ -s $log ]] && fail "with everything installed, still called:\n$(cat "$log")"

# Two lists, one package in both, as root: one line for each list, apt's chatter hidden.
: >"$log"
said=$(STAND_IN_UID=0 PATH="$scratch/bin:$PATH" "$scratch/repo/scripts/install-deps" demo more 2>&1 </dev/null) ||
    fail "two lists: failed:\n$said"
expected="Installing for demo: first-package second-package
Installing for more: third-package"
[[ "$said" == "$expected" ]] || fail "two lists: said\n$said\ninstead of\n$expected"
expect_line "two lists" "apt-get DEBIAN_FRONTEND=noninteractive install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 first-package second-package third-package"

# apt fails: its own output is shown, with the failure, and the status passed on.
: >"$log"
status=0
said=$(STAND_IN_UID=0 STAND_IN_APT_FAILS=1 PATH="$scratch/bin:$PATH" "$scratch/repo/scripts/install-deps" demo 2>&1 </dev/null) ||
    status=$?
[[ $status -eq 100 ]] || fail "apt failing: status $status, not apt's 100"
for line in "Unpacking something (1.0) ..." "E: a line from apt"; do
    grep -qxF -- "$line" <<<"$said" || fail "apt failing: \"$line\" not shown in:\n$said"
done
grep -q '^apt-mark' "$log" && fail "apt failing: apt-mark still called:\n$(cat "$log")"

# Packages of the architectures dpkg has already: none is added again.
: >"$log"
said=$(STAND_IN_UID=0 PATH="$scratch/bin:$PATH" "$scratch/repo/scripts/install-deps" arm 2>&1 </dev/null) ||
    fail "other architectures: failed:\n$said"
grep -q '^dpkg --add-architecture' "$log" && fail "other architectures: one dpkg has is added again:\n$said"
expect_line "other architectures" "apt-mark auto first-arm-package:arm64 second-arm-package:arm64 third-arm-package:armhf"

# A long install: a line at each interval says what is still going.
: >"$log"
said=$scratch/said
STAND_IN_UID=0 STAND_IN_APT_WAITS_FOR=$said DOVRANE_PROGRESS_EVERY=1 PATH="$scratch/bin:$PATH" \
    "$scratch/repo/scripts/install-deps" demo >"$said" 2>&1 </dev/null || fail "a long install: failed:\n$(cat "$said")"
grep -qxE '   apt-get install of 2 packages: still going, [0-9]+ s' "$said" ||
    fail "a long install: no line says that apt is still installing:\n$(cat "$said")"

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "install-deps: 7 cases passed"
