"""The web page's pace in each browser engine: the mean time between two moves of the snake at the
starting speed of 5.5 moves a second, against the desktop's period of 182 ms and against the floor
page (bench/web_floor.cpp, the same frame clock's period with next to nothing drawn) in the same
engine, in the same run (bench/web-pace runs it).

Usage: web_pace.py SITE [--moves N] [--engines chromium,firefox,webkit]
  SITE  a folder with the game's page (index.html and its files) and the floor page (floor.html,
        floor.js, floor.wasm, floor.data) beside it

The game plays untouched from its first frame: the snake runs into the edge and starts again.
The watcher the page's tests use (tests/web/page.py) notes each frame's time and board; an
interval counts when the two-square snake moved one cell (not across a crash pause or the move
right after it, not once it has eaten and moves faster). The pace is a benchmark's figure, not a
test's: a loaded machine stretches it.
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import page  # noqa: E402  (puts tests/harness on the path)
import browsers  # noqa: E402

DESKTOP_PERIOD_MS = 182  # 1000 / 5.5, rounded up to whole milliseconds, as the desktop's frame clock has it


def game_intervals(frames):
    intervals = []
    for before, after in zip(frames, frames[1:]):
        head, next_head = page.head_of(before), page.head_of(after)
        # Not across a crash pause, nor the move after it, which comes at once; not once it has eaten.
        lengths = len(page.snake_cells(before)), len(page.snake_cells(after))
        if head is None or next_head is None or lengths != (2, 2):
            continue
        if (next_head[0] - head[0], next_head[1] - head[1]) in page.STEPS.values():
            intervals.append(after["t"] - before["t"])
    return intervals


def floor_intervals(frames):
    return [after["t"] - before["t"] for before, after in zip(frames, frames[1:])]


def measure(browser, url, count_of, moves):
    """The first `moves` intervals that count on the page at url, in ms (frames before the second
    skipped: the first comes when the page starts, not at the frame clock's pace)."""
    watched = page.GamePage(browser)
    watched.open(url)
    intervals = []

    def enough():
        nonlocal intervals
        intervals = count_of(watched.presents(1))
        return len(intervals) >= moves
    page.wait_until(enough, 60 + moves, f"{moves} moves on {url}", interval=0.5)
    watched.open("about:blank")
    return intervals[:moves]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--moves", type=int, default=100)
    options, names = browsers.parse_with_engines(parser)

    server = browsers.StaticServer(options.site, head_script=page.WATCHER)
    rows = []
    try:
        for name in names:
            browser = browsers.start(name)
            try:
                game = measure(browser, server.url + "index.html", game_intervals, options.moves)
                floor = measure(browser, server.url + "floor.html", floor_intervals, options.moves)
                rows.append((f"{name} {browser.version}", game, floor))
            finally:
                browser.close()
    finally:
        server.close()

    print(f"Time between moves at 5.5 moves a second, {options.moves} moves of each page, all in this run; "
          f"the desktop's period is {DESKTOP_PERIOD_MS} ms")
    print(f"{'engine':24} {'game mean':>10} {'median':>8} {'floor mean':>11} {'game/floor':>11} "
          f"{'game - 182':>11}")
    missed = []
    for label, game, floor in rows:
        mean, floor_mean = statistics.fmean(game), statistics.fmean(floor)
        print(f"{label:24} {mean:10.2f} {statistics.median(game):8.2f} {floor_mean:11.2f} {mean / floor_mean:11.3f} "
              f"{mean - DESKTOP_PERIOD_MS:+11.2f}")
        if abs(mean - DESKTOP_PERIOD_MS) >= 1:
            missed.append(label)
    print(f"\ntarget: the game's mean interval within 1 ms of {DESKTOP_PERIOD_MS} ms in every engine: "
          f"{'MISSED in ' + ', '.join(missed) if missed else 'met'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
