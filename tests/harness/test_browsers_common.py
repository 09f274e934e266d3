"""The browsers' shared harness held to its promise that nothing it starts outlives the test run: a
program started by a test process that is then killed outright, with no close() run, goes with it."""

import os
import signal
import subprocess
import sys
import textwrap
import time
import unittest

HARNESS = os.path.dirname(os.path.abspath(__file__))


def runs(pid):
    """Whether pid names a running process: neither gone nor a zombie waiting to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


class StartedProgram(unittest.TestCase):
    def test_dies_with_the_test_process_that_started_it(self):
        test_process = subprocess.Popen([sys.executable, "-B", "-c", textwrap.dedent(f"""
            import sys, time
            sys.path.insert(0, {HARNESS!r})
            from browsers.common import start_program
            print(start_program(["sleep", "300"]).pid, flush=True)
            time.sleep(300)
            """)], stdout=subprocess.PIPE, text=True)
        try:
            started = test_process.stdout.readline().strip()
        finally:
            test_process.send_signal(signal.SIGKILL)
            test_process.wait()
            test_process.stdout.close()
        self.assertTrue(started.isdigit(), f"the test process started no program: {started!r}")
        sleeper = int(started)
        deadline = time.monotonic() + 60
        while runs(sleeper) and time.monotonic() < deadline:
            time.sleep(0.05)
        if runs(sleeper):
            os.kill(sleeper, signal.SIGKILL)
            self.fail(f"sleep {sleeper} outlived the test process that started it")


if __name__ == "__main__":
    unittest.main()
