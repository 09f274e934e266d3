"""CPU per frame of the web page in each browser engine, against a floor page in the same engine
and against the desktop game under Xvfb, all measured in the same run, round by round in turn
(bench/web-cpu runs it). The browsers come from the shared drivers in tests/harness/browsers.

Usage: web_cpu.py SITE GAME PROBE SOURCE_DIR [--rounds N] [--engines chromium,firefox,webkit]
  SITE        a folder with the game's page (index.html and its files) and the floor page
              (floor.html, floor.js, floor.wasm: bench/web_floor.cpp) beside it
  GAME PROBE  the desktop game and bench's present probe, preloaded into it to count frames
  SOURCE_DIR  where the desktop game finds its font (its working directory)

The pages report their own frames: the site's server puts COUNTER first into each page, which
counts the 800 x 600 frames put on the canvas and, at frames FIRST and LAST, sends one request
to a listener here. The listener reads the CPU clocks of the browser's processes as each request
comes in. Nothing looks into the page while it runs.

Both games play untouched from their first frame: the snake runs straight into the edge and
starts again, so the measured frames include crash pauses for the page and the desktop alike.
The floor page keeps the game's first pace without pauses, and does the game's font work on each
frame. The target is judged in every engine measured.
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import browsers  # noqa: E402

# At 5.5 frames a second frame 40 comes some 7 s after the page starts, when the engines have long
# compiled the .wasm whole (see ENGINE_SETTINGS). Frames counted from 10 (as this benchmark once
# did) still carried that compilation.
FIRST, LAST = 40, 100

# The game's page against the floor page, which does the game's font work too: the rest of the
# game's frame (SDL, its events, the fill, the squares) may cost at most a tenth on top.
TARGET = 1.1

# Runs in the page before its own scripts: counts the 800 x 600 frames it puts on the canvas and
# tells the benchmark when frames FIRST and LAST are there, with one small request each.
COUNTER = r"""
(() => {
  const marks = [%(marks)s];
  let presented = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (image.width === 800 && image.height === 600) {
      presented += 1;
      if (marks.includes(presented)) {
        fetch("%(url)s?frame=" + presented, { mode: "no-cors", cache: "no-store" });
      }
    }
  };
})();
"""

# V8 compiles a function of the .wasm for speed only once it has run hot for a while, function
# by function: at this page's pace the last of that comes some 25 s in, and each shows as 80 ms
# of CPU spread over a frame or two. Told to compile every function for speed at once, in the
# background from the start, it is done within the first second or two; the code that runs
# after that is the same. Firefox compiles the whole module for speed at the start anyway.
# WebKit's JavaScriptCore, like V8, tiers up function by function; its settings come from the
# environment and reach the page's process through the browser. Under Xvfb WebKit composites
# through software OpenGL, some 30 ms of CPU a frame that a real display's GPU would do; without
# compositing it draws the same pixels in software directly.
CHROMIUM_FLAGS = ["--js-flags=--no-wasm-dynamic-tiering"]
WEBKIT_ENVIRONMENT = {"JSC_useWasmLLInt": "false", "JSC_useBBQJIT": "false", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}


def process_cpu_seconds(pid):
    """CPU used so far by all of the process's threads, ended ones too, to the nanosecond: read
    from its CPU-time clock (the tick counts in /proc/PID/stat are 10 ms coarse, some frames'
    worth). Linux lets any process read another's clock; its id is made as the kernel makes it."""
    return time.clock_gettime(((~pid) << 3) | 2)


def cpu_by_process(browser):
    """{pid: (CPU seconds so far, whether it is one of the engine's page processes)} for the
    browser's process tree as it is now."""
    found = {}
    for pid in browser.processes():
        try:
            with open(f"/proc/{pid}/cmdline") as line:
                command = line.read().replace("\0", " ")
            found[pid] = (process_cpu_seconds(pid), browser.page_process_marker in command)
        except OSError:
            continue  # it has just ended
    return found


def cpu_between(before, after):
    """CPU used between two cpu_by_process readings: (page processes, all). A process gone by the
    second counts for nothing; one new in it counts whole, for it began after the first."""
    page = total = 0.0
    for pid, (used, is_page) in after.items():
        spent = used - before[pid][0] if pid in before else used
        total += spent
        if is_page:
            page += spent
    return page, total


class MarkListener:
    """Answers the pages' reports on 127.0.0.1 and a port the system picks, and notes the time and
    the browser's CPU as each report comes in."""

    def __init__(self):
        self.lock = threading.Condition()
        self.browser = None
        self.samples = {}
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if "?frame=" in self.path:
                    listener.note(int(self.path.split("?frame=", 1)[1]))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/frame"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def note(self, frame):
        now, browser = time.monotonic(), self.browser
        cpu = cpu_by_process(browser) if browser is not None else {}
        with self.lock:
            self.samples[frame] = (now, cpu)
            self.lock.notify_all()

    def begin(self, browser):
        with self.lock:
            self.samples, self.browser = {}, browser

    def wait_for(self, frame, timeout):
        deadline = time.monotonic() + browsers.seconds(timeout)
        with self.lock:
            while frame not in self.samples:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise browsers.BrowserError(
                        f"timed out after {browsers.seconds(timeout):.0f} s waiting for the page to report "
                        f"frame {frame} (it reported {sorted(self.samples) or 'none'})")
                self.lock.wait(left)
            return dict(self.samples)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_engine(name, scratch):
    """A started browser of the engine, set to compile the .wasm whole at the start."""
    if name == "chromium":
        from browsers import chromium as driver
        wrapper = os.path.join(scratch, "chromium")
        with open(wrapper, "w") as script:
            script.write(f"#!/bin/sh\nexec {driver.CHROMIUM} {' '.join(CHROMIUM_FLAGS)} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        driver.CHROMIUM = wrapper  # the program the driver starts
        return browsers.start(name)
    if name == "webkit":
        saved = dict(os.environ)
        os.environ.update(WEBKIT_ENVIRONMENT)
        try:
            return browsers.start(name)
        finally:
            os.environ.clear()
            os.environ.update(saved)
    return browsers.start(name)


# What the engines call the processes that run the page itself.
PAGE_PROCESSES = {"chromium": "the tab's renderer", "firefox": "the content process", "webkit": "the web process"}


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


def page_round(browser, listener, url):
    """(page processes' ms per frame, all of the browser's ms per frame, the same as % of a core)"""
    listener.begin(browser)
    browser.open(url)
    samples = listener.wait_for(LAST, 60 + LAST)
    browser.open("about:blank")
    (t0, cpu0), (t1, cpu1) = samples[FIRST], samples[LAST]
    page, total = cpu_between(cpu0, cpu1)
    frames = LAST - FIRST
    return page * 1000 / frames, total * 1000 / frames, 100 * page / (t1 - t0), 100 * total / (t1 - t0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("game")
    parser.add_argument("probe")
    parser.add_argument("source_dir")
    parser.add_argument("--rounds", type=int, default=3)
    options, names = browsers.parse_with_engines(parser)

    listener = MarkListener()
    counter = COUNTER % {"marks": f"{FIRST}, {LAST}", "url": listener.url}
    server = browsers.StaticServer(options.site, head_script=counter)
    engines, desktop = [], []
    pages = {(name, page): [] for name in names for page in ("game", "floor")}
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for name in names:
                engines.append(start_engine(name, scratch))
            for _ in range(options.rounds):
                desktop.append(desktop_round(options.game, options.probe, options.source_dir, scratch))
                for name, browser in zip(names, engines):
                    pages[name, "game"].append(page_round(browser, listener, server.url + "index.html"))
                    pages[name, "floor"].append(page_round(browser, listener, server.url + "floor.html"))
    finally:
        for browser in engines:
            browser.close()
        server.close()
        listener.close()

    def median(rows, i):
        return statistics.median(row[i] for row in rows)

    native = median(desktop, 0)
    print(f"CPU per frame at 5.5 frames/s, frames {FIRST} to {LAST} of each page, median of {options.rounds} "
          f"rounds, all in this run")
    print(f"desktop game (Xvfb): {native:.3f} ms per frame, {median(desktop, 1):.2f} % of a core")
    print()
    print(f"{'engine':24} {'processes':20} {'floor ms':>9} {'game ms':>9} {'game %':>7} {'game/floor':>11} "
          f"{'x desktop':>10}")
    for name, browser in zip(names, engines):
        game, floor = pages[name, "game"], pages[name, "floor"]
        label = f"{name} {browser.version}"
        for what, i, share in ((PAGE_PROCESSES[name], 0, 2), ("all of the browser", 1, 3)):
            print(f"{label:24} {what:20} {median(floor, i):9.3f} {median(game, i):9.3f} {median(game, share):7.2f} "
                  f"{median(game, i) / median(floor, i):11.2f} {median(game, i) / native:10.1f}")
            label = ""
    # Target: in every engine measured, the game's page processes at most TARGET x the floor's.
    missed = []
    print()
    for name in names:
        ratio = median(pages[name, "game"], 0) / median(pages[name, "floor"], 0)
        verdict = "met" if ratio <= TARGET else "MISSED"
        if ratio > TARGET:
            missed.append(name)
        print(f"target in {name}: {PAGE_PROCESSES[name]}, the game's CPU per frame at most {TARGET} x the floor's: "
              f"{ratio:.2f} x, {verdict}")
    return 1 if missed else 0

if __name__ == "__main__":
    sys.exit(main())
