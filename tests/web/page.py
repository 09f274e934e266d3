"""The game's page as the tests watch it, in any engine's browser (tests/harness/browsers).

The page is watched from inside: a script the test server puts before the page's own (WATCHER)
notes every frame the game presents (SDL puts the frame onto the canvas with putImageData) with
its time and a reading of the board's cells, every animation frame notes which presented frame
the browser is about to paint, every line the page writes to the console's error stream is
kept, and so is every change of the page's visibility, with its time, and the status line's strip
of the last frames. Key presses are real input events; pixels are read back from the canvas.
"""

import base64
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from browsers import BrowserError, seconds, wait_until  # noqa: E402,F401

COLUMNS, ROWS, CELL = 40, 30, 20
WIDTH, HEIGHT = COLUMNS * CELL, ROWS * CELL

STEPS = {"Up": (0, -1), "Down": (0, 1), "Left": (-1, 0), "Right": (1, 0)}

# Runs in the page before its own scripts. A cell reads as "h" (the snake's head colour), "s"
# (another snake colour), "f" (food), "." (white) when its corners and centre all agree, else "?".
WATCHER = r"""
(() => {
  const watch = { presents: [], paints: [], errors: [], visibility: [], shown: [], strips: [],
                  started: performance.now() };
  window.__dovrane = watch;
  document.addEventListener("visibilitychange", () => {
    watch.visibility.push(document.visibilityState);
    watch.shown.push({ state: document.visibilityState, t: performance.now() });
  });
  const error = console.error;
  console.error = function (...args) {
    watch.errors.push(args.map(String).join(" "));
    return error.apply(this, args);
  };
  const kind = (d, i) => {
    const r = d[i], g = d[i + 1], b = d[i + 2];
    if (r === 255 && g === 255 && b === 255) return ".";
    if (r === 100 && g === 150 && b === 0) return "h";
    if (r === 250 && g === 150 && b === 0) return "f";
    if (g === 150 && r >= 100 && r <= 150 && b <= 150) return "s";
    return "?";
  };
  const read = (image) => {
    const d = image.data, w = image.width;
    let cells = "";
    for (let row = 0; row < 30; ++row) {
      for (let col = 0; col < 40; ++col) {
        const x = col * 20, y = row * 20;
        const spots = [[x, y], [x + 19, y], [x, y + 19], [x + 19, y + 19], [x + 10, y + 10]];
        const kinds = spots.map(([sx, sy]) => kind(d, (sy * w + sx) * 4));
        cells += kinds.every(k => k === kinds[0]) ? kinds[0] : "?";
      }
    }
    return cells;
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (image.width === 800 && image.height === 600) {
      watch.presents.push({ t: performance.now(), cells: read(image) });
      // The status line's strip of the last frames, to be read after the frame has gone.
      watch.strips.push({ frame: watch.presents.length - 1, data: image.data.slice(0, 800 * 40 * 4) });
      if (watch.strips.length > 32) watch.strips.shift();
    }
  };
  const paint = () => {
    watch.paints.push({ t: performance.now(), frame: watch.presents.length - 1 });
    requestAnimationFrame(paint);
  };
  requestAnimationFrame(paint);
})();
"""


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

    def wait_for_present(self, count, timeout=10, interval=0.005):
        """Waits until at least `count` frames have been presented; returns frame number `count`.
        Each look costs the tab a little; `interval` is the time between looks."""
        wait_until(lambda: self.present_count() >= count, timeout, f"presented frame {count}", interval=interval)
        return self.evaluate(f"window.__dovrane.presents[{count - 1}]")

    def newest_present(self):
        return self.evaluate("window.__dovrane.presents[window.__dovrane.presents.length - 1]")

    def status_strip(self, frame):
        """The top 40 rows (the status line's) of presented frame number `frame` (from 0), as 800 x 40
        RGB bytes, row by row; None once the watcher no longer keeps it (it keeps the last 32)."""
        encoded = self.evaluate(f"""(() => {{
            const kept = window.__dovrane.strips.find(strip => strip.frame === {int(frame)});
            if (!kept) return null;
            const d = kept.data, rgb = new Uint8Array(800 * 40 * 3);
            for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {{
                rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
            }}
            let text = "";
            for (let i = 0; i < rgb.length; i += 0x8000) {{
                text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
            }}
            return btoa(text);
        }})()""")
        return None if encoded is None else base64.b64decode(encoded)

    def canvas_pixels(self):
        """The canvas as it is now: 800 x 600 RGB bytes, row by row."""
        encoded = self.evaluate("""(() => {
            const d = document.getElementById("canvas").getContext("2d").getImageData(0, 0, 800, 600).data;
            const rgb = new Uint8Array(800 * 600 * 3);
            for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {
                rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
            }
            let text = "";
            for (let i = 0; i < rgb.length; i += 0x8000) {
                text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
            }
            return btoa(text);
        })()""")
        return base64.b64decode(encoded)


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
