"""Headless Firefox (Debian's firefox-esr) with a fresh profile, driven over WebDriver BiDi on its one tab."""

import json
import os
import re
import threading

import websocket

from .common import COMMAND_SECONDS, Browser, BrowserError, WebDriverInput, decode_base64, seconds

FIREFOX = os.environ.get("DOVRANE_FIREFOX", "/usr/bin/firefox-esr")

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


class Firefox(WebDriverInput, Browser):
    name = "firefox"
    # Firefox's page processes are its content processes for tabs.
    page_process_marker = "-isForBrowser"

    def _launch(self, width, height):
        self.socket = None
        self.next_id = 0
        self.lock = threading.Lock()
        with open(os.path.join(self.scratch, "user.js"), "w") as preferences:
            for key, value in PREFERENCES.items():
                preferences.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        environment = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1")
        environment.pop("DISPLAY", None)  # headless: no window anywhere
        self._start([FIREFOX, "--headless", "--no-remote", "--profile", self.scratch, "--remote-debugging-port=0",
                     f"--window-size={width},{height}", "about:blank"], env=environment)

        def address():
            with open(self.log.name) as log:
                found = re.search(r"WebDriver BiDi listening on (ws://\S+)", log.read())
            return found.group(1) if found else None
        base = self._wait_for_address(address, "Firefox's WebDriver BiDi address")
        self.socket = websocket.create_connection(base.rstrip("/") + "/session", timeout=seconds(COMMAND_SECONDS),
                                                  suppress_origin=True)
        session = self.call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        self.version = session["capabilities"].get("browserVersion", "")
        contexts = self.call("browsingContext.getTree", maxDepth=0)["contexts"]
        self.context = contexts[0]["context"]
        self.width, self.height = width, height
        self.set_viewport(width, height)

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

    def set_viewport(self, width, height, scale=1):
        self.call("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=scale)

    def _screenshot_png(self):
        return decode_base64(self.call("browsingContext.captureScreenshot", context=self.context,
                                       origin="viewport")["data"])

    def _hide(self):
        return self.call("browsingContext.create", type="tab")["context"]

    def _show(self, other):
        self.call("browsingContext.activate", context=self.context)
        self.call("browsingContext.close", context=other)

    def _end_session(self):
        if self.socket is not None:
            try:
                self.call("browser.close")
            finally:
                self.socket.close()
