"""CPU per frame of the web page in headless Chromium against the desktop game under Xvfb,
measured in the same run, round by round in turn (bench/web-cpu runs it).

Usage: web_cpu.py SITE GAME PROBE SOURCE_DIR [ROUNDS]
  SITE        the page's folder (packaging/build-web's dovrane-web)
  GAME PROBE  the desktop game and bench's present probe, preloaded into it to count frames
  SOURCE_DIR  where the desktop game finds its font (its working directory)
Both play untouched from their first frame: the snake runs straight into the edge and starts
again, so the measured frames include crash pauses for both alike. Frames FIRST to LAST count.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import browsers  # noqa: E402

FIRST, LAST = 10, 70

# Counts presented frames and nothing more, so the count costs the tab next to nothing.
COUNTER = r"""
(() => {
  const watch = { count: 0 };
  window.__dovrane = watch;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    watch.count += 1;
  };
})();
"""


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


def web_round(chromium, url):
    count = lambda: chromium.evaluate("window.__dovrane ? window.__dovrane.count : 0")  # noqa: E731
    chromium.open(url)
    browsers.wait_until(lambda: count() >= FIRST, 60, f"frame {FIRST}", interval=0.002)
    start, (renderer0, total0) = time.monotonic(), chromium.cpu_seconds()
    browsers.wait_until(lambda: count() >= LAST, 120, f"frame {LAST}", interval=0.05)
    seconds, (renderer1, total1) = time.monotonic() - start, chromium.cpu_seconds()
    frames = count() - FIRST
    chromium.open("about:blank")
    return ((renderer1 - renderer0) * 1000 / frames, (total1 - total0) * 1000 / frames,
            100 * (renderer1 - renderer0) / seconds, 100 * (total1 - total0) / seconds)


def main():
    site, game, probe, source_dir = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    server = browsers.StaticServer(site, head_script=COUNTER)
    chromium = browsers.start("chromium")
    desktop, web = [], []
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for _ in range(rounds):
                desktop.append(desktop_round(game, probe, source_dir, scratch))
                web.append(web_round(chromium, server.url + "index.html"))
    finally:
        chromium.close()
        server.close()
    median = lambda rows, i: statistics.median(row[i] for row in rows)  # noqa: E731
    native = median(desktop, 0)
    rows = [
        ("desktop game (Xvfb)", native, median(desktop, 1)),
        ("web page: the tab's renderer", median(web, 0), median(web, 2)),
        ("web page: all of Chromium", median(web, 1), median(web, 3)),
    ]
    print(f"CPU per frame, frames {FIRST} to {LAST}, median of {rounds} rounds each, at 5.5 moves/s")
    print(f"{'':32} {'ms/frame':>9} {'% of a core':>12} {'x desktop':>10}")
    for name, per_frame, share in rows:
        print(f"{name:32} {per_frame:9.3f} {share:12.2f} {per_frame / native:10.1f}")


if __name__ == "__main__":
    main()
