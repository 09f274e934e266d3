"""Headless Chromium with a fresh profile, driven over the DevTools protocol on its one tab."""

import json
import os
import urllib.request

import websocket

from .common import COMMAND_SECONDS, Browser, BrowserError, decode_base64, seconds, wait_until

CHROMIUM = os.environ.get("DOVRANE_CHROMIUM", "/usr/bin/chromium")

# Arrow keys (and Escape) as Chromium's input events name them, with their key codes.
KEYS = {"Up": ("ArrowUp", 38), "Down": ("ArrowDown", 40), "Left": ("ArrowLeft", 37), "Right": ("ArrowRight", 39),
        "Escape": ("Escape", 27)}


class Chromium(Browser):
    name = "chromium"
    page_process_marker = "--type=renderer"

    def _launch(self, width, height):
        self.socket = None
        self.next_id = 0
        self.events = []
        self.width, self.height = width, height
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={self.scratch}", "--remote-debugging-port=0",
                 f"--window-size={width},{height}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        self._start([CHROMIUM, *flags, "about:blank"])
        port_file = os.path.join(self.scratch, "DevToolsActivePort")

        def port():
            if os.path.exists(port_file):
                with open(port_file) as listing:
                    lines = listing.read().split()
                return lines[0] if lines else None
            return None
        number = self._wait_for_address(port, "Chromium's DevTools port")

        def page_target():
            targets = self._ask(number, "list")
            pages = [t for t in targets if t.get("type") == "page"]
            if pages:
                self.target = pages[0]["id"]
            return pages[0]["webSocketDebuggerUrl"] if pages else None
        address = self._wait_for_address(page_target, "Chromium's tab")
        self.version = self._ask(number, "version")["Browser"].split("/", 1)[-1]
        self.socket = websocket.create_connection(address, timeout=seconds(COMMAND_SECONDS), suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.set_viewport(self.width, self.height)

    @staticmethod
    def _ask(port, what):
        """One answer of the DevTools HTTP interface (/json/list, /json/version)."""
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/{what}", timeout=seconds(COMMAND_SECONDS)) as answer:
            return json.load(answer)

    def call(self, method, **params):
        """One DevTools command; its result. Events that arrive meanwhile are kept in `events`."""
        return self.calls((method, params))[0]

    def calls(self, *commands):
        """DevTools commands (method, params), all sent before the first answer is awaited, so that the
        browser takes them one right after another; their results."""
        idents = {}
        for method, params in commands:
            self.next_id += 1
            idents[self.next_id] = method
            self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        results = {}
        while len(results) < len(idents):
            message = json.loads(self.socket.recv())
            if message.get("id") in idents:
                if "error" in message:
                    raise BrowserError(f"{idents[message['id']]}: {message['error']}")
                results[message["id"]] = message.get("result", {})
            elif "method" in message:
                self.events.append(message)
        return [results[ident] for ident in sorted(results)]

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", url=url)
        wait_until(lambda: self._ready_state() == "complete", COMMAND_SECONDS, f"{url} to load")

    def _ready_state(self):
        result = self.call("Runtime.evaluate", expression="document.readyState", returnByValue=True)
        return result.get("result", {}).get("value")

    def _evaluate_string(self, source):
        result = self.call("Runtime.evaluate", expression=source, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"the page failed on {source[:100]!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def press(self, *arrows):
        self.calls(*(("Input.dispatchKeyEvent", {"type": kind, "key": KEYS[arrow][0], "code": KEYS[arrow][0],
                                                 "windowsVirtualKeyCode": KEYS[arrow][1],
                                                 "nativeVirtualKeyCode": KEYS[arrow][1]})
                     for arrow in arrows for kind in ("rawKeyDown", "keyUp")))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def set_viewport(self, width, height, scale=1):
        self.call("Emulation.setTouchEmulationEnabled", enabled=False)
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=False)

    # --- beyond the common interface

    def emulate_touch_device(self, width, height, scale):
        """Makes the tab a phone's or a tablet's: a mobile viewport of width x height CSS pixels at
        `scale`, whose main pointer is a finger (until the next set_viewport)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def tap(self, x, y):
        """A finger's tap at (x, y) in CSS pixels of the viewport, as real touch input."""
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def use_the_window_size(self):
        """Lets the viewport follow the window, as it does unemulated (so that full screen can resize
        it), until the next set_viewport."""
        self.call("Emulation.clearDeviceMetricsOverride")

    def _screenshot_png(self):
        return decode_base64(self.call("Page.captureScreenshot", format="png")["data"])

    def _hide(self):
        return self.call("Target.createTarget", url="about:blank")["targetId"]

    def _show(self, other):
        self.call("Target.activateTarget", targetId=self.target)
        self.call("Target.closeTarget", targetId=other)

    def _end_session(self):
        if self.socket is not None:
            self.socket.close()
