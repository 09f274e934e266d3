"""Headless Chromium driven over the DevTools protocol, for the web page's tests and benchmark.

A static server (python3 -m http.server on 127.0.0.1 and a free port) serves the page's folder;
a fresh Chromium profile opens it. The page is watched from inside: every frame the game
presents (SDL puts the frame onto the canvas with putImageData) is noted with its time and a
reading of the board's cells, and every animation frame notes which presented frame the browser
is about to paint. Key presses are real input events; pixels are read back from the canvas.
Every wait is bounded, and everything started here is stopped again.
"""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import websocket

CHROMIUM = os.environ.get("DOVRANE_CHROMIUM", "/usr/bin/chromium")
TIMEOUT_SCALE = float(os.environ.get("DOVRANE_E2E_TIMEOUT_SCALE", "1"))

COLUMNS, ROWS, CELL = 40, 30, 20
WIDTH, HEIGHT = COLUMNS * CELL, ROWS * CELL

# Arrow keys as Chromium's input events name them.
ARROWS = {
    "Up": ("ArrowUp", 38),
    "Down": ("ArrowDown", 40),
    "Left": ("ArrowLeft", 37),
    "Right": ("ArrowRight", 39),
}
STEPS = {"Up": (0, -1), "Down": (0, 1), "Left": (-1, 0), "Right": (1, 0)}

# Runs in the page before its own scripts. A cell reads as "h" (the snake's head colour), "s"
# (another snake colour), "f" (food), "." (white) when its corners and centre all agree, else "?".
WATCHER = r"""
(() => {
  const watch = { presents: [], paints: [], started: performance.now() };
  window.__dovrane = watch;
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
    }
  };
  const paint = () => {
    watch.paints.push({ t: performance.now(), frame: watch.presents.length - 1 });
    requestAnimationFrame(paint);
  };
  requestAnimationFrame(paint);
})();
"""


class BrowserError(RuntimeError):
    pass


def seconds(value):
    return value * TIMEOUT_SCALE


def wait_until(condition, timeout, what, interval=0.01):
    deadline = time.monotonic() + seconds(timeout)
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise BrowserError(f"timed out after {seconds(timeout):.1f} s waiting for {what}")
        time.sleep(interval)


class StaticServer:
    """python3 -m http.server for one folder, on 127.0.0.1 and a port the system picks."""

    def __init__(self, folder):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", str(folder), "0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"port (\d+)", line)
        if not found:
            self.close()
            raise BrowserError(f"the static server did not start: {line!r}")
        self.url = f"http://127.0.0.1:{found.group(1)}/"

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class Chromium:
    """One headless Chromium with a fresh profile, and a DevTools connection to its one tab."""

    def __init__(self, width=1024, height=768, watcher=WATCHER):
        self.profile = tempfile.mkdtemp(prefix="dovrane-chromium-")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
                 f"--window-size={width},{height}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.log = open(os.path.join(self.profile, "chromium.log"), "w+")
        self.process = subprocess.Popen([CHROMIUM, *flags, "about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log, start_new_session=True)
        self.socket = None
        self.next_id = 0
        self.events = []
        self.watcher = watcher
        try:
            self._connect()
        except Exception:
            self.close()
            raise

    def _connect(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                self.log.seek(0)
                raise BrowserError(f"Chromium ended with status {self.process.returncode}: {self.log.read()[-2000:]}")
            if os.path.exists(port_file):
                with open(port_file) as listing:
                    lines = listing.read().split()
                return lines[0] if lines else None
            return None

        number = wait_until(port, 30, "Chromium's DevTools port")
        import urllib.request

        def page_target():
            with urllib.request.urlopen(f"http://127.0.0.1:{number}/json/list", timeout=5) as answer:
                targets = json.load(answer)
            pages = [t for t in targets if t.get("type") == "page"]
            return pages[0]["webSocketDebuggerUrl"] if pages else None

        address = wait_until(page_target, 30, "Chromium's tab")
        self.socket = websocket.create_connection(address, timeout=seconds(30), suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Page.addScriptToEvaluateOnNewDocument", source=self.watcher)

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise BrowserError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"the page failed on {expression[:60]!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", url=url)
        wait_until(lambda: self.evaluate("document.readyState") == "complete", 30, f"{url} to load")

    def press(self, arrow):
        key, code = ARROWS[arrow]
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=key, windowsVirtualKeyCode=code,
                      nativeVirtualKeyCode=code)

    def console_errors(self):
        self.pump()
        lines = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled" and event["params"].get("type") == "error":
                lines.append(" ".join(str(arg.get("value", "")) for arg in event["params"].get("args", [])))
        return lines

    def pump(self):
        """Collects the events that have arrived, without waiting."""
        self.socket.settimeout(0.05)
        try:
            while True:
                message = json.loads(self.socket.recv())
                if "method" in message:
                    self.events.append(message)
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.socket.settimeout(seconds(30))

    # --- the game as the page shows it

    def presents(self, since=0):
        return self.evaluate(f"window.__dovrane.presents.slice({since})")

    def present_count(self):
        return self.evaluate("window.__dovrane.presents.length")

    def paints(self):
        return self.evaluate("window.__dovrane.paints")

    def wait_for_present(self, count, timeout=10, interval=0.005):
        """Waits until at least `count` frames have been presented; returns frame number `count`.
        Each look costs the tab a little; `interval` is the time between looks."""
        wait_until(lambda: self.present_count() >= count, timeout, f"presented frame {count}", interval=interval)
        return self.evaluate(f"window.__dovrane.presents[{count - 1}]")

    def newest_present(self):
        return self.evaluate("window.__dovrane.presents[window.__dovrane.presents.length - 1]")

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

    def processes(self):
        """Chromium's own process and all of its descendants."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                    children.setdefault(int(fields[1]), []).append(int(entry))
                except OSError:
                    continue
        found, todo = [], [self.process.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(children.get(pid, []))
        return found

    def cpu_seconds(self):
        """CPU used so far: (the tab's renderer processes, all of Chromium's processes)."""
        ticks = os.sysconf("SC_CLK_TCK")
        renderer = total = 0.0
        for pid in self.processes():
            try:
                with open(f"/proc/{pid}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{pid}/cmdline") as line:
                    command = line.read()
            except OSError:
                continue
            used = (int(fields[11]) + int(fields[12])) / ticks
            total += used
            if "--type=renderer" in command:
                renderer += used
        return renderer, total

    def close(self):
        if self.socket is not None:
            try:
                self.socket.close()
            except Exception:
                pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 15)
                self.process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, 9)
                except ProcessLookupError:
                    pass
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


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
