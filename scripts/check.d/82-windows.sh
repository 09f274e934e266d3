#!/usr/bin/env bash
# The Windows build, as far as Wine can check it on Debian: builds the zip (packaging/build-windows)
# and a Windows test build in build-windows-tests/, runs the unit tests under Wine, then the
# package's end-to-end checks (tests/windows) on private X servers. Everything runs in a Wine
# prefix of its own, made afresh under a temporary folder and removed at the end.
# Runs: beside the other stages (./scripts/test), since it mostly waits on Wine.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
tests_build=$root/build-windows-tests

stage_needs build test e2e windows windows-test
zip=$(step_value "the Windows zip, in build-windows/" "$root/packaging/build-windows" "$root/build-windows")
libraries=$("$root/packaging/third-party/build-windows-libs")
googletest=$(step_value "GoogleTest for Windows" "$root/packaging/third-party/build-windows-libs" --googletest)

windows_tests_build() {
    DOVRANE_WINDOWS_LIBS=$libraries DOVRANE_WINDOWS_GOOGLETEST=$googletest \
        cmake --preset windows-tests -S "$root" -B "$tests_build" &&
        cmake --build "$tests_build"
}
step "the Windows test build, in $(basename "$tests_build")/" windows_tests_build
stage_test_build windows_e2e

work=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-windows.XXXXXX")
export WINEPREFIX=$work/wine
# No display for the unit tests (they draw through SDL's dummy driver), and none of the
# caller's for Wine's own windows.
unset DISPLAY WAYLAND_DISPLAY
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
dovrane_progress_logged "the Wine prefix" "$work/wineboot.log" "$root/tests/windows/wine-run" wineboot -i || {
    cat "$work/wineboot.log" >&2
    exit 1
}
/usr/lib/wine/wineserver -w

echo "-- unit tests under Wine"
(cd "$root" && ctest --preset windows-tests --test-dir "$tests_build" -j6)
/usr/lib/wine/wineserver -w

echo "-- $(basename "$zip") under Wine"
DOVRANE_WINDOWS_ZIP="$zip" "$checks_build/tests/windows/windows_e2e" </dev/null
