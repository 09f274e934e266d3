"""The web page as a player meets it: served from 127.0.0.1, played in each browser engine's browser
with real arrow-key presses, and read back from the canvas pixel by pixel and from screenshots.

Settings, from the environment:
  DOVRANE_WEB_SITE           the folder to serve: the page (index.html, dovrane.js, .wasm, .data)
                             and, beside it, the same page without its font
                             (dovrane-without-font.html, .js, .wasm)
  DOVRANE_DESKTOP_REFERENCE  tests/web/desktop_reference of the desktop build
  DOVRANE_WEB_ENGINES        the engines to play it in (chromium firefox webkit unless given)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page  # noqa: E402
from page import (COLUMNS, ROWS, CELL, WIDTH, HEIGHT, STEPS, WATCHER, GamePage, cells_of, head_of,  # noqa: E402
                  heading_of, opposite, snake_cells, wait_until)
import browsers  # noqa: E402  (tests/harness/browsers, put on the path by page)

SITE = os.environ["DOVRANE_WEB_SITE"]
ENGINES = os.environ.get("DOVRANE_WEB_ENGINES", " ".join(browsers.ENGINES)).split()
REFERENCE = os.environ["DOVRANE_DESKTOP_REFERENCE"]
CENTRE = (20, 15)
FONT_REPORT = re.compile(r"^dovrane: cannot open the font /assets/NanumGothicCoding-Bold\.ttf: \S.*$")


# The desktop's period at 5.5 moves a second: 1000 / 5.5 ms, rounded up to whole milliseconds.
DESKTOP_PERIOD_MS = 182


def desktop_status_line(text, scratch):
    path = os.path.join(scratch, "status.ppm")
    subprocess.run([REFERENCE, text, path], check=True)
    width, height, pixels = page.read_ppm(path)
    assert (width, height) == (WIDTH, HEIGHT)
    return pixels


def solid_cells(pixels, colours):
    """Cells of the 40 x 30 grid whose every pixel has one colour from `colours`."""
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
            if solid and colours(first):
                found.add((col, row))
    return found


def is_piece_colour(rgb):
    r, g, b = rgb
    return (r, g, b) == (250, 150, 0) or (g == 150 and 100 <= r <= 150 and b <= 150)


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


class WebPage:
    """The page's tests, run once for each engine (the classes at the end)."""
    engine = ""
    WINDOW = (1024, 768)

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="dovrane-web-test-")
        cls.server = browsers.StaticServer(SITE, head_script=WATCHER)
        try:
            cls.page = GamePage(browsers.start(cls.engine, *cls.WINDOW))
        except Exception:
            cls.server.close()
            raise
        print(f"\n  {cls.engine} {cls.page.version}", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def open_game(self, page="index.html"):
        self.page.open(self.server.url + page)
        return self.page.wait_for_present(1)

    def moving_frame(self):
        """Waits for a frame in which the head and the way it last moved both show."""
        def found():
            present = self.page.presents()[-1:]
            if present and heading_of(present[0]):
                return present[0], self.page.present_count()
            return None
        return wait_until(found, 10, "a frame with the snake's heading", interval=0.003)

    def status_line_differences(self, text):
        canvas = self.page.canvas_pixels()
        reference = desktop_status_line(text, self.scratch)
        return differing_pixels(canvas, reference, solid_cells(canvas, is_piece_colour))

    def assertStatusLine(self, text):
        # Of the line's 1700 or so inked pixels, one comes out one level lighter in the browser
        # ('Length: 2', at (84, 19)): FreeType's arithmetic on a 32-bit machine rounds one glyph
        # pixel's coverage otherwise (Debian's own 32-bit ARM build of FreeType and SDL2_ttf
        # renders the line exactly as the browser does). Everything else is the desktop's exactly.
        count, largest = self.status_line_differences(text)
        self.assertLessEqual(count, 3, f"pixels that differ from the desktop's {text!r}")
        self.assertLessEqual(largest, 1, f"the largest difference from the desktop's {text!r}")

    def test_title_canvas_and_first_frame(self):
        first = self.open_game()
        self.assertEqual(self.page.evaluate("document.title"), "Dovrane")
        canvas = self.page.evaluate("""(() => {
            const c = document.getElementById("canvas"), box = c.getBoundingClientRect();
            return [c.width, c.height, box.width, box.height, window.devicePixelRatio];
        })()""")
        self.assertEqual(canvas, [800, 600, 800, 600, 1], "canvas size, its size on the page, pixel ratio")
        # The first turn has moved the fresh snake one cell on from the centre, where its second
        # square now is (unless the food lies there).
        head = head_of(first)
        self.assertIn((head[0] - CENTRE[0], head[1] - CENTRE[1]), STEPS.values(), f"head at {head}")
        self.assertIn(first["cells"][CENTRE[1] * COLUMNS + CENTRE[0]], "sf", "the centre cell")
        self.assertLessEqual(len(snake_cells(first)), 2)
        self.assertEqual(len(cells_of(first, "f")), 1, "one food")
        print(f"\n  first frame {first['t']:.0f} ms after the page's navigation started", file=sys.stderr)
        # The first frame reaches the screen.
        wait_until(lambda: any(p["frame"] >= 0 for p in self.page.paints()), 5, "a paint of the first frame")

    def test_status_line_equals_the_desktop_rendering(self):
        self.open_game()
        self.assertStatusLine("Length: 2    Speed: 5.5")
        # The comparison tells lines apart.
        count, largest = self.status_line_differences("Length: 3    Speed: 5.75")
        self.assertGreater(count, 100)
        self.assertGreater(largest, 100)

    def test_pace_at_five_and_a_half_moves_a_second(self):
        self.open_game()
        start = self.page.present_count()
        deadline = time.monotonic() + 6
        seen = start
        while time.monotonic() < deadline:
            # Looking rarely leaves the tab's timers alone; a turn near the edge still comes in time.
            self.page.wait_for_present(seen + 1, interval=0.03)
            present = self.page.newest_present()
            seen = self.page.present_count()
            self.keep_off_the_edge(present)
        frames = self.page.presents(start)
        intervals = []
        for before, after in zip(frames, frames[1:]):
            gap = after["t"] - before["t"]
            # A crash pause is no interval of play; a snake that has eaten moves faster.
            if gap < 500 and len(snake_cells(after)) <= 2:
                intervals.append(gap)
        self.assertGreaterEqual(len(intervals), 20)
        mean = sum(intervals) / len(intervals)
        print(f"\n  mean interval {mean:.2f} ms over {len(intervals)} moves; desktop period {DESKTOP_PERIOD_MS} ms",
              file=sys.stderr)
        self.assertLess(abs(mean - DESKTOP_PERIOD_MS), 1.0)

    def keep_off_the_edge(self, present):
        """Turns a snake whose next move would leave the board towards the side with more room."""
        head, heading = head_of(present), heading_of(present)
        if head is None or heading is None:
            return
        dx, dy = STEPS[heading]
        if 0 <= head[0] + 2 * dx < COLUMNS and 0 <= head[1] + 2 * dy < ROWS:
            return
        if dx:
            self.page.press("Down" if head[1] < ROWS // 2 else "Up")
        else:
            self.page.press("Right" if head[0] < COLUMNS // 2 else "Left")

    def test_steering_and_the_reversal_rule(self):
        self.open_game()
        frame, count = self.moving_frame()
        heading = heading_of(frame)
        # The way back is refused: the snake goes on as it was going, in the turn that reads the
        # press and in the one after (on a busy machine the press may reach the later one).
        self.page.press(opposite(heading))
        for number in (count + 1, count + 2):
            after = self.page.wait_for_present(number)
            self.assertEqual(heading_of(after), heading, "a press of the opposite arrow is ignored")
        # A perpendicular press turns it at the next move.
        dx, _ = STEPS[heading]
        turn = ("Down" if head_of(after)[1] < ROWS // 2 else "Up") if dx else \
            ("Right" if head_of(after)[0] < COLUMNS // 2 else "Left")
        count = self.page.present_count()
        self.page.press(turn)
        headings = [heading_of(self.page.wait_for_present(number)) for number in (count + 1, count + 2)]
        self.assertIn(turn, headings, "a perpendicular press turns the snake")
        self.assertEqual(headings[1], turn)
        # Two presses in one turn, each judged against the direction the one before it left: a
        # quarter turn and then the way back reverse the two-square snake onto its neck.
        for _ in range(5):
            frame = self.page.presents()[-1]
            count = self.page.present_count()
            heading = heading_of(frame)
            head = head_of(frame)
            if heading is None:
                self.page.wait_for_present(count + 1)
                continue
            dx, dy = STEPS[heading]
            neck = (head[0] - dx, head[1] - dy)
            quarter = ("Down" if head[1] < ROWS // 2 else "Up") if dx else \
                ("Right" if head[0] < COLUMNS // 2 else "Left")
            self.page.press(quarter)
            self.page.press(opposite(heading))
            if self.page.present_count() != count:
                continue  # a turn ran between the two presses: try again
            reversed_frame = self.page.wait_for_present(count + 1)
            qx, qy = STEPS[quarter]
            if head_of(reversed_frame) == (head[0] + qx, head[1] + qy):
                continue  # the turn read its events between the two presses: try again
            self.assertEqual(head_of(reversed_frame), neck, "the head steps back onto its neck's cell")
            self.assertEqual(heading_of(reversed_frame), opposite(heading))
            break
        else:
            self.fail("could not press two arrows within one turn")

    def test_eating_shows_the_new_length_and_speed(self):
        self.open_game()
        lines = {3: "Length: 3    Speed: 5.75", 4: "Length: 4    Speed: 6.0"}
        checked = set()
        length = 2
        deadline = time.monotonic() + page.seconds(90)
        while checked != set(lines) and time.monotonic() < deadline:
            # A crash on the way (a press that came too late on a busy machine) starts again at 2.
            length = length + 1 if self.steer_to_the_food() else 2
            if length in lines:
                self.assertStatusLine(lines[length])
                checked.add(length)
        self.assertEqual(checked, set(lines), "lengths whose status line was read after eating")

    def steer_to_the_food(self):
        """Steers the snake head-first onto the food. Returns True once a frame shows it eaten,
        False when the snake crashed first."""
        seen = self.page.present_count()
        last = self.page.newest_present()
        food = None
        deadline = time.monotonic() + page.seconds(40)
        while time.monotonic() < deadline:
            self.page.wait_for_present(seen + 1)
            present = self.page.newest_present()
            seen = self.page.present_count()
            if present["t"] - last["t"] > 600:
                return False
            last = present
            head, heading = head_of(present), heading_of(present)
            if food is not None and head == food:
                return True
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
                dx, _ = STEPS[heading]
                choices = [("Down" if head[1] < ROWS // 2 else "Up") if dx else
                           ("Right" if head[0] < COLUMNS // 2 else "Left")]
            self.page.press(choices[0])
        self.fail("the snake did not reach the food")

    def test_a_crash_freezes_the_frame_then_paints_the_reset(self):
        self.open_game()
        # Two crashes: a reset frame can reach the screen by luck now and then, never twice running.
        for crash in range(2):
            _, count = self.moving_frame()
            frozen_index = self.crash(count, read_the_canvas=crash == 0)
            frozen, reset = self.page.presents(frozen_index)[:2]
            self.assertGreaterEqual(reset["t"] - frozen["t"], 1000, "the crash pause lasts a second")
            self.assertEqual(cells_of(reset, "h"), [CENTRE], "the reset frame: a fresh snake on the centre cell")
            self.assertEqual(len(snake_cells(reset)), 1)
            # Both frames reached the screen: the frozen one for the whole pause, the reset one too.
            wait_until(lambda: self.page.present_count() > frozen_index + 2, 5, "the move after the reset")
            paints = self.page.paints()
            frozen_paints = [p["t"] for p in paints if p["frame"] == frozen_index]
            self.assertGreater(max(frozen_paints) - min(frozen_paints), 900, "the frozen frame shows during the pause")
            self.assertTrue(any(p["frame"] == frozen_index + 1 for p in paints), "the reset frame is painted")

    def crash(self, count, read_the_canvas):
        """Leaves the snake to run into the edge; returns the number of the frame it froze on."""
        def pausing():
            presents = self.page.presents(count)
            if presents and self.page.evaluate("performance.now()") - presents[-1]["t"] > 400:
                return presents[-1]
            return None
        frozen = wait_until(pausing, 10, "the crash pause")
        frozen_index = self.page.present_count() - 1
        head = head_of(frozen)
        self.assertTrue(head[0] in (0, COLUMNS - 1) or head[1] in (0, ROWS - 1), f"head at {head} before the crash")
        if read_the_canvas:
            # During the pause the canvas holds the last frame before the crash. (Only the head's
            # cell is read: reading the whole canvas back keeps the browser busy.)
            self.assertEqual(self.page.evaluate(f"""Array.from(document.getElementById("canvas").getContext("2d")
                .getImageData({head[0] * CELL}, {head[1] * CELL}, {CELL}, {CELL}).data).join()"""),
                ",".join(["100,150,0,255"] * CELL * CELL), "the head's cell on the canvas during the pause")
        self.page.wait_for_present(frozen_index + 2, timeout=5)
        return frozen_index

    def test_arrow_keys_do_not_scroll_the_page(self):
        self.page.set_viewport(500, 300)
        try:
            self.open_game()
            # The page can scroll in a window this small.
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

    def test_a_missing_font_is_reported_in_the_page(self):
        self.page.open(self.server.url + "dovrane-without-font.html")
        report = wait_until(lambda: self.page.evaluate(
            "getComputedStyle(document.getElementById('report')).display === 'block' && "
            "document.getElementById('report').textContent"), 10, "the report in the page")
        self.assertRegex(report, FONT_REPORT)
        self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('canvas')).display"),
                         "none", "the report stands in place of the board")
        self.assertIn(report, self.page.console_errors(), "the report is in the console too")
        # The game has ended: nothing more is presented, and the tab sleeps.
        presented = self.page.present_count()
        renderer_before, _ = self.page.cpu_seconds()
        time.sleep(1)
        renderer_after, _ = self.page.cpu_seconds()
        self.assertEqual(self.page.present_count(), presented)
        self.assertLess(renderer_after - renderer_before, 0.1, "CPU seconds the tab used in the second after")

    def test_a_host_without_the_font_data_shows_a_report(self):
        # The page as a host that lost dovrane.data serves it: the game cannot start at all.
        folder = os.path.join(self.scratch, "without-data")
        os.makedirs(folder, exist_ok=True)
        for name in ("index.html", "dovrane.js", "dovrane.wasm"):
            shutil.copy(os.path.join(SITE, name), folder)
        server = browsers.StaticServer(folder, head_script=WATCHER)
        try:
            self.page.open(server.url + "index.html")
            report = wait_until(lambda: self.page.evaluate(
                "getComputedStyle(document.getElementById('report')).display === 'block' && "
                "document.getElementById('report').textContent"), 10, "the report in the page")
        finally:
            server.close()
        print(f"\n  {report}", file=sys.stderr)
        self.assertRegex(report, r"^dovrane: .*dovrane\.data$")
        self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('canvas')).display"), "none")
        self.assertIn(report, self.page.console_errors())
        self.assertEqual(self.page.present_count(), 0)


for _engine in ENGINES:
    _name = {"chromium": "Chromium", "firefox": "Firefox", "webkit": "WebKit"}.get(_engine, _engine.title())
    globals()[f"WebPageIn{_name}"] = type(f"WebPageIn{_name}", (WebPage, unittest.TestCase), {"engine": _engine})
del _engine, _name


if __name__ == "__main__":
    unittest.main(verbosity=2)
