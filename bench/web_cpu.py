"""CPU per frame of the web page in each browser engine, against a floor page in the same engine and
against the desktop game under Xvfb, all measured in the same run, round by round in turn
(bench/web-cpu runs it).

Usage: web_cpu.py SITE GAME PROBE SOURCE_DIR [--rounds N] [--engines NAME,...]
  SITE        a folder with the game's page (index.html and its files) and the floor page
              (floor.html, floor.js, floor.wasm) beside it
  GAME PROBE  the desktop game and bench's present probe, preloaded into it to count frames
  SOURCE_DIR  where the desktop game finds its font (its working directory)

The pages report their own frames: the server adds a few lines to each page as it serves it,
which count the 800 x 600 frames put on the canvas and, at frames FIRST and LAST, ask the server
for /bench-mark. The server reads the browser's CPU from /proc as each request comes in. Nothing
looks into the page while it runs, so the measurement costs the page two requests, and the
window starts long after the .wasm has been compiled (its first frames also run code that the
engine is still compiling in the background: see FIRST).

Both games play untouched from their first frame: the snake runs straight into the edge and
starts again, so the measured frames include crash pauses for the page and the desktop alike.
"""

import argparse
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

# At 5.5 frames a second frame 40 comes some 7 s after the page starts. The engines compile the
# .wasm in a second or two, then keep optimising its hot functions in the background for a few
# seconds more; frames counted from 10 (as this benchmark once did) still carried that work.
FIRST, LAST = 40, 100

# Runs in the page before its own scripts: counts the frames it puts on the canvas and tells the
# server when frames FIRST and LAST are there. Each report is one small request.
COUNTER = r"""<script>
(() => {
  const marks = [%(marks)s];
  let presented = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (image.width === 800 && image.height === 600) {
      presented += 1;
      if (marks.includes(presented)) {
        fetch("/bench-mark?frame=" + presented, { cache: "no-store" });
      }
    }
  };
})();
</script>
"""


def process_tree(root):
    """The process `root` and all of its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def process_cpu_seconds(pid):
    """CPU used so far by all of the process's threads, ended ones too, to the nanosecond: read
    from its CPU-time clock (the tick counts in /proc/PID/stat are 10 ms coarse, some frames'
    worth). Linux lets any process read another's clock; its id is made as the kernel makes it."""
    return time.clock_gettime(((~pid) << 3) | 2)


def cpu_seconds(root, is_page_process):
    """CPU used so far by the process tree under `root`: (its page processes, all of it)."""
    page = total = 0.0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/cmdline") as line:
                command = line.read().replace("\0", " ")
            used = process_cpu_seconds(pid)
        except OSError:
            continue
        total += used
        if is_page_process(command):
            page += used
    return page, total


class MarkingServer:
    """Serves SITE on 127.0.0.1 and a port the system picks, with COUNTER added to every page, and
    notes the time and the browser's CPU whenever a page reports a frame."""

    def __init__(self, folder, marks):
        self.counter = (COUNTER % {"marks": ", ".join(str(m) for m in marks)}).encode()
        self.lock = threading.Condition()
        self.sampler = None
        self.samples = {}
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                if self.path.startswith("/bench-mark?frame="):
                    server.note(int(self.path.split("=", 1)[1]))
                    self.send_response(204)
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    return
                page = self.path.split("?", 1)[0]
                if page.endswith(".html"):
                    self.send_page(page)
                    return
                super().do_GET()

            def send_page(self, page):
                try:
                    with open(os.path.join(folder, page.lstrip("/")), "rb") as source:
                        text = source.read()
                except OSError:
                    self.send_error(404)
                    return
                head = text.find(b"<head>")
                at = head + len(b"<head>") if head >= 0 else 0
                body = text[:at] + server.counter + text[at:]
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def note(self, frame):
        now, sampler = time.monotonic(), self.sampler
        cpu = sampler() if sampler else (0.0, 0.0)
        with self.lock:
            self.samples[frame] = (now, *cpu)
            self.lock.notify_all()

    def begin(self, sampler):
        with self.lock:
            self.samples, self.sampler = {}, sampler

    def wait_for(self, frame, timeout):
        deadline = time.monotonic() + browser.seconds(timeout)
        with self.lock:
            while frame not in self.samples:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise browser.BrowserError(f"timed out after {browser.seconds(timeout):.0f} s waiting for "
                                               f"the page to report frame {frame} (it reported {sorted(self.samples)})")
                self.lock.wait(left)
            return dict(self.samples)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class ChromiumEngine:
    name = "Chromium"
    page_processes = "the tab's renderer"

    def __init__(self):
        self.browser = browser.Chromium(watcher="")
        self.version = subprocess.run([browser.CHROMIUM, "--version"], capture_output=True, text=True).stdout.split()[-1]

    @staticmethod
    def is_page_process(command):
        return "--type=renderer" in command

    def cpu(self):
        return cpu_seconds(self.browser.process.pid, self.is_page_process)

    def open(self, url):
        self.browser.open(url)

    def close(self):
        self.browser.close()


ENGINES = {"chromium": ChromiumEngine}


def desktop_round(game, probe, source_dir, scratch):
    report = os.path.join(scratch, "probe.txt")
    environment = dict(os.environ, LD_PRELOAD=probe, DOVRANE_PROBE_REPORT=report,
                       DOVRANE_PROBE_MARKS=f"{FIRST},{LAST}", DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
    subprocess.run([game], cwd=source_dir, env=environment, check=True, timeout=120,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    samples = {}
    with open(report) as lines:
        for line in lines:
            fields = line.split()
            if fields[0] == "sample":
                samples[int(fields[1])] = (int(fields[2]) / 1e6, int(fields[3]) / 1e6)
    (t0, cpu0), (t1, cpu1) = samples[FIRST], samples[LAST]
    return (cpu1 - cpu0) / (LAST - FIRST), 100 * (cpu1 - cpu0) / (t1 - t0)


def page_round(engine, server, url):
    """(page processes' ms per frame, all of the browser's ms per frame, the same as % of a core)"""
    server.begin(engine.cpu)
    engine.open(url)
    samples = server.wait_for(LAST, 60 + LAST)
    engine.open("about:blank")
    (t0, page0, total0), (t1, page1, total1) = samples[FIRST], samples[LAST]
    frames = LAST - FIRST
    return ((page1 - page0) * 1000 / frames, (total1 - total0) * 1000 / frames,
            100 * (page1 - page0) / (t1 - t0), 100 * (total1 - total0) / (t1 - t0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("game")
    parser.add_argument("probe")
    parser.add_argument("source_dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--engines", default=",".join(ENGINES))
    options = parser.parse_args()
    names = options.engines.split(",")
    unknown = [name for name in names if name not in ENGINES]
    if unknown:
        parser.error(f"unknown engine {unknown[0]!r}; known: {', '.join(ENGINES)}")

    server = MarkingServer(options.site, [FIRST, LAST])
    engines = []
    desktop = []
    pages = {(name, page): [] for name in names for page in ("game", "floor")}
    try:
        engines = [ENGINES[name]() for name in names]
        with tempfile.TemporaryDirectory() as scratch:
            for _ in range(options.rounds):
                desktop.append(desktop_round(options.game, options.probe, options.source_dir, scratch))
                for name, engine in zip(names, engines):
                    pages[name, "game"].append(page_round(engine, server, server.url + "index.html"))
                    pages[name, "floor"].append(page_round(engine, server, server.url + "floor.html"))
    finally:
        for engine in engines:
            engine.close()
        server.close()

    def median(rows, i):
        return statistics.median(row[i] for row in rows)

    native = median(desktop, 0)
    print(f"CPU per frame, frames {FIRST} to {LAST} of each, at 5.5 frames/s, median of {options.rounds} rounds, "
          f"all in this run")
    print(f"desktop game (Xvfb): {native:.3f} ms/frame, {median(desktop, 1):.2f} % of a core")
    print()
    header = f"{'engine':18} {'processes':22} {'floor ms':>9} {'game ms':>9} {'game %core':>11} " \
             f"{'game/floor':>11} {'x desktop':>10}"
    print(header)
    status = 0
    for name, engine in zip(names, engines):
        game, floor = pages[name, "game"], pages[name, "floor"]
        label = f"{engine.name} {engine.version}"
        for what, i, share in ((engine.page_processes, 0, 2), ("all of the browser", 1, 3)):
            ratio = median(game, i) / median(floor, i)
            print(f"{label:18} {what:22} {median(floor, i):9.3f} {median(game, i):9.3f} {median(game, share):11.2f} "
                  f"{ratio:11.2f} {median(game, i) / native:10.1f}")
            label = ""
    if "chromium" in names:
        ratio = median(pages["chromium", "game"], 0) / median(pages["chromium", "floor"], 0)
        verdict = "met" if ratio <= 1.5 else "MISSED"
        print(f"\ntarget: the game's renderer at most 1.5 x the floor's in Chromium: {ratio:.2f} x, {verdict}")
        status = 0 if ratio <= 1.5 else 1
    return status


if __name__ == "__main__":
    sys.exit(main())
