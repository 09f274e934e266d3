"""What the game shows, written out once for the Python tests and for every script that checks a picture.

The values are the player's, typed here as literals and never read from the game's own sources, so
that a wrong colour, size or text in the game fails the tests. The C++ tests write the same literals
under the same names (BOARD_WHITE, FOOD_ORANGE, HEAD_GREEN, TAIL_GREY, TEXT_GREY, BARS), and
tests/test_oracle.py holds the two to each other: a change to the game's look changes both.

A shell script asks for colours as ImageMagick writes them in a histogram:

    python3 tests/oracle.py hex FOOD_ORANGE HEAD_GREEN    # prints #FA9600 and #649600, one a line
"""

import sys

# --- sizes: the board of 40 x 30 cells of 20 pixels, and the status line over its top two rows
COLUMNS, ROWS, CELL = 40, 30, 20
WIDTH, HEIGHT = COLUMNS * CELL, ROWS * CELL
STATUS_LINE_ROWS = 2 * CELL  # the frame's top 40 pixel rows, where the status line is drawn
CENTRE = (20, 15)  # the cell every fresh snake starts on

# --- colours, as (red, green, blue)
BOARD_WHITE = (255, 255, 255)
FOOD_ORANGE = (250, 150, 0)
HEAD_GREEN = (100, 150, 0)
TAIL_GREY = (150, 150, 150)  # the last square of a full-grown snake
TEXT_GREY = (100, 100, 100)  # the status line's letters
BARS = (32, 34, 40)  # round a scaled frame on the desktop, and the web page's colour round the board
ICON_FRAME = TAIL_GREY  # the game's icon draws the board's frame in the tail's grey


def is_snake_colour(rgb):
    """The snake's squares shade from HEAD_GREEN to TAIL_GREY: green stays 150 while red rises from 100
    to 150 and blue from 0 to 150."""
    r, g, b = rgb
    return g == HEAD_GREEN[1] and HEAD_GREEN[0] <= r <= TAIL_GREY[0] and b <= TAIL_GREY[2]


def is_piece_colour(rgb):
    """The food's colour or one of the snake's."""
    return tuple(rgb) == FOOD_ORANGE or is_snake_colour(rgb)


def hex_colour(rgb):
    """"#FA9600", as ImageMagick's histograms write a colour."""
    return "#" + "".join(f"{channel:02X}" for channel in rgb)


# --- texts
TITLE = "Dovrane"
STATUS_LINES = {2: "Length: 2    Speed: 5.5", 3: "Length: 3    Speed: 5.75", 4: "Length: 4    Speed: 6.0"}
KEYS_LINE = "Steer the snake with the arrow keys: \u2190 \u2191 \u2192 \u2193"
TAP_LINE = "Tap the arrows to steer the snake"
LOADING_LINE = "Loading the game\u2026"
SORRY = "Sorry, the game cannot run on this page. The line below says what went wrong."
FONT = "/assets/NanumGothicCoding-Bold.ttf"  # where the page's file system holds the font
FONT_MISSING_REPORT = f"dovrane: cannot open the font {FONT}: No such file or directory"
FONT_CUT_SHORT_REPORT = f"dovrane: cannot open the font {FONT}: Couldn't load font file"
NO_WEBASSEMBLY_REPORT = "dovrane: this browser cannot run WebAssembly, which the game is made of"


def from_a_file_sentence(folder):
    """The sentence in place of the board of a page opened from a file in `folder` (ending in "/")."""
    return ("Sorry, the game cannot run from a file: its page must be served by a web server. To try it on this "
            f'computer, run python3 -m http.server --bind 127.0.0.1 --directory "{folder}" 8000 and open '
            "http://127.0.0.1:8000/ in the browser.")


def main(arguments):
    if len(arguments) < 2 or arguments[0] != "hex":
        print("usage: oracle.py hex COLOUR...", file=sys.stderr)
        return 2
    values = globals()
    unknown = [name for name in arguments[1:] if not isinstance(values.get(name), tuple) or len(values[name]) != 3]
    if unknown:
        print(f"oracle.py: no colour named {unknown[0]}", file=sys.stderr)
        return 2
    for name in arguments[1:]:
        print(hex_colour(values[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
