#!/usr/bin/env bash
# Builds the web page (packaging/build-web; the libraries come from the build cache once built),
# unpacks its zip as a host would, adds the same page built without its font, and plays both,
# served from 127.0.0.1, in each browser engine: headless Chromium, headless Firefox and WebKitGTK's
# MiniBrowser under its own Xvfb, one browser started for each (tests/web/test_web.py, through
# tests/harness/browsers). DOVRANE_WEB_ENGINES picks fewer engines. The desktop test build supplies
# the desktop's status-line rendering.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
web_build=$root/build-web
checks_build=$root/build  # the test build that ./scripts/test has just made
site=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-web-site.XXXXXX")
trap 'rm -rf "$site"' EXIT

"$root/scripts/install-deps" build test web
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

zip=$("$root/packaging/build-web" "$web_build" | tail -n 1)
cmake --build "$web_build/cmake" --target dovrane_without_font >/dev/null
cmake -S "$root" -B "$checks_build" -G Ninja -DDOVRANE_BUILD_TESTS=ON >/dev/null
cmake --build "$checks_build" --target desktop_reference >/dev/null

/usr/bin/python3 -m zipfile -e "$zip" "$site"
cp "$web_build/cmake/dovrane-without-font."{html,js,wasm} "$site/dovrane-web/"
echo "-- $(basename "$zip"): $(cd "$site/dovrane-web" && stat -c '%n %s' index.html dovrane.js dovrane.wasm dovrane.data | paste -sd ' ')"

DOVRANE_WEB_SITE="$site/dovrane-web" DOVRANE_DESKTOP_REFERENCE="$checks_build/tests/web/desktop_reference" \
    /usr/bin/python3 -B "$root/tests/web/test_web.py" </dev/null  # -B: no bytecode left in the tree
