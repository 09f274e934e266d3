"""WebKit: WebKitGTK's MiniBrowser on a private Xvfb display, driven by WebKitWebDriver over classic WebDriver.

Classic WebDriver cannot emulate a device scale factor, so set_viewport() refuses any scale but 1.
The window is sized so that its page area, which is what the driver's screenshots show, is the
viewport asked for.
"""

import json
import os
import urllib.error
import urllib.request

from .common import (COMMAND_SECONDS, Browser, BrowserError, Unsupported, WebDriverInput, decode_base64, free_port,
                     seconds, wait_until)

DRIVER = os.environ.get("DOVRANE_WEBKIT_DRIVER", "/usr/bin/WebKitWebDriver")
MINIBROWSER = os.environ.get("DOVRANE_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")


class WebKit(WebDriverInput, Browser):
    name = "webkit"
    page_process_marker = "WebKitWebProcess"

    def _launch(self, width, height):
        self.session = None
        display = self._start_display()
        # Compositing stays on, though through software GL under Xvfb it costs some 30 ms of CPU a
        # frame: without it the driver's screenshots wait for a paint that a still page never makes.
        # The page's content is painted on the CPU, though: painted through software GL as well,
        # on a loaded machine the web process now and then crashed inside the GL driver.
        environment = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=self.scratch, HOME=self.scratch,
                           DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", GTK_A11Y="none", NO_AT_BRIDGE="1",
                           WEBKIT_SKIA_ENABLE_CPU_RENDERING="1")
        for _ in range(3):
            port = free_port()
            self._start([DRIVER, f"--port={port}", "--host=127.0.0.1"], env=environment)
            self.base = f"http://127.0.0.1:{port}"
            try:
                self._wait_for_address(self._driver_ready, "WebKitWebDriver to take commands")
                break
            except BrowserError:
                # The port is picked free but could be taken before the driver binds it: then the
                # driver ends at once, and another port is tried. A driver that is only slow is not.
                if self.process.poll() is None:
                    raise
        else:
            raise BrowserError(f"WebKitWebDriver did not start on any of three ports: {self._log_tail()}")
        answer = self._request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}}})
        self.session = answer["sessionId"]
        self.version = answer["capabilities"].get("browserVersion", "")
        self.set_viewport(width, height)

    def _start_display(self):
        read_end, write_end = os.pipe()
        xvfb = self._start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "2600x1600x24", "-nolisten", "tcp"],
                           helper=True, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise BrowserError(f"Xvfb did not start (status {xvfb.poll()}): {self._log_tail()}")
        return f":{number}"

    def _driver_ready(self):
        try:
            return self._request("GET", "/status", timeout=seconds(10)).get("ready")
        except (OSError, BrowserError):
            return False

    def _request(self, method, path, body=None, timeout=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout or seconds(COMMAND_SECONDS)) as answer:
                return json.load(answer).get("value")
        except urllib.error.HTTPError as failure:
            try:
                value = json.load(failure).get("value", {})
            except ValueError:
                value = {}
            lost = value.get("error") == "invalid session id" and self.session is not None
            # A session lost on the way (the page's process ended or stopped answering): what the
            # driver and the browser said is the only account of why.
            raise BrowserError(f"{method} {path}: {value.get('error')}: {value.get('message')}"
                               + (f"\n---- the end of their log:\n{self._log_tail()}" if lost else "")) from None

    def _command(self, method, path, body=None):
        return self._request(method, f"/session/{self.session}{path}", body)

    def open(self, url):
        self._command("POST", "/url", {"url": url})
        wait_until(lambda: self._evaluate_string("Promise.resolve(document.readyState)") == "complete",
                   COMMAND_SECONDS, f"{url} to load")

    def _evaluate_string(self, source):
        try:
            return self._command("POST", "/execute/sync", {"script": f"return {source};", "args": []})
        except BrowserError as failure:
            raise BrowserError(f"the page failed on {source[:100]!r}: {failure}") from None

    def _perform(self, *sources):
        self._command("POST", "/actions", {"actions": list(sources)})

    def set_viewport(self, width, height, scale=1):
        if scale != 1:
            raise Unsupported("WebKit's classic WebDriver has no way to set a device scale factor")
        # The window's rectangle includes MiniBrowser's own bars: grow it by what they take. The page
        # sees a new size some time after the window has it (longer on a busy machine), so the bars
        # are measured only once the page's size has settled.
        window_width, window_height = width, height
        inner = ""
        for _ in range(4):
            self._command("POST", "/window/rect", {"width": window_width, "height": window_height})
            wait_until(lambda: self._window_size() == (window_width, window_height), COMMAND_SECONDS,
                       "the window's new size")
            readings = []

            def settled():
                readings.append(self._evaluate_string("Promise.resolve(innerWidth + 'x' + innerHeight)"))
                return len(readings) >= 3 and readings[-1] == readings[-2] == readings[-3]
            wait_until(settled, COMMAND_SECONDS, "the page's size to settle", interval=0.05)
            inner = readings[-1]
            inner_width, inner_height = (int(n) for n in inner.split("x"))
            if (inner_width, inner_height) == (width, height):
                return
            window_width += width - inner_width
            window_height += height - inner_height
            if window_width <= 0 or window_height <= 0:
                break
        raise BrowserError(f"could not make WebKit's viewport {width} x {height}: it stays {inner}")

    def _window_size(self):
        rect = self._command("GET", "/window/rect")
        return rect["width"], rect["height"]

    def _screenshot_png(self):
        return decode_base64(self._command("GET", "/screenshot"))

    def _hide(self):
        # A second tab in MiniBrowser leaves the first one shown; a minimized window hides the page
        # as a tab behind another does.
        rect = self._command("GET", "/window/rect")
        self._command("POST", "/window/minimize", {})
        return rect

    def _show(self, rect):
        self._command("POST", "/window/rect", {"width": rect["width"], "height": rect["height"]})
        wait_until(lambda: self._evaluate_string("Promise.resolve(document.visibilityState)") == "visible",
                   COMMAND_SECONDS, "the page to show again")

    def _end_session(self):
        if self.session is not None:
            self._command("DELETE", "")
            self.session = None
