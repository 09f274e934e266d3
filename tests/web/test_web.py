"""The web page as a player meets it: served from 127.0.0.1, played in each browser engine's browser
with real arrow-key presses, and read back from the canvas pixel by pixel and from screenshots.

Settings, from the environment:
  DOVRANE_WEB_SITE           the folder to serve: the page (index.html, dovrane.js, .wasm, .data)
                             and, beside it, the same page without its font
                             (dovrane-without-font.html, .js, .wasm)
  DOVRANE_DESKTOP_REFERENCE  tests/web/desktop_reference of the desktop build
  DOVRANE_WEB_ENGINES        the engines to play it in (chromium firefox webkit unless given)
"""

import math
import os
import pathlib
import re
import shutil
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page  # noqa: E402  (puts tests/ and tests/harness/ on the path)
from oracle import CENTRE  # noqa: E402
from page import (COLUMNS, ROWS, CELL, WIDTH, HEIGHT, STEPS, WATCHER, cells_of, head_of,  # noqa: E402
                  heading_of, opposite, snake_cells, wait_until, away_from_the_edge, canvas_picture, colours,
                  differing_count, white_box)
import browsers  # noqa: E402
import oracle  # noqa: E402

# The desktop's period at 5.5 moves a second: 1000 / 5.5 ms, rounded up to whole milliseconds.
DESKTOP_PERIOD_MS = 182


class WebPage(page.PageTests):
    """The page's tests, run once for each engine (the classes at the end)."""

    def status_line_differences(self, text, canvas=None):
        """Against the canvas as it is now, or as it was when read into `canvas` (a whole frame, or
        the status line's strip of one, which is compared as the top of a frame)."""
        canvas = self.page.canvas_pixels() if canvas is None else canvas
        reference = page.desktop_status_line(text, self.scratch)
        canvas = canvas + reference[len(canvas):]
        return page.differing_pixels(canvas, reference, page.solid_cells(canvas, oracle.is_piece_colour))

    def assertStatusLine(self, text, canvas=None):
        # Of the line's 1700 or so inked pixels, one comes out one level lighter in the browser
        # ('Length: 2', at (84, 19)): FreeType's arithmetic on a 32-bit machine rounds one glyph
        # pixel's coverage otherwise (Debian's own 32-bit ARM build of FreeType and SDL2_ttf
        # renders the line exactly as the browser does). Everything else is the desktop's exactly.
        count, largest = self.status_line_differences(text, canvas)
        self.assertLessEqual(count, 3, f"pixels that differ from the desktop's {text!r}")
        self.assertLessEqual(largest, 1, f"the largest difference from the desktop's {text!r}")

    def test_title_canvas_and_first_frame(self):
        first = self.open_game()
        self.assertEqual(self.page.evaluate("document.title"), oracle.TITLE)
        canvas = self.page.evaluate("""(() => {
            const c = document.getElementById("canvas"), box = c.getBoundingClientRect();
            return [c.width, c.height, box.width, box.height, window.devicePixelRatio];
        })()""")
        # In a 1024 x 768 window the board is as large as fits between a margin of 12 pixels and the
        # 40 pixels of the line under it: 714 high.
        self.assertEqual(canvas, [800, 600, 952, 714, 1], "canvas size, its size on the page, pixel ratio")
        # The first turn has moved the fresh snake one cell on from the centre, where its second
        # square now is (unless the food lies there).
        head = head_of(first)
        self.assertIn((head[0] - CENTRE[0], head[1] - CENTRE[1]), STEPS.values(), f"head at {head}")
        self.assertIn(first["cells"][CENTRE[1] * COLUMNS + CENTRE[0]], "sf", "the centre cell")
        self.assertLessEqual(len(snake_cells(first)), 2)
        self.assertEqual(len(cells_of(first, "f")), 1, "one food")
        print(f"\n  first frame {first['t']:.0f} ms after the page's navigation started", file=sys.stderr)
        # The first frame reaches the screen.
        wait_until(lambda: any(p["frame"] >= 0 for p in self.page.paints()), 30, "a paint of the first frame")

    def test_status_line_equals_the_desktop_rendering(self):
        self.open_game()
        canvas = self.page.canvas_pixels()
        self.assertStatusLine(oracle.STATUS_LINES[2], canvas)
        # The comparison tells lines apart: the same canvas (one read later could show a snake that
        # has eaten meanwhile) against another line.
        count, largest = self.status_line_differences(oracle.STATUS_LINES[3], canvas)
        self.assertGreater(count, 100)
        self.assertGreater(largest, 100)

    def test_pace_at_five_and_a_half_moves_a_second(self):
        # What a loaded machine cannot change: each move is one cell, the frames come in order, and the
        # frame clock never starts a turn sooner than its period after the one before. A turn's frame
        # comes after its start by the turn's own work, which a busy machine stretches, so one
        # interval between frames can be short; but frame j comes after the start of turn j, which
        # comes (j - i - 1) periods after the start of turn i + 1, which comes after frame i. So frames
        # i and j of one stretch of play are more than (j - i - 1) periods apart, however loaded the
        # machine. The exact pace is a benchmark's figure (bench/web-pace).
        self.open_game()
        start = self.page.present_count()
        deadline = time.monotonic() + browsers.seconds(60)
        seen = start
        stretches = []
        while sum(len(stretch) - 1 for stretch in stretches) < 30 and time.monotonic() < deadline:
            # Looking rarely leaves the tab's timers alone; a turn near the edge still comes in time.
            self.page.wait_for_present(seen + 1, interval=0.03)
            present = self.page.newest_present()
            seen = self.page.present_count()
            self.keep_off_the_edge(present)
            stretches = self.stretches_of_play(self.page.presents(start))
        intervals = [after - before for stretch in stretches for before, after in zip(stretch, stretch[1:])]
        self.assertGreaterEqual(len(intervals), 30, "intervals of play in a minute")
        # SDL's ticks are whole milliseconds and a browser's timer may end a millisecond early: the
        # clock's period may look up to 2 ms short, and each frame's time is rounded once more.
        period = DESKTOP_PERIOD_MS - 2
        closest = None
        for stretch in stretches:
            for i, before in enumerate(stretch):
                for j in range(i + 2, len(stretch)):
                    margin = stretch[j] - before - (j - i - 1) * period
                    if closest is None or margin < closest[0]:
                        closest = (margin, j - i, stretch[j] - before)
        print(f"\n  mean interval {sum(intervals) / len(intervals):.2f} ms over {len(intervals)} moves, the shortest "
              f"{min(intervals):.1f} ms; desktop period {DESKTOP_PERIOD_MS} ms", file=sys.stderr)
        self.assertIsNotNone(closest, "a stretch of play of three frames or more")
        margin, moves, span = closest
        self.assertGreater(margin, -2, f"frames {moves} moves apart came {span:.1f} ms apart, less than "
                                       f"{moves - 1} periods of {period} ms")

    def stretches_of_play(self, frames):
        """The times (ms) of the frames in each stretch of play: frames in a row in which the two-square
        snake moved one cell each turn. Checks that the frames come in order and that each move of the
        head is one cell, or a crash's reset."""
        stretches = [[]]
        for before, after in zip(frames, frames[1:]):
            gap = after["t"] - before["t"]
            self.assertGreater(gap, 0, "frames in order")
            head, next_head = head_of(before), head_of(after)
            step = None if head is None or next_head is None else (next_head[0] - head[0], next_head[1] - head[1])
            if step is not None:
                reset = next_head == CENTRE and len(snake_cells(after)) == 1
                self.assertTrue(step in STEPS.values() or reset, f"the head went from {head} to {next_head}")
            # A crash pause is no interval of play, nor is the move after it, which comes at once; a
            # snake that has eaten moves faster.
            if step in STEPS.values() and len(snake_cells(before)) == len(snake_cells(after)) == 2:
                if not stretches[-1]:
                    stretches[-1].append(before["t"])
                stretches[-1].append(after["t"])
            elif stretches[-1]:
                stretches.append([])
        return [stretch for stretch in stretches if len(stretch) > 1]

    def keep_off_the_edge(self, present):
        """Turns a snake whose next moves would leave the board, or eat (which would speed it up),
        towards the side with more room."""
        head, heading = head_of(present), heading_of(present)
        if head is None or heading is None:
            return
        dx, dy = STEPS[heading]
        ahead = [(head[0] + n * dx, head[1] + n * dy) for n in (1, 2)]
        if 0 <= ahead[1][0] < COLUMNS and 0 <= ahead[1][1] < ROWS and not set(ahead) & set(cells_of(present, "f")):
            return
        self.page.press(away_from_the_edge(head, heading))

    def test_steering_and_the_reversal_rule(self):
        self.open_game()
        frame, _ = self.moving_frame()
        heading = heading_of(frame)
        # The way back is refused: the snake goes on as it was going, in the turn that reads the
        # press and in the one after.
        read_at, = self.pressed(opposite(heading))
        for number in (read_at + 1, read_at + 2):
            self.assertEqual(heading_of(self.page.wait_for_present(number)), heading,
                             "a press of the opposite arrow is ignored")
        # A perpendicular press turns it at the next move.
        self.assertTurns("a perpendicular press")
        # Two presses in one turn, each judged against the direction the one before it left: a
        # quarter turn and then the way back reverse the two-square snake onto its neck.
        for _ in range(5):
            frame, _ = self.moving_frame()
            quarter = away_from_the_edge(head_of(frame), heading_of(frame))
            first, second = self.pressed(quarter, opposite(heading_of(frame)))
            if first != second:
                continue  # a turn ran between the two keys, sent in one go: seldom, but then again
            before = self.page.wait_for_present(first)
            head, heading = head_of(before), heading_of(before)
            dx, dy = STEPS[heading]
            reversed_frame = self.page.wait_for_present(first + 1)
            self.assertEqual(head_of(reversed_frame), (head[0] - dx, head[1] - dy),
                             "the head steps back onto its neck's cell")
            self.assertEqual(heading_of(reversed_frame), opposite(heading))
            break
        else:
            self.fail("could not press two arrows within one turn")

    def test_eating_shows_the_new_length_and_speed(self):
        self.open_game()
        lines = {length: oracle.STATUS_LINES[length] for length in (3, 4)}
        checked = set()
        length = 2
        deadline = time.monotonic() + browsers.seconds(90)
        while checked != set(lines) and time.monotonic() < deadline:
            # A crash on the way (a press that came too late on a busy machine) starts again at 2.
            eaten = self.steer_to_the_food()
            length = length + 1 if eaten is not None else 2
            if length in lines:
                # The line as the frame that shows the food eaten has it: on a busy machine the
                # canvas may have moved on (to a crash, even) before it could be read.
                strip = self.page.status_strip(eaten)
                self.assertIsNotNone(strip, f"the status line of frame {eaten}")
                self.assertStatusLine(lines[length], strip)
                checked.add(length)
        self.assertEqual(checked, set(lines), "lengths whose status line was read after eating")

    def steer_to_the_food(self):
        """Steers the snake head-first onto the food. Returns the number of the first frame that
        shows it eaten (the head on the cell the food held in the frame before), or None when the
        snake crashed first (a frame shows the fresh snake alone on the centre cell). Every frame is read, however many a
        busy machine lets pass between two looks, and no stall is taken for a crash."""
        seen = self.page.present_count()
        previous = self.page.newest_present()
        deadline = time.monotonic() + browsers.seconds(40)
        while time.monotonic() < deadline:
            self.page.wait_for_present(seen + 1)
            frames = self.page.presents(seen)
            for number, present in enumerate(frames, start=seen):
                foods = cells_of(previous, "f")
                if len(foods) == 1 and head_of(present) == foods[0]:
                    return number
                if head_of(present) == CENTRE and len(snake_cells(present)) == 1:
                    return None
                previous = present
            seen += len(frames)
            present = frames[-1]
            head, heading = head_of(present), heading_of(present)
            foods = cells_of(present, "f")
            if len(foods) != 1 or head is None:
                continue
            food = foods[0]
            if heading is None:
                continue
            wanted = []
            if food[0] != head[0]:
                wanted.append("Right" if food[0] > head[0] else "Left")
            if food[1] != head[1]:
                wanted.append("Down" if food[1] > head[1] else "Up")
            if heading in wanted:
                continue
            choices = [w for w in wanted if w != opposite(heading)]
            if not choices:  # the food lies straight behind: step aside first
                choices = [away_from_the_edge(head, heading)]
            self.page.press(choices[0])
        self.fail("the snake did not reach the food")

    def test_a_crash_freezes_the_frame_then_paints_the_reset(self):
        self.open_game()
        # Two crashes: a reset frame can reach the screen by luck now and then, never twice running.
        for crash in range(2):
            _, count = self.moving_frame()
            if crash == 0:
                self.note_the_heads_cell()
            frozen_index = self.crash(count)
            frozen, reset = self.page.presents(frozen_index)[:2]
            self.assertGreaterEqual(reset["t"] - frozen["t"], 1000, "the crash pause lasts a second")
            self.assertEqual(cells_of(reset, "h"), [CENTRE], "the reset frame: a fresh snake on the centre cell")
            self.assertEqual(len(snake_cells(reset)), 1)
            if crash == 0:
                # During the pause the canvas holds the last frame before the crash.
                notes = self.page.evaluate("clearInterval(window.__dovrane.noting), window.__dovrane.heads")
                during = [note["head"] for note in notes if note["frame"] == frozen_index]
                self.assertTrue(during, "no look at the canvas during the pause")
                self.assertEqual(set(during), {",".join(map(str, oracle.HEAD_GREEN + (255,)))},
                                 "the head's cell on the canvas during the pause")
            # Both frames reached the screen: the frozen one through the pause (painted again once
            # the pause is well under way, as a tab that sleeps through the pause paints it; a pause
            # that held the tab up would paint nothing until its end, and a loaded browser skips a
            # paint or two, not three quarters of a second of them), the reset one too.
            wait_until(lambda: self.page.present_count() > frozen_index + 2, 30, "the move after the reset")
            paints = self.page.paints()
            under_way = frozen["t"] + (reset["t"] - frozen["t"]) / 4
            self.assertTrue(any(p["frame"] == frozen_index and under_way <= p["t"] < reset["t"] for p in paints),
                            "the frozen frame painted while the pause went on")
            self.assertTrue(any(p["frame"] == frozen_index + 1 for p in paints), "the reset frame is painted")

    def note_the_heads_cell(self):
        """Has the page note, every 50 ms until told to stop, the frame it shows and the head's cell of
        that frame as the canvas has it (its RGBA bytes, if all its pixels agree), in __dovrane.heads.
        (Only the head's cell is read: reading the whole canvas back keeps the browser busy.)"""
        self.page.evaluate(f"""(() => {{
            const watch = window.__dovrane;
            watch.heads = [];
            watch.noting = setInterval(() => {{
                const frame = watch.presents.length - 1, at = frame < 0 ? -1 : watch.presents[frame].cells.indexOf("h");
                if (at < 0) return;
                const d = document.getElementById("canvas").getContext("2d").getImageData(
                    (at % {COLUMNS}) * {CELL}, Math.floor(at / {COLUMNS}) * {CELL}, {CELL}, {CELL}).data;
                const first = Array.from(d.slice(0, 4)).join();
                let same = true;
                for (let i = 4; i < d.length; i += 4) same = same && Array.from(d.slice(i, i + 4)).join() === first;
                watch.heads.push({{ frame, head: same ? first : "mixed" }});
            }}, 50);
            return 0;
        }})()""")

    def crash(self, count):
        """Leaves the snake, going straight since frame `count`, to run into the edge; returns the
        number of the frame it froze on: the one whose head is on the edge, heading off the board."""
        def frozen():
            for number, present in enumerate(self.page.presents(count - 1), start=count - 1):
                head, heading = head_of(present), heading_of(present)
                if head is not None and heading is not None:
                    dx, dy = STEPS[heading]
                    if not (0 <= head[0] + dx < COLUMNS and 0 <= head[1] + dy < ROWS):
                        return (number,)
            return None
        frozen_index, = wait_until(frozen, 30, "a frame with the head on the edge, heading off the board",
                                   interval=0.05)
        self.page.wait_for_present(frozen_index + 2, timeout=30)
        return frozen_index

    def test_arrow_keys_do_not_scroll_the_page(self):
        self.page.set_viewport(500, 300)
        try:
            self.open_game()
            # The page fits any window, so nothing scrolls of itself; the page is made taller and
            # wider than the window here, as a host's own page around the game could be.
            self.assertEqual(self.page.evaluate("""[document.documentElement.scrollWidth - innerWidth,
                document.documentElement.scrollHeight - innerHeight]"""), [0, 0],
                "the page as it comes: nothing to scroll")
            self.page.evaluate("""(() => {
                const tall = document.createElement("div");
                tall.style.cssText = "position: absolute; left: 0; top: 0; width: 3000px; height: 3000px";
                document.body.appendChild(tall);
                return 0;
            })()""")
            self.assertEqual(self.page.evaluate("window.scrollTo(30, 40), [scrollX, scrollY]"), [30, 40])
            self.page.evaluate("window.scrollTo(0, 0)")
            _, count = self.moving_frame()
            for arrow in ("Down", "Right", "Up", "Left", "Down", "Right"):
                self.page.press(arrow)
                time.sleep(0.05)
            self.page.wait_for_present(count + 2)
            self.assertEqual(self.page.evaluate("[scrollX, scrollY]"), [0, 0])
        finally:
            self.page.set_viewport(*self.WINDOW)

    # --- the page around the board

    def line(self):
        return self.page.evaluate("""(() => {
            const line = document.getElementById("line"), box = line.getBoundingClientRect();
            return { text: line.textContent, shown: getComputedStyle(line).display !== "none",
                     top: box.top, bottom: box.bottom };
        })()""")

    def board_and_canvas(self):
        """A screenshot, with the canvas read just before and just after it, and the CRC-32s of every
        frame the canvas held from the first read to the second (one of them is the one shown)."""
        before = self.page.canvas_pixels()
        first = self.page.evaluate("window.__dovrane.hashFrames(true)")
        shot = self.page.screenshot()
        last = self.page.evaluate("window.__dovrane.hashFrames(false)")
        after = self.page.canvas_pixels()
        hashes = self.page.evaluate("window.__dovrane.hashes")
        held = {hashes[str(frame)] for frame in range(first - 1, last) if str(frame) in hashes}
        return shot, before, after, held

    def test_the_board_is_shown_whole_as_large_as_fits(self):
        # (window, where the board shows: left, top, width, height), in pixels. The board is 4:3 and
        # fills the window across or down, but for a margin of 12 pixels and the 40 pixels kept under
        # it for the line; where a whole scale is within a few percent of the largest, it takes that.
        cases = [((640, 480), (36, 13, 568, 426)),
                 ((840, 660), (20, 16, 800, 600)),
                 ((1280, 900), (76, 13, 1128, 846)),
                 ((1920, 1080), (276, 13, 1368, 1026))]
        try:
            for (width, height), board in cases:
                with self.subTest(window=(width, height)):
                    self.page.set_viewport(width, height)
                    self.open_game()
                    shot, before, after, held = self.board_and_canvas()
                    left, top, across, down = board
                    shown = shot.crop((left, top, left + across, top + down)).tobytes()
                    self.assertEqual(shot.size, (width, height))
                    self.assertEqual(white_box(shot), board, "the board's white, and no white round it")
                    ring = [(x, y) for x in range(left - 1, left + across + 1) for y in (top - 1, top + down)] + \
                           [(x, y) for y in range(top, top + down) for x in (left - 1, left + across)]
                    ring = {shot.getpixel(p) for p in ring if 0 <= p[0] < width and 0 <= p[1] < height}
                    self.assertEqual(ring, {oracle.BARS}, "the colour right round the board")
                    inside = colours(shot, (left, top, left + across, top + down))
                    frame = colours(canvas_picture(before)) | colours(canvas_picture(after))
                    self.assertEqual(inside - frame, set(), "colours on the board that the frame does not have")
                    if (across, down) == (WIDTH, HEIGHT):
                        self.assertIn(zlib.crc32(shown), held,
                                      "the board at its own size is not the frame itself, nor one presented meanwhile")
                    line = self.line()
                    self.assertEqual(line["text"], oracle.KEYS_LINE)
                    self.assertEqual((line["top"], line["bottom"]), (top + down, top + down + 40),
                                     "the line under the board")
                    self.assertLessEqual(line["bottom"], height)
                    self.assertInked(shot, (0, top + down, width, min(height, top + down + 40)), "the line")
        finally:
            self.page.set_viewport(*self.WINDOW)

    def test_at_twice_the_device_pixels_the_board_keeps_its_colours(self):
        # (window, where the board shows in device pixels). At 840 x 660 the scale is exactly 2: every
        # canvas pixel a square of 2 x 2 device pixels.
        cases = [((1024, 768), (70, 24, 1908, 1431)), ((840, 660), (40, 32, 1600, 1200))]
        try:
            for (width, height), board in cases:
                with self.subTest(window=(width, height)):
                    try:
                        self.page.set_viewport(width, height, scale=2)
                    except browsers.Unsupported as reason:
                        self.skipTest(f"{self.engine}: {reason}")
                    self.open_game()
                    self.moving_frame()
                    shot, before, after, _ = self.board_and_canvas()
                    self.assertEqual(shot.size, (2 * width, 2 * height))
                    self.assertEqual(white_box(shot), board)
                    left, top, across, down = board
                    frames = [canvas_picture(before), canvas_picture(after)]
                    # Round every square of food or snake, and round the status line: the colours
                    # shown are among those the frame has there, before or after the screenshot.
                    status_line = {(col, row) for col in range(COLUMNS) for row in (0, 1)}
                    cells = page.piece_cells(before) | page.piece_cells(after) | status_line
                    for col, row in sorted(cells):
                        x0, y0 = max(0, col * CELL - 3), max(0, row * CELL - 3)
                        x1, y1 = min(WIDTH, col * CELL + CELL + 3), min(HEIGHT, row * CELL + CELL + 3)
                        shown = colours(shot, (left + x0 * across // WIDTH, top + y0 * down // HEIGHT,
                                               left + x1 * across // WIDTH, top + y1 * down // HEIGHT))
                        wider = (max(0, x0 - 1), max(0, y0 - 1), min(WIDTH, x1 + 1), min(HEIGHT, y1 + 1))
                        allowed = colours(frames[0], wider) | colours(frames[1], wider)
                        self.assertEqual(shown - allowed, set(), f"colours round cell {(col, row)} not in the frame")
                    if across == 2 * WIDTH:
                        # Each canvas pixel a square of 2 x 2 device pixels of one colour, from the board's
                        # corner on (the frame moves on while the screenshot is taken, so its colours are
                        # checked above, not these squares against one frame).
                        shown = shot.crop((left, top, left + across, top + down))
                        squares = shown.resize((WIDTH, HEIGHT), 0).resize((across, down), 0)  # 0: nearest
                        uneven = differing_count(shown.tobytes(), squares.tobytes())
                        self.assertEqual(uneven, 0, "device pixels unlike the rest of their 2 x 2 square")
        finally:
            self.page.set_viewport(*self.WINDOW)

    def test_the_loading_line_while_the_files_arrive(self):
        data, code = (os.path.getsize(os.path.join(self.site, name)) for name in ("dovrane.data", "dovrane.wasm"))
        # The code held back whole: its size is not known yet, so the line gives no figures, though
        # all of the font's data has arrived.
        self.server.hold("dovrane.wasm", "dovrane.data")
        try:
            self.page.open(self.server.url + "index.html")
            wait_until(lambda: self.server.requested("dovrane.wasm") and self.server.requested("dovrane.data"), 30,
                       "the page to ask for dovrane.wasm and dovrane.data")
            line = self.line()
            self.assertEqual((line["text"], line["shown"]), (oracle.LOADING_LINE, True))
            shot = self.page.screenshot()
            self.assertIsNone(white_box(shot), "no board before the game has started")
            self.assertInked(shot, (0, int(line["top"]), shot.size[0], int(line["bottom"])), "the loading line")
            self.server.release("dovrane.data")
            seen = self.lines_until(lambda: self.page.evaluate(
                "performance.getEntriesByType('resource').some(e => /dovrane\\.data$/.test(e.name))"), "the data to arrive")
            seen |= self.lines_until(lambda: False, "", timeout=0.5)  # and a while after
            self.assertEqual(seen, {oracle.LOADING_LINE}, "lines while the code has not begun to arrive")
            self.assertEqual(self.page.present_count(), 0)
        finally:
            self.server.release()
        self.page.wait_for_present(1, timeout=30)
        self.assertEqual(self.line()["text"], oracle.KEYS_LINE)

        # Half the code sent, the rest held back: once the data has arrived, the line counts both
        # files, received first, and never all of them. What an engine hands the page of an answer
        # still coming is up to it (WebKitGTK 2.54 keeps back some of the last part sent), so the
        # line must count some of the code, and never more than was sent.
        sent = code // 2
        def mb(size):  # MB of 1048576 bytes, rounded down
            return math.floor(size * 10 / 1048576) / 10

        arrived, data_alone = mb(data + sent), mb(data)
        total = f"{math.floor((data + code) * 10 / 1048576 + 0.5) / 10:.1f}"
        line_pattern = re.escape(oracle.LOADING_LINE) + r" (\d+\.\d) of (\d+\.\d) MB"
        self.assertGreater(arrived, data_alone, "half the code shows in the figure")

        def counts_some_code():
            figures = re.fullmatch(line_pattern, self.line()["text"])
            return figures is not None and float(figures[1]) > data_alone

        self.server.hold("dovrane.wasm", after=sent)
        self.server.hold("dovrane.data")
        try:
            self.page.open(self.server.url + "index.html")
            wait_until(lambda: self.server.requested("dovrane.data"), 30, "the page to ask for dovrane.data")
            self.server.release("dovrane.data")
            seen = self.lines_until(counts_some_code, f"a line counting more than the data's {data_alone} MB")
            seen |= self.lines_until(lambda: False, "", timeout=0.5)
            for text in seen - {oracle.LOADING_LINE}:
                figures = re.fullmatch(line_pattern, text)
                self.assertTrue(figures, f"a line other than the loading line's: {text!r}")
                self.assertEqual(figures[2], total, f"the total in {text!r}")
                self.assertLessEqual(float(figures[1]), arrived, f"what has arrived, in {text!r}")
            self.assertEqual(self.page.present_count(), 0)
        finally:
            self.server.release()
        self.page.wait_for_present(1, timeout=30)
        self.assertEqual(self.line()["text"], oracle.KEYS_LINE)

    def lines_until(self, condition, what, timeout=30):
        """The texts the line shows until `condition` holds (or, with what empty, for `timeout` seconds)."""
        seen = set()
        deadline = time.monotonic() + browsers.seconds(timeout)
        while True:
            seen.add(self.line()["text"])
            if condition():
                seen.add(self.line()["text"])
                return seen
            if time.monotonic() > deadline:
                if what:
                    self.fail(f"timed out waiting for {what}; the line showed {sorted(seen)}")
                return seen
            time.sleep(0.01)

    def test_the_tab_icon_is_the_games_icon(self):
        self.open_game()
        # The icon drawn at 32 x 32: the head's square, the food's, the board's white inside the grey
        # frame, and clear corners.
        icon = self.page.evaluate("""new Promise((done, failed) => {
            const link = document.querySelector("link[rel~='icon']");
            const image = new Image();
            image.onload = () => {
                const canvas = document.createElement("canvas");
                canvas.width = image.naturalWidth;
                canvas.height = image.naturalHeight;
                const context = canvas.getContext("2d");
                context.drawImage(image, 0, 0);
                const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
                done([link.type, image.naturalWidth, image.naturalHeight, at(24, 12), at(24, 20), at(8, 4), at(0, 0)]);
            };
            image.onerror = () => failed(new Error("the icon does not load"));
            image.src = link.href;
        })""")
        opaque = [list(colour) + [255] for colour in (oracle.HEAD_GREEN, oracle.FOOD_ORANGE, oracle.BOARD_WHITE)]
        self.assertEqual(icon, ["image/png", 32, 32, *opaque, [0, 0, 0, 0]])

    def test_the_keys_steer_after_a_click_beside_the_board_or_on_it(self):
        self.open_game()
        # In the 1024 x 768 window the board spans x 36 to 988.
        for where, (x, y) in (("beside the board", (10, 384)), ("on the board", (512, 300))):
            self.page.click(x, y)
            self.assertTurns(f"a press after a click {where}")

    def test_a_tab_switch_loses_nothing(self):
        self.open_game()
        _, count = self.moving_frame()
        started = self.page.evaluate("window.__dovrane.started")
        self.page.switch_tabs(self.hidden_while_the_game_goes_on)
        visibility = self.page.evaluate("window.__dovrane.visibility")
        if "hidden" not in visibility:
            self.skipTest(f"{self.engine}: the page's tab was not hidden behind another one")
        self.assertEqual(visibility[-1], "visible")
        # The game goes on while hidden, slower (the browser holds its timers back to about one a
        # second), but on: frames are presented between the tab's hiding and its showing again.
        shown = self.page.evaluate("window.__dovrane.shown")
        hidden_at = next(change["t"] for change in shown if change["state"] == "hidden")
        shown_at = next(change["t"] for change in shown if change["state"] == "visible" and change["t"] > hidden_at)
        while_hidden = [p for p in self.page.presents() if hidden_at < p["t"] < shown_at]
        self.assertGreaterEqual(len(while_hidden), 2, f"frames presented in the {(shown_at - hidden_at) / 1000:.1f} s "
                                                      "the tab was hidden")
        print(f"\n  {len(while_hidden)} frames in {(shown_at - hidden_at) / 1000:.1f} s hidden", file=sys.stderr)
        # The same page goes on (no reload), from where it was: every move of the head one step on,
        # but for a reset after a crash into the edge.
        self.assertEqual(self.page.evaluate("window.__dovrane.started"), started)
        now = self.page.present_count()
        self.page.wait_for_present(now + 3)
        frames = self.page.presents(count - 1)
        for before, after in zip(frames, frames[1:]):
            head, next_head = head_of(before), head_of(after)
            if head is None or next_head is None:
                continue
            step = (next_head[0] - head[0], next_head[1] - head[1])
            on_edge = head[0] in (0, COLUMNS - 1) or head[1] in (0, ROWS - 1)
            self.assertTrue(step in STEPS.values() or (on_edge and next_head == CENTRE and
                                                       len(snake_cells(after)) == 1),
                            f"the head went from {head} to {next_head}")
        # The keys still steer.
        self.assertTurns("a press after the tab came back")

    def hidden_while_the_game_goes_on(self):
        """Keeps the tab hidden for 4 s, and then until the game has presented two frames since it was
        hidden (a busy machine holds a hidden tab's timers back further), or for as long as a page that
        was never hidden has been shown: the test then skips."""
        time.sleep(4)
        wait_until(lambda: self.page.evaluate("""(() => {
            const hidden = window.__dovrane.shown.filter(change => change.state === "hidden").pop();
            return !hidden || window.__dovrane.presents.filter(present => present.t > hidden.t).length >= 2;
        })()"""), 60, "two frames presented while the tab is hidden", interval=0.5)

    def assertFailureShown(self, sentence=oracle.SORRY):
        """The sentence for the player, and the report beneath it, stand in place of the board."""
        shown = self.page.evaluate("""(() => {
            const box = id => {
                const element = document.getElementById(id), r = element.getBoundingClientRect();
                return [getComputedStyle(element).display, r.top, r.bottom];
            };
            return [document.getElementById("sorry").textContent, box("sorry"), box("report"), box("canvas")[0],
                    box("line")[0], innerHeight];
        })()""")
        sorry_text, sorry, report, canvas, line, height = shown
        self.assertEqual(sorry_text, sentence)
        self.assertEqual((sorry[0], report[0], canvas, line), ("block", "block", "none", "none"))
        self.assertLessEqual(sorry[2], report[1], "the report beneath the sentence")
        self.assertTrue(0 <= sorry[1] and report[2] <= height, f"both in the window: {sorry}, {report}")
        shot = self.page.screenshot()
        self.assertIsNone(white_box(shot), "no board")
        self.assertInked(shot, (0, int(sorry[1]), shot.size[0], int(sorry[2]) + 1), "the sentence")
        self.assertInked(shot, (0, int(report[1]), shot.size[0], int(report[2]) + 1), "the report")

    def test_a_missing_font_is_reported_in_the_page(self):
        # In a browser of its own: a page the engine showed before can go on costing its page processes
        # CPU once it is left (WebKitGTK 2.52 goes on compiling the code of a game that ran there, for
        # a minute and more), and none of that is this page's.
        self.page = page.GamePage(browsers.start(self.engine, *self.WINDOW))
        self.addCleanup(delattr, self, "page")  # the class's browser again
        self.addCleanup(self.page.close)
        self.page.open(self.server.url + "dovrane-without-font.html")
        report = self.shown_report()
        self.assertEqual(report, oracle.FONT_MISSING_REPORT)
        self.assertFailureShown()
        self.assertIn(report, self.page.console_errors(), "the report is in the console too")
        # The game has ended: nothing more is presented, and the tab goes to sleep. (What the engine
        # still does for the page just after it started, compiling the code, takes longer on a
        # busy machine: the tab must come to a quiet second, not be quiet in the first.)
        presented = self.page.present_count()
        busy = []

        def quiet_second():
            renderer_before, _ = self.page.cpu_seconds()
            time.sleep(1)
            renderer_after, _ = self.page.cpu_seconds()
            busy.append(round(renderer_after - renderer_before, 2))
            return busy[-1] < 0.1
        wait_until(quiet_second, 30, "a second in which the tab used less than 0.1 s of CPU", interval=0)
        print(f"\n  CPU seconds the tab used in each second after the report: {busy}", file=sys.stderr)
        self.assertEqual(self.page.present_count(), presented)

    def test_a_host_without_the_font_data_shows_a_report(self):
        # The page as a host that lost dovrane.data serves it: the game cannot start at all.
        folder = os.path.join(self.scratch, "without-data")
        os.makedirs(folder, exist_ok=True)
        for name in ("index.html", "dovrane.js", "dovrane.wasm"):
            shutil.copy(os.path.join(self.site, name), folder)
        server = browsers.StaticServer(folder, head_script=WATCHER)
        try:
            self.page.open(server.url + "index.html")
            report = self.shown_report()
        finally:
            server.close()
        print(f"\n  {report}", file=sys.stderr)
        # The file's address and the host's answer, as for the game's code.
        self.assertEqual(report, f"dovrane: cannot load {server.url}dovrane.data: 404 File not found")
        self.assertFailureShown()
        self.assertIn(report, self.page.console_errors())
        self.assertEqual(self.page.present_count(), 0)


    # --- when the page cannot start

    def served_copy(self, name, changes, head_script=WATCHER):
        """A server of a copy of the page in which each file named in `changes` is missing (None) or
        holds the bytes given, and beside it probe.html, a bare page that runs dovrane.js and notes
        the browser's own messages for its errors."""
        folder = os.path.join(self.scratch, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for file in ("index.html", "dovrane.js", "dovrane.wasm", "dovrane.data"):
            content = changes.get(file, b"")
            if file not in changes:
                shutil.copy(os.path.join(self.site, file), folder)
            elif content is not None:
                with open(os.path.join(folder, file), "wb") as changed:
                    changed.write(content)
        with open(os.path.join(folder, "probe.html"), "w") as probe:
            probe.write('<!doctype html><script>window.errors = []; addEventListener("error", '
                        'event => errors.push(String(event.message)));</script><script src="dovrane.js"></script>')
        return browsers.StaticServer(folder, head_script=head_script)

    def shown_report(self, timeout=30):
        """The report, once the page shows it in place of the board (within `timeout` seconds)."""
        return wait_until(lambda: self.page.evaluate(
            "getComputedStyle(document.getElementById('report')).display === 'block' && "
            "document.getElementById('report').textContent"), timeout, "the report in the page")

    def test_every_failure_to_start_is_told(self):
        def original(name):
            with open(os.path.join(self.site, name), "rb") as file:
                return file.read()

        def cut_short(name):
            return original(name)[:len(original(name)) // 2]

        def compile_error(url):
            reason = self.page.evaluate("fetch('dovrane.wasm').then(answer => answer.arrayBuffer())"
                                        ".then(bytes => WebAssembly.instantiate(bytes, {}))"
                                        ".then(() => 'it compiles', error => String(error))")
            return f"dovrane: cannot compile {url}dovrane.wasm: {reason}"

        def script_error(url):
            self.page.open(url + "probe.html")
            reasons = wait_until(lambda: self.page.evaluate("window.errors"), 30, "the script's error in probe.html")
            return "dovrane: " + re.sub("^Uncaught ", "", reasons[0])

        host_page = b"<!doctype html><title>Not found</title><p>This host has no such page.</p>\n"
        without_webassembly = WATCHER + ";\ndelete window.WebAssembly;"
        # (what is wrong, the files changed, the report, the test server's script before the page's)
        cases = [("dovrane.js missing", {"dovrane.js": None},
                  lambda url: f"dovrane: cannot load {url}dovrane.js: 404 File not found", WATCHER),
                 ("dovrane.js cut short", {"dovrane.js": cut_short("dovrane.js")}, script_error, WATCHER),
                 ("dovrane.js empty", {"dovrane.js": b""},
                  lambda url: f"dovrane: {url}dovrane.js is not the game's script", WATCHER),
                 ("dovrane.wasm missing", {"dovrane.wasm": None},
                  lambda url: f"dovrane: cannot load {url}dovrane.wasm: 404 File not found", WATCHER),
                 ("dovrane.wasm cut short", {"dovrane.wasm": cut_short("dovrane.wasm")}, compile_error, WATCHER),
                 ("dovrane.wasm a host's page", {"dovrane.wasm": host_page}, compile_error, WATCHER),
                 ("dovrane.data missing", {"dovrane.data": None},
                  lambda url: f"dovrane: cannot load {url}dovrane.data: 404 File not found", WATCHER),
                 ("dovrane.data cut short", {"dovrane.data": cut_short("dovrane.data")},
                  lambda url: oracle.FONT_CUT_SHORT_REPORT, WATCHER),
                 ("no WebAssembly", {}, lambda url: oracle.NO_WEBASSEMBLY_REPORT, without_webassembly)]
        for what, changes, expected, head_script in cases:
            with self.subTest(what):
                server = self.served_copy("broken", changes, head_script)
                try:
                    self.page.open(server.url + "index.html")
                    report = self.shown_report()
                    self.assertFailureShown()
                    self.assertIn(report, self.page.console_errors(), "the report is in the console too")
                    self.assertEqual(self.page.present_count(), 0)
                    print(f"\n  {what}: {report}", file=sys.stderr)
                    self.assertEqual(report, expected(server.url))
                finally:
                    server.close()

    def test_a_page_opened_from_a_file_says_it_must_be_served(self):
        address = pathlib.Path(self.site, "index.html").as_uri()
        self.page.open(address)
        report = self.shown_report()
        self.assertEqual(report, f"dovrane: the page was opened from a file, {address}")
        folder = os.path.join(self.site, "")
        self.assertFailureShown(oracle.from_a_file_sentence(folder))


page.engine_classes(WebPage, "WebPageIn", globals())


if __name__ == "__main__":
    unittest.main(verbosity=2)
