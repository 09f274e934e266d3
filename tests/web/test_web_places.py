"""The web page where players meet it beyond a desktop browser's own tab: inside a host's frame of
another origin, on a phone or a tablet (Chromium's device emulation, with touch), at fractional device
scale factors, and in full screen. Served from 127.0.0.1 and played with real input events as in
test_web.py, whose settings (DOVRANE_WEB_SITE, DOVRANE_WEB_ENGINES), fixture and picture helpers (page.py)
it shares.
"""

import json
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page  # noqa: E402  (puts tests/ and tests/harness/ on the path)
from page import (WIDTH, HEIGHT, STEPS, WATCHER, GamePage, head_of, heading_of, opposite,  # noqa: E402
                  wait_until, away_from_the_edge, canvas_picture, colours, white_box)
import browsers  # noqa: E402
import oracle  # noqa: E402

# Put into the game's page beside the watcher: answers a host page's question (an expression) with its
# value as JSON, so that a test reads a page inside a frame of another origin as it reads a tab.
ANSWERER = r"""
addEventListener("message", async (event) => {
  const question = event.data;
  if (!question || question.ask === undefined) return;
  try {
    const value = await (0, eval)(question.expression);
    event.source.postMessage({ answer: question.ask, value: JSON.stringify(value === undefined ? null : value) }, "*");
  } catch (failure) {
    event.source.postMessage({ answer: question.ask, error: String(failure) }, "*");
  }
});
"""

# A host's page, taller than the window, that frames the game's page (GAME is its address) 60 pixels
# down, beside a paragraph of its own that a click gives the keys to.
HOST = """<!doctype html>
<html><head><meta charset="utf-8"><title>Host</title></head>
<body style="margin: 0; height: 3000px; background: #345; color: #fff">
<p id="host-text" tabindex="-1" style="margin: 0; height: 60px; outline: none">The host's own page</p>
<iframe id="game" src="GAME" style="display: block; border: 0; margin-left: 40px; width: 700px; height: 560px"></iframe>
<script>
  let asked = 0;
  window.inGame = (expression, patience) => new Promise((done, failed) => {
    const ask = ++asked;
    const answered = (event) => {
      if (!event.data || event.data.answer !== ask) return;
      removeEventListener("message", answered);
      clearTimeout(silence);
      event.data.error === undefined ? done(event.data.value) : failed(new Error(event.data.error));
    };
    // Until the game's page has loaded in the frame, nothing there answers.
    const silence = setTimeout(() => {
      removeEventListener("message", answered);
      failed(new Error("no answer from the frame"));
    }, patience);
    addEventListener("message", answered);
    document.getElementById("game").contentWindow.postMessage({ ask, expression }, "*");
  });
</script>
</body></html>
"""


class FramedGame(GamePage):
    """The game's page inside the host's frame: the watcher's readings come through the host page,
    which waits `patience` seconds for the frame's answer (the page in the frame answers nothing
    until it has loaded; once it has, a busy machine may make it slow)."""

    def __init__(self, browser, patience=browsers.common.COMMAND_SECONDS):
        super().__init__(browser)
        self.patience = patience

    def evaluate(self, expression):
        patience = round(browsers.seconds(self.patience) * 1000)
        return json.loads(self.browser.evaluate(f"inGame({json.dumps(expression)}, {patience})"))


def fitted_board(width, height, ratio=1):
    """(left, top, width, height) in device pixels of the board in a viewport of width x height CSS
    pixels with no arrows on the screen: 4 x 3 units of whole device pixels as large as fits between a
    margin of 12 pixels and the 40 pixels of the line, or a whole scale within 5 % of that, centred."""
    def device(css):
        return max(0, math.floor(css * ratio))
    across, down = device(width - 24), device(height - 52)
    fitted = min(across / WIDTH, down / HEIGHT)
    whole = math.floor(fitted)
    unit = 200 * whole if 1 <= whole and whole >= 0.95 * fitted else max(1, math.floor(200 * fitted + 1e-9))
    return (device(12) + (across - 4 * unit) // 2, device(12) + (down - 3 * unit) // 2, 4 * unit, 3 * unit)


def box_of(page, element_id):
    return page.evaluate(f"""(() => {{
        const element = document.getElementById("{element_id}"), r = element.getBoundingClientRect();
        return {{ left: r.left, top: r.top, right: r.right, bottom: r.bottom, shown: !element.hidden &&
                  getComputedStyle(element).display !== "none" }};
    }})()""")


def overlap(one, other):
    return one["left"] < other["right"] and other["left"] < one["right"] and \
        one["top"] < other["bottom"] and other["top"] < one["bottom"]


class PlacesPage(page.PageTests):
    """The tests, run once for each engine (the classes at the end)."""
    HEAD_SCRIPT = WATCHER + ANSWERER

    def tearDown(self):
        self.page.set_viewport(*self.WINDOW)

    # --- in a host's frame

    def test_in_a_hosts_frame_a_click_anywhere_gives_the_keys_and_nothing_scrolls(self):
        host_folder = os.path.join(self.scratch, "host")
        os.makedirs(host_folder, exist_ok=True)
        with open(os.path.join(host_folder, "host.html"), "w", encoding="utf-8") as host:
            host.write(HOST.replace("GAME", self.server.url + "index.html"))
        host_server = browsers.StaticServer(host_folder)  # another port: another origin
        try:
            self.page.open(host_server.url + "host.html")
            game = FramedGame(self.page.browser)
            self.assertIsNone(self.page.evaluate("document.getElementById('game').contentDocument"),
                              "the frame's page is of another origin, closed to the host")

            def answers():
                try:
                    return FramedGame(self.page.browser, patience=2).evaluate("typeof window.__dovrane") == "object"
                except browsers.BrowserError:
                    return False
            wait_until(answers, 60, "the game's page in the frame to answer")
            game.wait_for_present(1, timeout=self.FIRST_FRAME_SECONDS)
            frame = box_of(self.page, "game")
            self.assertGreater(self.page.evaluate("document.documentElement.scrollHeight - innerHeight"), 1000,
                               "the host's page is taller than the window")
            # A frame of another origin may not go to full screen unless its host allows it: no button.
            self.assertEqual(game.evaluate("[document.fullscreenEnabled, document.getElementById('fullscreen').hidden]"),
                             [False, True])
            board, line = box_of(game, "canvas"), box_of(game, "line")
            places = {"the board": ((board["left"] + board["right"]) / 2, (board["top"] + board["bottom"]) / 2),
                      "the line": ((line["left"] + line["right"]) / 2, (line["top"] + line["bottom"]) / 2),
                      "the margin": (board["left"] / 2, (board["top"] + board["bottom"]) / 2)}
            self.assertGreater(board["left"], 4, "a margin to click in")
            for where, (x, y) in places.items():
                with self.subTest(click=where):
                    # The keys with the host: an arrow scrolls the host's page (so a scroll would show).
                    self.page.click(20, 20)
                    self.page.press("Down")
                    self.wait_for_the_scroll_to_end()
                    self.assertGreater(self.page.evaluate("scrollY"), 0, "the host's page scrolled by an arrow")
                    self.page.evaluate("window.scrollTo(0, 0)")
                    self.wait_for_the_scroll_to_end()
                    self.assertEqual(self.page.evaluate("[scrollX, scrollY]"), [0, 0])
                    self.page.click(frame["left"] + x, frame["top"] + y)
                    if self.engine == "firefox" and not self.page.evaluate("document.hasFocus()"):
                        self.skipTest("headless Firefox's window never has the system's focus, so its driver's "
                                      "keys go to the host's page whatever has the focus in the frame")
                    self.assertTurns(f"after a click on {where} in the frame", game)
                    _, count = self.moving_frame(game)
                    for arrow in ("Down", "Right", "Up", "Left", "Down"):
                        self.page.press(arrow)
                    game.wait_for_present(count + 2)
                    self.wait_for_the_scroll_to_end()
                    self.assertEqual(self.page.evaluate("[scrollX, scrollY]"), [0, 0],
                                     f"the host's page scrolled by arrows after a click on {where}")
        finally:
            host_server.close()

    def wait_for_the_scroll_to_end(self):
        """Waits until the page's scroll position holds still over two frames of the browser's own (an
        arrow key's scroll may be animated)."""
        def still():
            return self.page.evaluate("""new Promise(done => {
                const at = [scrollX, scrollY];
                requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() =>
                    done(at[0] === scrollX && at[1] === scrollY))));
            })""")
        wait_until(still, 30, "the page's scroll position to hold still", interval=0.05)

    # --- phones and tablets

    def test_a_narrow_window_fits_the_board_and_the_whole_line(self):
        # The widths a phone and a tablet have, in whatever window the engine can make that narrow.
        # (WebKit's window is no narrower than some 450 pixels, and has no scale factor but 1.)
        for width, height, scale in ((360, 640, 2), (360, 640, 3), (450, 800, 2), (768, 1024, 2), (768, 1024, 3)):
            with self.subTest(window=(width, height), scale=scale):
                try:
                    try:
                        self.page.set_viewport(width, height, scale=scale)
                    except browsers.Unsupported:
                        if scale != 2:
                            continue
                        self.page.set_viewport(width, height)
                        scale = 1
                except browsers.BrowserError as reason:
                    self.skipTest(f"{self.engine}: {reason}")
                self.open_game()
                self.assertFits(width, height, scale, oracle.KEYS_LINE)
                self.assertEqual(box_of(self.page, "pad")["shown"], False, "no arrows on the screen with a mouse")

    def test_on_a_touch_screen_the_board_fits_and_arrows_show_beside_it(self):
        for width, height, scale in ((360, 640, 2), (360, 640, 3), (768, 1024, 2), (768, 1024, 3), (640, 360, 3)):
            with self.subTest(device=(width, height), scale=scale):
                self.emulate_touch_device(width, height, scale)
                self.open_game()
                self.assertFits(width, height, scale, oracle.TAP_LINE)
                board, line = box_of(self.page, "canvas"), box_of(self.page, "line")
                buttons = self.page.evaluate("""Array.from(document.querySelectorAll("button")).map(b => {
                    const r = b.getBoundingClientRect();
                    return { name: b.getAttribute("aria-label"), shown: !b.hidden && b.offsetParent !== null,
                             left: r.left, top: r.top, right: r.right, bottom: r.bottom };
                })""")
                arrows = [b for b in buttons if b["name"] in STEPS]
                self.assertEqual(sorted(b["name"] for b in arrows if b["shown"]), sorted(STEPS), "the arrows shown")
                for button in arrows:
                    self.assertTrue(0 <= button["left"] and button["right"] <= width and 0 <= button["top"] and
                                    button["bottom"] <= height, f"{button} on the screen")
                    self.assertGreaterEqual(min(button["right"] - button["left"], button["bottom"] - button["top"]), 40,
                                            f"{button['name']}: a finger's size")
                    self.assertFalse(overlap(button, board), f"{button['name']} covers the board")
                    self.assertFalse(overlap(button, line), f"{button['name']} covers the line")
                    # Where a thumb reaches: in the screen's lower half.
                    self.assertGreater(button["bottom"], height / 2, f"{button['name']} out of a thumb's reach")

    def test_a_tap_on_an_arrow_is_that_arrow_keys_press(self):
        self.emulate_touch_device(360, 640, 3)
        self.open_game()
        self.page.evaluate("""(() => {
            window.__keys = [];
            for (const type of ["keydown", "keyup"]) {
                addEventListener(type, event => __keys.push([event.type, event.key, event.keyCode]));
            }
            return 0;
        })()""")

        def tap(arrow):
            button = self.page.evaluate(f"""(() => {{
                const r = document.querySelector('button[aria-label="{arrow}"]').getBoundingClientRect();
                return [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
            }})()""")
            self.page.evaluate("(__keys.length = 0)")
            self.page.tap(*button)
            code = {"Up": 38, "Down": 40, "Left": 37, "Right": 39}[arrow]
            wait_until(lambda: self.page.evaluate("__keys.length") >= 2, 30, f"the key events of a tap on {arrow}")
            self.assertEqual(self.page.evaluate("__keys"), [["keydown", "Arrow" + arrow, code],
                                                            ["keyup", "Arrow" + arrow, code]],
                             f"a tap on {arrow}: one press of its key")

        # Each arrow turns the snake (taken in the order the snake's heading allows).
        turned = set()
        for _ in range(12):
            if turned == set(STEPS):
                break
            frame, _ = self.moving_frame()
            head, heading = head_of(frame), heading_of(frame)
            untried = [arrow for arrow in STEPS if arrow not in turned and arrow not in (heading, opposite(heading))]
            if not untried:  # the arrows left are this way and the way back: turn aside first
                read_at, = self.pressed(away_from_the_edge(head, heading), press=tap)
                self.page.wait_for_present(read_at + 2)
                continue
            arrow = away_from_the_edge(head, heading) if away_from_the_edge(head, heading) in untried else untried[0]
            read_at, = self.pressed(arrow, press=tap)
            self.assertEqual(heading_of(self.page.wait_for_present(read_at + 1)), arrow,
                             f"a tap on {arrow} turns the snake in the first turn that reads it")
            turned.add(arrow)
        self.assertEqual(turned, set(STEPS), "arrows whose tap turned the snake")
        # The way back is refused, as for the key.
        frame, _ = self.moving_frame()
        heading = heading_of(frame)
        read_at, = self.pressed(opposite(heading), press=tap)
        for number in (read_at + 1, read_at + 2):
            self.assertEqual(heading_of(self.page.wait_for_present(number)), heading,
                             "a tap on the opposite arrow is ignored")

    def emulate_touch_device(self, width, height, scale):
        if not hasattr(self.page.browser, "emulate_touch_device"):
            self.skipTest(f"{self.engine}: its driver here cannot emulate a touch screen")
        self.page.emulate_touch_device(width, height, scale)

    def assertFits(self, width, height, scale, text):
        """The board and the whole line on the screen, nothing to scroll, and the board's edges on whole
        device pixels with only the page's colour round them."""
        view = self.page.evaluate("""[innerWidth, document.documentElement.scrollWidth,
                                       document.documentElement.scrollHeight, window.visualViewport.scale]""")
        self.assertEqual(view, [width, width, height, 1], "innerWidth, the page's scroll size, the visual zoom")
        wait_until(lambda: self.page.evaluate("document.getElementById('line').textContent") == text, 30,
                   f"the line {text!r}")
        board, line = box_of(self.page, "canvas"), box_of(self.page, "line")
        self.assertTrue(0 < board["left"] and board["right"] < width and 0 < board["top"] and
                        line["bottom"] <= height, f"the board {board} and the line {line} on the screen")
        shown = self.page.evaluate("""(() => {
            const line = document.getElementById("line"), text = document.createRange();
            text.selectNodeContents(line);
            return [text.getBoundingClientRect().width <= line.clientWidth, parseFloat(getComputedStyle(line).fontSize)];
        })()""")
        self.assertTrue(shown[0], "the whole line shows")
        # Made smaller only as far as it must: either line fits at its full 16 pixels under a board 600
        # pixels wide.
        wide = board["right"] - board["left"] >= 600
        self.assertGreaterEqual(shown[1], 16 if wide else 10, f"the line's type size under the board {board}")
        shot = self.page.screenshot()
        self.assertEqual(shot.size, (width * scale, height * scale))
        found = white_box(shot)
        self.assertIsNotNone(found, "the board in the screenshot")
        left, top, across, down = found
        self.assertEqual(across * 3, down * 4, f"the board {found} is 4:3")
        if height > width:
            self.assertGreater(across, (width - 24) * scale - 4, f"the board {found}: as wide as fits")
        self.assertWalls(shot, found)
        self.assertInked(shot, (int(line["left"] * scale), int(line["top"] * scale), int(line["right"] * scale),
                                int(line["bottom"] * scale)), "the line")

    def assertWalls(self, shot, board, frame_colours=None):
        """Every device pixel along the four walls: just inside them the frame's own colours (those given,
        or else white, the snake's and the food's), just outside them the page's colour."""
        left, top, across, down = board
        right, bottom = left + across - 1, top + down - 1
        inside = [(x, y) for x in range(left, right + 1) for y in (top, bottom)] + \
                 [(x, y) for y in range(top, bottom + 1) for x in (left, right)]
        outside = [(x, y) for x in range(left - 1, right + 2) for y in (top - 1, bottom + 1)] + \
                  [(x, y) for y in range(top - 1, bottom + 2) for x in (left - 1, right + 1)]
        strays = {}
        for x, y in inside:
            colour = shot.getpixel((x, y))
            if colour not in frame_colours if frame_colours is not None else \
                    not (colour == oracle.BOARD_WHITE or oracle.is_piece_colour(colour)):
                strays.setdefault(colour, (x, y))
        self.assertEqual(strays, {}, "colours just inside the walls that the frame's edge does not have, and where")
        strays = {}
        for x, y in outside:
            colour = shot.getpixel((x, y))
            if colour != oracle.BARS:
                strays.setdefault(colour, (x, y))
        self.assertEqual(strays, {}, "colours just outside the walls other than the page's, and where")

    # --- at any scale factor

    def test_at_fractional_scale_factors_the_walls_land_on_device_pixels(self):
        # (scale factor, window, where the board shows in device pixels). The board is 4 x 3 units of
        # whole device pixels as large as fits, or a whole scale within 5 % of that: 1 at 720 x 544 and
        # 1.25, 2 at 1150 x 872 and 1.5, 5 at 1920 x 1080 and 3.
        cases = [(1.25, (1024, 768), (44, 15, 1192, 894)),
                 (1.25, (720, 544), (50, 22, 800, 600)),
                 (1.5, (1024, 768), (52, 18, 1432, 1074)),
                 (1.5, (1150, 872), (62, 33, 1600, 1200)),
                 (1.75, (800, 600), (62, 22, 1276, 957)),
                 (2.5, (1280, 720), (488, 31, 2224, 1668)),
                 (3, (1920, 1080), (880, 78, 4000, 3000))]
        for scale, (width, height), board in cases:
            with self.subTest(scale=scale, window=(width, height)):
                try:
                    self.page.set_viewport(width, height, scale=scale)
                except browsers.Unsupported as reason:
                    self.skipTest(f"{self.engine}: {reason}")
                self.open_game()
                before = self.page.canvas_pixels()
                shot = self.page.screenshot()
                after = self.page.canvas_pixels()
                self.assertEqual(shot.size, (round(width * scale), round(height * scale)))
                self.assertEqual(white_box(shot), board, "the board's white, and no white round it")
                edge = set()
                for pixels in (before, after):
                    picture = canvas_picture(pixels)
                    for strip in ((0, 0, WIDTH, 1), (0, HEIGHT - 1, WIDTH, HEIGHT), (0, 0, 1, HEIGHT),
                                  (WIDTH - 1, 0, WIDTH, HEIGHT)):
                        edge |= colours(picture, strip)
                self.assertWalls(shot, board, edge)
                left, top, across, down = board
                if across % WIDTH == 0:
                    # A whole scale: every canvas pixel a square of the same size.
                    whole = across // WIDTH
                    shown = shot.crop((left, top, left + across, top + down))
                    squares = shown.resize((WIDTH, HEIGHT), 0).resize((across, down), 0)  # 0: nearest
                    self.assertEqual(page.differing_count(shown.tobytes(), squares.tobytes()), 0,
                                     f"device pixels unlike the rest of their {whole} x {whole} square")

    # --- full screen

    def test_the_full_screen_button_fits_the_board_to_the_screen_and_escape_leaves(self):
        if not hasattr(self.page.browser, "use_the_window_size"):
            self.skipTest(f"{self.engine}: its driver here cannot let the viewport follow the window")
        self.page.use_the_window_size()
        self.open_game()
        wait_until(lambda: self.page.evaluate("document.getElementById('line').textContent") == oracle.KEYS_LINE, 30,
                   "the game to start")
        self.assertEqual(self.page.evaluate("document.fullscreenEnabled"), True)

        def placed():
            """The viewport's size, and the board in the screenshot."""
            size = self.page.evaluate("[innerWidth, innerHeight]")
            shot = self.page.screenshot()
            self.assertWalls(shot, white_box(shot))
            return size, white_box(shot)

        windowed = placed()
        button = box_of(self.page, "fullscreen")
        board = box_of(self.page, "canvas")
        self.assertTrue(button["shown"], "the full-screen button shows")
        self.assertEqual(self.page.evaluate("document.getElementById('fullscreen').getAttribute('aria-label')"),
                         "Full screen")
        self.assertFalse(overlap(button, board), "the button covers the board")
        self.page.click((button["left"] + button["right"]) / 2, (button["top"] + button["bottom"]) / 2)
        wait_until(lambda: self.page.evaluate("document.fullscreenElement === document.documentElement"), 30,
                   "the page in full screen")
        wait_until(lambda: self.page.evaluate("[innerWidth, innerHeight]") != windowed[0], 30,
                   "the viewport to take the screen's size")
        full = placed()
        self.assertEqual(windowed[1], fitted_board(*windowed[0]), f"the board in the window {windowed[0]}")
        self.assertEqual(full[1], fitted_board(*full[0]), f"the board in the screen {full[0]}")
        self.assertNotEqual(full[1], windowed[1], "the board placed anew")
        self.assertEqual(self.page.evaluate("document.getElementById('fullscreen').getAttribute('aria-label')"),
                         "Leave full screen")
        self.assertTurns("in full screen")
        self.page.press("Escape")
        wait_until(lambda: self.page.evaluate("document.fullscreenElement === null"), 30, "Escape to leave full screen")
        wait_until(lambda: self.page.evaluate("[innerWidth, innerHeight]") == windowed[0], 30,
                   "the viewport to take the window's size again")
        self.assertEqual(placed(), windowed, "the board where it was before full screen")


page.engine_classes(PlacesPage, "PlacesIn", globals())

if __name__ == "__main__":
    unittest.main(verbosity=2)
