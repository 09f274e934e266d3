#!/usr/bin/env bash
# scripts/screenshot run on the game of this build: it must write a small 400 x 300 PNG of the
# real game, the white board with the food's orange and the snake's head green in it (the colours
# as tests/oracle.py has them).
# Usage: screenshot_test.sh GAME_BINARY
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

"$root/scripts/screenshot" --game "$1" "$scratch/shot.png" >/dev/null
shape=$(identify -format '%m %w %h' "$scratch/shot.png")
[[ $shape == "PNG 400 300" ]] || fail "the picture is \"$shape\", not a 400 x 300 PNG"
size=$(stat -c %s "$scratch/shot.png")
[[ $size -lt 20000 ]] || fail "the picture takes $size bytes"
colours=$(convert "$scratch/shot.png" -format %c histogram:info:-)
mapfile -t wanted < <(python3 "$root/tests/oracle.py" hex BOARD_WHITE FOOD_ORANGE HEAD_GREEN)
[[ ${#wanted[@]} -eq 3 ]] || fail "tests/oracle.py gave ${#wanted[@]} colours, not 3: ${wanted[*]}"
for colour in "${wanted[@]}"; do
    grep -qi -- "$colour" <<<"$colours" || fail "no $colour (expected) in the picture, whose colours are:\n$colours"
done
[[ $failures -eq 0 ]] || exit 1
echo "screenshot: a $size-byte 400 x 300 PNG of the game"
