#!/usr/bin/env bash
# Builds the web page (packaging/build-web; the libraries come from the build cache once built),
# checks its zip (tests/web/test_zip.py), unpacks it as a host would, adds the same page built
# without its font, and plays both, served from 127.0.0.1, in each browser engine: headless
# Chromium, headless Firefox and WebKitGTK's MiniBrowser under its own Xvfb, one browser started
# for each (tests/web/test_web.py, then tests/web/test_web_places.py for a host's frame, touch
# screens, scale factors and full screen, through tests/harness/browsers). DOVRANE_WEB_ENGINES
# picks fewer engines. The desktop test build supplies the desktop's status-line rendering.
# Runs: beside the other stages (./scripts/test), since it mostly waits on the browsers.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
web_build=$root/build-web
site=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-web-site.XXXXXX")
trap 'rm -rf "$site"' EXIT

stage_needs build test web
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

zip=$(step_value "the web page, in build-web/" "$root/packaging/build-web" "$web_build" | tail -n 1)
step "the page without its font" cmake --build "$web_build/cmake" --target dovrane_without_font
stage_test_build desktop_reference

echo "-- the zip, as a host or a portal takes it"
/usr/bin/python3 -B "$root/tests/web/test_zip.py" "$zip"
/usr/bin/python3 -m zipfile -e "$zip" "$site"
cp "$web_build/cmake/dovrane-without-font."{html,js,wasm} "$site/"
echo "-- $(basename "$zip"): $(cd "$site" && stat -c '%n %s' index.html dovrane.js dovrane.wasm dovrane.data | paste -sd ' ')"

echo "-- both pages in each browser engine"
DOVRANE_WEB_SITE="$site" DOVRANE_DESKTOP_REFERENCE="$checks_build/tests/web/desktop_reference" \
    /usr/bin/python3 -B "$root/tests/web/test_web.py" </dev/null  # -B: no bytecode left in the tree
echo "-- the page in a host's frame, on a touch screen, at fractional scale factors, in full screen"
DOVRANE_WEB_SITE="$site" DOVRANE_DESKTOP_REFERENCE="$checks_build/tests/web/desktop_reference" \
    /usr/bin/python3 -B "$root/tests/web/test_web_places.py" </dev/null
