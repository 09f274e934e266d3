"""Headless Firefox (Debian's firefox-esr) with a fresh profile, driven over WebDriver BiDi on its one tab."""

import json
import os
import re
import shutil
import tempfile
import threading
import time

import websocket

from .common import Browser, BrowserError, decode_base64, seconds, start_program, stop, wait_until

FIREFOX = os.environ.get("DOVRANE_FIREFOX", "/usr/bin/firefox-esr")

# The keys as WebDriver names them.
KEYS = {"Up": "\ue013", "Down": "\ue015", "Left": "\ue012", "Right": "\ue014"}

# A quiet profile: nothing fetched from outside, no first-run pages, no dialogs.
PREFERENCES = {
    "app.update.disabledForTesting": True,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "extensions.update.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
}


class Firefox(Browser):
    name = "firefox"
    # Firefox's page processes are its content processes for tabs.
    page_process_marker = "-isForBrowser"

    def __init__(self, width=1024, height=768):
        super().__init__()
        self.profile = tempfile.mkdtemp(prefix="dovrane-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as preferences:
            for key, value in PREFERENCES.items():
                preferences.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        self.log_path = os.path.join(self.profile, "firefox.log")
        self.log = open(self.log_path, "w+")
        environment = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1")
        environment.pop("DISPLAY", None)  # headless: no window anywhere
        self.process = start_program(
            [FIREFOX, "--headless", "--no-remote", "--profile", self.profile, "--remote-debugging-port=0",
             f"--window-size={width},{height}", "about:blank"],
            stdout=self.log, stderr=self.log, env=environment)
        self.socket = None
        self.next_id = 0
        self.lock = threading.Lock()
        try:
            self._connect(width, height)
        except Exception:
            self.close()
            raise

    def _connect(self, width, height):
        def address():
            if self.process.poll() is not None:
                raise BrowserError(f"Firefox ended with status {self.process.returncode}: {self._log_tail()}")
            with open(self.log_path) as log:
                found = re.search(r"WebDriver BiDi listening on (ws://\S+)", log.read())
            return found.group(1) if found else None

        base = wait_until(address, 60, "Firefox's WebDriver BiDi address", interval=0.05)
        self.socket = websocket.create_connection(base.rstrip("/") + "/session", timeout=seconds(30),
                                                  suppress_origin=True)
        session = self.call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        self.version = session["capabilities"].get("browserVersion", "")
        contexts = self.call("browsingContext.getTree", maxDepth=0)["contexts"]
        self.context = contexts[0]["context"]
        self.width, self.height = width, height
        self.set_viewport(width, height)

    def _log_tail(self):
        with open(self.log_path) as log:
            return log.read()[-2000:]

    def call(self, method, **params):
        """One BiDi command; its result. Events that arrive meanwhile are dropped."""
        with self.lock:
            self.next_id += 1
            ident = self.next_id
            self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
            while True:
                message = json.loads(self.socket.recv())
                if message.get("id") == ident:
                    if message.get("type") == "error":
                        raise BrowserError(f"{method}: {message.get('error')}: {message.get('message')}")
                    return message.get("result", {})

    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def _evaluate_string(self, source):
        result = self.call("script.evaluate", expression=source, target={"context": self.context},
                           awaitPromise=True, resultOwnership="none")
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise BrowserError(f"the page failed on {source[:100]!r}: {details.get('text')}")
        return result["result"].get("value")

    def _perform(self, *sources):
        self.call("input.performActions", context=self.context, actions=list(sources))

    def press(self, arrow):
        key = KEYS[arrow]
        self._perform({"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]})

    def click(self, x, y):
        self._perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})

    def set_viewport(self, width, height, scale=1):
        self.call("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=scale)

    def _screenshot_png(self):
        return decode_base64(self.call("browsingContext.captureScreenshot", context=self.context,
                                       origin="viewport")["data"])

    def switch_tabs(self, seconds_away):
        other = self.call("browsingContext.create", type="tab")["context"]
        try:
            time.sleep(seconds_away)
        finally:
            self.call("browsingContext.activate", context=self.context)
            self.call("browsingContext.close", context=other)

    def close(self):
        if self.socket is not None:
            try:
                self.call("browser.close")
            except Exception:
                pass
            try:
                self.socket.close()
            except Exception:
                pass
        stop(self.process)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
