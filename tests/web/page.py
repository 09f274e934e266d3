"""The game's page as the web tests watch it, in any engine's browser (tests/harness/browsers), and
what those tests share: the board's reading, the pixel helpers and the tests' fixture (PageTests).

The page is watched from inside: a script the test server puts before the page's own (WATCHER)
notes every frame the game presents (SDL puts the frame onto the canvas with putImageData) with
its time and a reading of the board's cells, every animation frame notes which presented frame
the browser is about to paint, every key the page gets notes how many frames had been presented,
every line the page writes to the console's error stream is kept, and so is every change of the
page's visibility, with its time, and the status line's strip of the last frames. Key presses are
real input events; pixels are read back from the canvas. The colours, sizes and texts compared
against are tests/oracle.py's.
"""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops

_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(_TESTS, "harness"))
sys.path.insert(0, _TESTS)
import browsers  # noqa: E402
from browsers import BrowserError, wait_until  # noqa: E402
import oracle  # noqa: E402
from oracle import CELL, COLUMNS, HEIGHT, ROWS, WIDTH  # noqa: E402

STEPS = {"Up": (0, -1), "Down": (0, 1), "Left": (-1, 0), "Right": (1, 0)}

# Runs in the page before its own scripts. A cell reads as "h" (the snake's head colour), "s"
# (another snake colour), "f" (food), "." (white) when its corners and centre all agree, else "?".
WATCHER = r"""
(() => {
  const watch = { presents: [], paints: [], errors: [], visibility: [], shown: [], strips: [], keys: [],
                  started: performance.now() };
  window.__dovrane = watch;
  document.addEventListener("visibilitychange", () => {
    watch.visibility.push(document.visibilityState);
    watch.shown.push({ state: document.visibilityState, t: performance.now() });
  });
  // Every key the page gets, with the count of frames presented then: the next frame's turn is the
  // first that can read it, however late a busy machine delivers the key.
  addEventListener("keydown", event => watch.keys.push({ key: event.key, frame: watch.presents.length }), true);
  const error = console.error;
  console.error = function (...args) {
    watch.errors.push(args.map(String).join(" "));
    return error.apply(this, args);
  };
  const [columns, rows, cell, width, height, statusRows] = %(sizes)s;
  const [white, head, food, tail] = %(colours)s;
  const is = (d, i, colour) => d[i] === colour[0] && d[i + 1] === colour[1] && d[i + 2] === colour[2];
  const kind = (d, i) => {
    const r = d[i], g = d[i + 1], b = d[i + 2];
    if (is(d, i, white)) return ".";
    if (is(d, i, head)) return "h";
    if (is(d, i, food)) return "f";
    if (g === head[1] && r >= head[0] && r <= tail[0] && b <= tail[2]) return "s";
    return "?";
  };
  const read = (image) => {
    const d = image.data, w = image.width;
    let cells = "";
    for (let row = 0; row < rows; ++row) {
      for (let col = 0; col < columns; ++col) {
        const x = col * cell, y = row * cell, last = cell - 1, middle = cell / 2;
        const spots = [[x, y], [x + last, y], [x, y + last], [x + last, y + last], [x + middle, y + middle]];
        const kinds = spots.map(([sx, sy]) => kind(d, (sy * w + sx) * 4));
        cells += kinds.every(k => k === kinds[0]) ? kinds[0] : "?";
      }
    }
    return cells;
  };
  // While watch.hashing is on, the CRC-32 of the RGB bytes of every frame presented (the one on
  // the canvas when it was turned on too), in watch.hashes by frame number from 0: a screenshot
  // taken while frames come shows one of those.
  const table = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  const crc32 = (d) => {
    let c = 0xffffffff;
    for (let i = 0; i < d.length; i += 4) {
      c = table[(c ^ d[i]) & 255] ^ (c >>> 8);
      c = table[(c ^ d[i + 1]) & 255] ^ (c >>> 8);
      c = table[(c ^ d[i + 2]) & 255] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
  };
  watch.hashing = false;
  watch.hashes = {};
  watch.hashFrames = (on) => {
    watch.hashing = on;
    if (on && watch.presents.length > 0) {
      const canvas = document.getElementById("canvas");
      watch.hashes[watch.presents.length - 1] = crc32(canvas.getContext("2d").getImageData(0, 0, width, height).data);
    }
    return watch.presents.length;
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (image.width === width && image.height === height) {
      if (watch.hashing) watch.hashes[watch.presents.length] = crc32(image.data);
      watch.presents.push({ t: performance.now(), cells: read(image) });
      // The status line's strip of the last frames, to be read after the frame has gone.
      watch.strips.push({ frame: watch.presents.length - 1, data: image.data.slice(0, width * statusRows * 4) });
      if (watch.strips.length > 32) watch.strips.shift();
    }
  };
  const paint = () => {
    watch.paints.push({ t: performance.now(), frame: watch.presents.length - 1 });
    requestAnimationFrame(paint);
  };
  requestAnimationFrame(paint);
})();
""" % {"sizes": [COLUMNS, ROWS, CELL, WIDTH, HEIGHT, oracle.STATUS_LINE_ROWS],
       "colours": [list(colour) for colour in (oracle.BOARD_WHITE, oracle.HEAD_GREEN, oracle.FOOD_ORANGE,
                                               oracle.TAIL_GREY)]}

# The RGB bytes of RGBA pixel data (an expression, which may be null), row by row, as base64.
_RGB_OF = """(() => {
    const d = %s;
    if (d === null) return null;
    const rgb = new Uint8Array(d.length / 4 * 3);
    for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {
        rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
    }
    let text = "";
    for (let i = 0; i < rgb.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return btoa(text);
})()"""


class GamePage:
    """A browser (any engine's driver) with the game's page open in it: the driver's own calls, and the
    readings of the watcher."""

    def __init__(self, browser):
        self.browser = browser

    def __getattr__(self, name):
        return getattr(self.browser, name)

    def presents(self, since=0):
        return self.evaluate(f"window.__dovrane.presents.slice({since})")

    def present_count(self):
        return self.evaluate("window.__dovrane.presents.length")

    def paints(self):
        return self.evaluate("window.__dovrane.paints")

    def console_errors(self):
        return self.evaluate("window.__dovrane.errors")

    def wait_for_present(self, count, timeout=30, interval=0.005):
        """Waits until at least `count` frames have been presented; returns frame number `count`.
        Each look costs the tab a little; `interval` is the time between looks."""
        wait_until(lambda: self.present_count() >= count, timeout, f"presented frame {count}", interval=interval)
        return self.evaluate(f"window.__dovrane.presents[{count - 1}]")

    def newest_present(self):
        return self.evaluate("window.__dovrane.presents[window.__dovrane.presents.length - 1]")

    def status_strip(self, frame):
        """The status line's rows of presented frame number `frame` (from 0), as RGB bytes, row by row;
        None once the watcher no longer keeps it (it keeps the last 32)."""
        encoded = self.evaluate(_RGB_OF % f"""(window.__dovrane.strips.find(strip => strip.frame === {int(frame)})
            || {{ data: null }}).data""")
        return None if encoded is None else base64.b64decode(encoded)

    def canvas_pixels(self):
        """The canvas as it is now: WIDTH x HEIGHT RGB bytes, row by row."""
        return base64.b64decode(self.evaluate(_RGB_OF % f"""document.getElementById("canvas").getContext("2d")
            .getImageData(0, 0, {WIDTH}, {HEIGHT}).data"""))


# --- reading the board from the watcher's cells

def cells_of(present, kind):
    return [(i % COLUMNS, i // COLUMNS) for i, c in enumerate(present["cells"]) if c == kind]


def snake_cells(present):
    return cells_of(present, "h") + cells_of(present, "s")


def head_of(present):
    heads = cells_of(present, "h")
    return heads[0] if len(heads) == 1 else None


def heading_of(present):
    """The way the last move went: from the head's one snake-coloured neighbour to the head."""
    head = head_of(present)
    if head is None:
        return None
    body = set(cells_of(present, "s"))
    necks = [name for name, (dx, dy) in STEPS.items() if (head[0] - dx, head[1] - dy) in body]
    return necks[0] if len(necks) == 1 else None


def opposite(arrow):
    return {"Up": "Down", "Down": "Up", "Left": "Right", "Right": "Left"}[arrow]


def read_ppm(path):
    """A binary PPM (P6, 8 bits a channel) as (width, height, RGB bytes)."""
    with open(path, "rb") as image:
        data = image.read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not fields:
        raise BrowserError(f"{path} is not an 8-bit binary PPM")
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():]


def moves_ahead(present):
    """How many moves the snake can make the way it is heading before the next leaves the board."""
    (x, y), (dx, dy) = head_of(present), STEPS[heading_of(present)]
    return min(x if dx < 0 else COLUMNS - 1 - x if dx > 0 else COLUMNS,
               y if dy < 0 else ROWS - 1 - y if dy > 0 else ROWS)


def away_from_the_edge(head, heading):
    """The quarter turn from `heading` towards the side of the board with more room."""
    if STEPS[heading][0]:
        return "Down" if head[1] < ROWS // 2 else "Up"
    return "Right" if head[0] < COLUMNS // 2 else "Left"


# --- pixels: the canvas's bytes (RGB, row by row) and screenshots (PIL pictures)

def solid_cells(pixels, colours):
    """Cells of the grid whose every pixel has one colour, for which `colours(rgb)` holds."""
    found = set()
    for row in range(ROWS):
        for col in range(COLUMNS):
            first = None
            solid = True
            for y in range(row * CELL, row * CELL + CELL):
                start = (y * WIDTH + col * CELL) * 3
                line = pixels[start:start + CELL * 3]
                if first is None:
                    first = bytes(line[:3])
                if line != first * CELL:
                    solid = False
                    break
            if solid and colours(tuple(first)):
                found.add((col, row))
    return found


def piece_cells(pixels):
    """Cells of the grid that hold any food or snake colour at their centre."""
    found = set()
    for row in range(ROWS):
        for col in range(COLUMNS):
            at = ((row * CELL + CELL // 2) * WIDTH + col * CELL + CELL // 2) * 3
            if oracle.is_piece_colour(tuple(pixels[at:at + 3])):
                found.add((col, row))
    return found


def differing_pixels(canvas, reference, skipped_cells):
    """Pixels where the canvas and the reference differ, outside the cells in `skipped_cells`:
    how many, and the largest difference in any channel."""
    count = largest = 0
    for y in range(HEIGHT):
        row = y // CELL
        start = y * WIDTH * 3
        if canvas[start:start + WIDTH * 3] == reference[start:start + WIDTH * 3]:
            continue
        for x in range(WIDTH):
            if (x // CELL, row) in skipped_cells:
                continue
            at = start + x * 3
            if canvas[at:at + 3] != reference[at:at + 3]:
                count += 1
                largest = max(largest, *(abs(a - b) for a, b in zip(canvas[at:at + 3], reference[at:at + 3])))
    return count, largest


def differing_count(one, other):
    """How many RGB pixels differ between two runs of RGB bytes."""
    return sum(1 for at in range(0, min(len(one), len(other)), 3) if one[at:at + 3] != other[at:at + 3])


def canvas_picture(pixels):
    return Image.frombytes("RGB", (WIDTH, HEIGHT), pixels)


def white_box(picture):
    """(left, top, width, height) of the smallest rectangle that holds every white pixel, or None."""
    bands = (band.point(lambda v, c=c: 255 if v == c else 0) for band, c in zip(picture.split(), oracle.BOARD_WHITE))
    red, green, blue = bands
    box = ImageChops.multiply(ImageChops.multiply(red, green), blue).getbbox()
    return None if box is None else (box[0], box[1], box[2] - box[0], box[3] - box[1])


def colours(picture, box=None):
    """The set of colours in the picture, or in the box (left, top, right, bottom) of it."""
    region = picture if box is None else picture.crop(box)
    return {colour for _, colour in region.getcolors(maxcolors=region.width * region.height)}


def desktop_status_line(text, scratch):
    """The desktop build's frame with the status line `text` (tests/web/desktop_reference, named by
    DOVRANE_DESKTOP_REFERENCE), as RGB bytes."""
    path = os.path.join(scratch, "status.ppm")
    subprocess.run([os.environ["DOVRANE_DESKTOP_REFERENCE"], text, path], check=True)
    width, height, pixels = read_ppm(path)
    if (width, height) != (WIDTH, HEIGHT):
        raise BrowserError(f"the desktop's status line is {width} x {height}, not {WIDTH} x {HEIGHT}")
    return pixels


# --- the tests' fixture

class PageTests:
    """What every class of the page's tests shares, run once for each engine (engine_classes): one
    browser and a server of the site (DOVRANE_WEB_SITE, with HEAD_SCRIPT put into each page) for the
    class, a scratch folder, and the steps the tests take on the game."""
    engine = ""
    WINDOW = (1024, 768)
    HEAD_SCRIPT = WATCHER
    # How long the game may take to show its first frame: the page compiles its code first, which a
    # busy machine makes slow. It only ends a page that never starts.
    FIRST_FRAME_SECONDS = 60

    @classmethod
    def setUpClass(cls):
        cls.site = os.environ["DOVRANE_WEB_SITE"]
        cls.scratch = tempfile.mkdtemp(prefix="dovrane-web-test-")
        cls.server = browsers.StaticServer(cls.site, head_script=cls.HEAD_SCRIPT)
        try:
            cls.page = GamePage(browsers.start(cls.engine, *cls.WINDOW))
        except Exception:
            cls.server.close()
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise
        print(f"\n  {cls.engine} {cls.page.version}", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def open_game(self, name="index.html"):
        """Opens the page and waits for its first frame, which it returns."""
        self.page.open(self.server.url + name)
        return self.page.wait_for_present(1, timeout=self.FIRST_FRAME_SECONDS)

    def moving_frame(self, game=None, room=10):
        """Waits for a frame in which the head and the way it last moved both show, with at least `room`
        moves ahead before the edge (time enough for a key to arrive, however slowly); returns it and
        the count of frames presented then."""
        game = game or self.page

        def found():
            present = game.presents()[-1:]
            if present and heading_of(present[0]) and moves_ahead(present[0]) >= room:
                return present[0], game.present_count()
            return None
        return wait_until(found, 30, f"a frame with the snake's heading and {room} moves ahead", interval=0.003)

    def pressed(self, *arrows, game=None, press=None):
        """Presses the arrows, one after another in one go (or each with press(arrow)), and returns for
        each the count of frames the game had presented when the page got its key: the first frame
        whose turn reads the key is the one after."""
        game = game or self.page
        before = game.evaluate("window.__dovrane.keys.length")
        if press is None:
            self.page.press(*arrows)
        else:
            for arrow in arrows:
                press(arrow)
        keys = wait_until(lambda: (lambda keys: keys if len(keys) >= len(arrows) else None)(
            game.evaluate(f"window.__dovrane.keys.slice({before})")), 30, f"the page to get the keys {arrows}")
        self.assertEqual([key["key"] for key in keys], ["Arrow" + arrow for arrow in arrows], "the keys the page got")
        return [key["frame"] for key in keys]

    def assertTurns(self, what, game=None, press=None):
        """A press (`press(arrow)`, the page's own unless given) of a quarter turn away from the edge turns
        the snake in the first turn that reads it, and it goes on that way. Returns the arrow."""
        game = game or self.page
        frame, _ = self.moving_frame(game)
        turn = away_from_the_edge(head_of(frame), heading_of(frame))
        read_at, = self.pressed(turn, game=game, press=press)
        for number in (read_at + 1, read_at + 2):
            self.assertEqual(heading_of(game.wait_for_present(number)), turn,
                             f"{what}: the snake turns {turn} in the first turn after the press, and goes on so")
        return turn

    def assertInked(self, picture, box, what):
        """Text is drawn in the box: pixels other than the page's colour."""
        region = picture.crop(box)
        inked = sum(count for count, colour in region.getcolors(maxcolors=region.width * region.height)
                    if colour != oracle.BARS)
        self.assertGreater(inked, 50, f"pixels of {what} drawn in {box}")


def engine_classes(tests, prefix, namespace):
    """Puts into `namespace` one unittest class of `tests` (a PageTests) for each engine named in
    DOVRANE_WEB_ENGINES (all unless given): PREFIX + "Chromium", and so on."""
    for engine in os.environ.get("DOVRANE_WEB_ENGINES", " ".join(browsers.ENGINES)).split():
        name = prefix + {"chromium": "Chromium", "firefox": "Firefox", "webkit": "WebKit"}.get(engine, engine.title())
        namespace[name] = type(name, (tests, unittest.TestCase), {"engine": engine, "__module__": namespace["__name__"]})
