"""What every browser driver shares: bounded waits, the site server, and the interface each engine implements.

A driver starts one browser of its engine with a fresh profile, opens pages in its one tab or window,
evaluates JavaScript there, presses keys and clicks as real input, sizes the viewport and takes
screenshots of it. Everything it starts it stops again in close(). Every wait is bounded, and every
bound is stretched by DOVRANE_E2E_TIMEOUT_SCALE: a bound only ends a wait on something that never
comes, so it is set well above what a loaded machine takes.
"""

import base64
import io
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

TIMEOUT_SCALE = float(os.environ.get("DOVRANE_E2E_TIMEOUT_SCALE", "1"))

ARROWS = ("Up", "Down", "Left", "Right")

# How long a browser (or its driver) may take to start and say where it listens, and to answer one
# command, in seconds before the scale. Under a load of some ten programs a core, a browser has been
# seen to take tens of seconds for either; these only end a browser that has hung.
START_SECONDS = 180
COMMAND_SECONDS = 120


class BrowserError(RuntimeError):
    pass


class Unsupported(BrowserError):
    """The engine, as it can be driven here, cannot do what was asked; the message says what and why."""


def seconds(value):
    return value * TIMEOUT_SCALE


def wait_until(condition, timeout, what, interval=0.01):
    deadline = time.monotonic() + seconds(timeout)
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise BrowserError(f"timed out after {seconds(timeout):.1f} s waiting for {what}")
        time.sleep(interval)


def free_port():
    """A port on 127.0.0.1 that nothing listens on now, for a program that cannot be given port 0."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


SETPRIV = os.path.realpath(shutil.which("setpriv") or "/usr/bin/setpriv")


def start_program(command, **options):
    """Starts a program in a session of its own, its standard input empty, with the parent-death signal
    set (by setpriv, before the program runs): a test run that crashes or is killed leaves no browser,
    driver or X server running. Returns once setpriv has handed over to the program, since until then
    the signal may not be set yet and a test process killed in that moment would leave the program
    behind. stop() ends it."""
    process = subprocess.Popen([SETPRIV, "--pdeathsig", "KILL", *command], stdin=subprocess.DEVNULL,
                               start_new_session=True, **options)
    # Handing over takes milliseconds; the bound only ends the wait on a program /proc cannot show.
    deadline = time.monotonic() + seconds(10)
    while process.poll() is None and still_setpriv(process.pid) and time.monotonic() < deadline:
        time.sleep(0.001)
    return process


def still_setpriv(pid):
    """Whether pid is still running setpriv itself, not yet the program it was given."""
    try:
        return os.readlink(f"/proc/{pid}/exe") == SETPRIV
    except OSError:
        return True  # between programs, or already gone: poll() tells which on the next look


def stop(process, timeout=10):
    """Ends a process started in a session of its own, with everything it started."""
    if process is None or process.poll() is not None:
        return
    for signal_number in (15, 9):
        try:
            os.killpg(process.pid, signal_number)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=timeout)
            return
        except subprocess.TimeoutExpired:
            continue
    process.wait()


class StaticServer:
    """Serves one folder on 127.0.0.1 and a port the system picks, from a thread of this process.

    head_script, when given, runs in every page served before the page's own scripts: it is put
    first into the page's <head>, the one way to do that which every engine's driver allows.
    hold() keeps back the answers for the named files until release(), as a slow host would (for
    hold_limit seconds at most): the whole answer, or, with `after`, all but the headers and the
    first `after` bytes of the file. Every answer is noted in `requests` as (path, status).
    """

    def __init__(self, folder, head_script=None, hold_limit=60):
        self.folder = str(folder)
        self.head_script = head_script
        self.hold_limit = hold_limit
        self.holds = {}
        self.arrived = []  # the files asked for, in the order the requests came, answered or not
        self.requests = []
        handler = partial(_SiteHandler, self, directory=self.folder)
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    def hold(self, *names, after=None):
        for name in names:
            self.holds[name] = threading.Event()
            self.holds[name].after = after

    def release(self, *names):
        """Lets the held answers go: those for the files named, or all."""
        for name in names or list(self.holds):
            event = self.holds.pop(name, None)
            if event is not None:
                event.set()

    def requested(self, name):
        """How many requests have come for this file, answered or not."""
        return self.arrived.count(name)

    def close(self):
        self.release()
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(timeout=10)


class _SiteHandler(SimpleHTTPRequestHandler):
    def __init__(self, site, *args, **kwargs):
        self.site = site
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except ConnectionError:
            pass  # the page went away before its answer was sent, as when a test moves on to the next

    def log_request(self, code="-", size="-"):
        path = urllib.parse.urlsplit(self.path).path.lstrip("/")
        self.site.requests.append((path, int(code) if str(code).isdigit() else code))

    def do_GET(self):
        name = urllib.parse.urlsplit(self.path).path.lstrip("/")
        self.site.arrived.append(name)
        held = self.site.holds.get(name)
        if held is not None and held.after is not None:
            self._send_in_two_parts(held)
            return
        if held is not None:
            held.wait(timeout=self.site.hold_limit)
        if self.site.head_script is not None and (name.endswith(".html") or name == ""):
            path = self.translate_path(self.path)
            if os.path.isdir(path):
                path = os.path.join(path, "index.html")
            if os.path.isfile(path):
                with open(path, "rb") as page:
                    text = page.read()
                script = b"<script>" + self.site.head_script.encode() + b"</script>"
                text = text.replace(b"<head>", b"<head>" + script, 1)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(text)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(text)
                return
        super().do_GET()

    def _send_in_two_parts(self, held):
        """The file's headers and first held.after bytes now, the rest once the hold is released."""
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404, "File not found")
            return
        with open(path, "rb") as served:
            data = served.read()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:held.after])
        self.wfile.flush()
        held.wait(timeout=self.site.hold_limit)
        self.wfile.write(data[held.after:])

    def end_headers(self):
        # Each test opens the page afresh; nothing may come from a cache of an earlier one.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class Browser:
    """One browser of an engine, driven through its automation protocol. Subclasses implement the
    methods that raise NotImplementedError; the rest is built on them.

    What every driver does alike is here: a scratch folder (the profile) and a log for what the
    programs it starts print, the start of each program, the wait for the address it listens on,
    and closing: the session ended, then every program stopped and the folder removed."""

    name = ""
    # What the engine's own page processes are called on their command lines (for cpu_seconds).
    page_process_marker = ""

    def __init__(self, width=1024, height=768):
        self.version = ""
        self.process = None  # the process whose descendants are all of the browser
        self.helpers = []  # programs started beside it (an X server)
        self.scratch = tempfile.mkdtemp(prefix=f"dovrane-{self.name}-")
        self.log = open(os.path.join(self.scratch, f"{self.name}.log"), "w+")
        try:
            self._launch(width, height)
        except Exception:
            self.close()
            raise

    def _start(self, command, helper=False, **options):
        """Starts a program of the browser's with its output in the log: the browser (or its driver),
        or with `helper` one beside it."""
        process = start_program(command, stdout=self.log, stderr=self.log, **options)
        if helper:
            self.helpers.append(process)
        else:
            self.process, self.program = process, os.path.basename(command[0])
        return process

    def _log_tail(self):
        self.log.flush()
        with open(self.log.name) as log:
            return log.read()[-2000:]

    def _wait_for_address(self, read, what):
        """What read() gives once it gives something (the address the started program listens on); fails
        at once, with the end of the log, when the program ends first."""
        def address():
            if self.process.poll() is not None:
                raise BrowserError(f"{what}: {self.program} ended with status {self.process.returncode}: "
                                   f"{self._log_tail()}")
            return read()
        return wait_until(address, START_SECONDS, what, interval=0.05)

    def close(self):
        """Ends the session, stops everything started, and removes the scratch folder."""
        try:
            self._end_session()
        except Exception:
            pass  # the browser may be gone already: it is stopped below either way
        for process in [self.process, *self.helpers]:
            stop(process)
        self.log.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    # --- what each engine implements

    def _launch(self, width, height):
        """Starts the browser, connects to it, and makes its viewport width x height CSS pixels."""
        raise NotImplementedError

    def _end_session(self):
        """Ends the automation session and closes the connection, where there is one."""
        raise NotImplementedError

    def open(self, url):
        """Navigates the tab to url and waits until the document has loaded."""
        raise NotImplementedError

    def _evaluate_string(self, source):
        """Evaluates source, an expression whose value is a promise of a string, and returns the string."""
        raise NotImplementedError

    def press(self, *arrows):
        """Presses and releases each arrow key given ("Up", "Down", "Left" or "Right") in turn, as real
        keyboard input, all in one go (one command where the protocol allows)."""
        raise NotImplementedError

    def click(self, x, y):
        """Clicks the left button at (x, y) in CSS pixels of the viewport, as real pointer input."""
        raise NotImplementedError

    def set_viewport(self, width, height, scale=1):
        """Makes the viewport width x height CSS pixels at `scale` device pixels to one; raises Unsupported
        where the engine cannot."""
        raise NotImplementedError

    def _screenshot_png(self):
        """The viewport as it is shown now, as PNG bytes, in device pixels."""
        raise NotImplementedError

    def _hide(self):
        """Hides the page as a player does who looks at another tab: another tab in front of it (WebKit:
        the window minimized). Returns what _show needs to undo it."""
        raise NotImplementedError

    def _show(self, hidden):
        """Brings the page's tab to the front again, shown, and closes the other."""
        raise NotImplementedError

    # --- built on those

    def switch_tabs(self, while_hidden):
        """Hides the page while while_hidden() runs, as a player does who looks at another tab and
        comes back; the page's tab is in front and shown again after. Returns what while_hidden gave."""
        hidden = self._hide()
        try:
            return while_hidden()
        finally:
            self._show(hidden)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited), as JSON makes it."""
        text = self._evaluate_string(
            f"(async () => {{ const value = await ({expression}); "
            f"return value === undefined ? 'null' : JSON.stringify(value); }})()")
        return json.loads(text)

    def screenshot(self):
        """The viewport as an RGB picture (PIL.Image) in device pixels."""
        from PIL import Image
        # Whatever the page changed last is painted before the picture is taken.
        self.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(0))))")
        picture = Image.open(io.BytesIO(self._screenshot_png()))
        picture.load()
        return picture.convert("RGB")

    def processes(self):
        """The browser's own process and all of its descendants."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                    children.setdefault(int(fields[1]), []).append(int(entry))
                except OSError:
                    continue
        found, todo = [], [self.process.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(children.get(pid, []))
        return found

    def cpu_seconds(self):
        """CPU used so far: (the engine's page processes, all of the browser's processes)."""
        ticks = os.sysconf("SC_CLK_TCK")
        page = total = 0.0
        for pid in self.processes():
            try:
                with open(f"/proc/{pid}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{pid}/cmdline") as line:
                    command = line.read()
            except OSError:
                continue
            used = (int(fields[11]) + int(fields[12])) / ticks
            total += used
            if self.page_process_marker in command:
                page += used
        return page, total

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The keys as WebDriver names them, for the engines driven over WebDriver (BiDi or classic).
WEBDRIVER_KEYS = {"Up": "\ue013", "Down": "\ue015", "Left": "\ue012", "Right": "\ue014"}


class WebDriverInput:
    """Keys and clicks as WebDriver's input actions, which its BiDi and classic forms share; the driver
    sends them with its _perform(*sources)."""

    def press(self, *arrows):
        actions = [{"type": kind, "value": WEBDRIVER_KEYS[arrow]} for arrow in arrows for kind in ("keyDown", "keyUp")]
        self._perform({"type": "key", "id": "keyboard", "actions": actions})

    def click(self, x, y):
        self._perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})


def decode_base64(text):
    return base64.b64decode(text)
