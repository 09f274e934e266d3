"""The Python tests' oracle (tests/oracle.py) held to the C++ tests' own literals: every colour the C++
tests write out under a name of the palette has the oracle's value, so the two suites cannot come to
expect different games. Also the oracle's answer to the shell scripts."""

import pathlib
import re
import subprocess
import sys
import unittest

TESTS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(TESTS))
import oracle  # noqa: E402

# The C++ tests' names for each colour of the oracle's, in whichever file under tests/ they stand.
CXX_NAMES = {"BOARD_WHITE": "BOARD_WHITE", "FOOD_ORANGE": "FOOD_ORANGE", "HEAD_GREEN": "HEAD_GREEN",
             "SNAKE_HEAD": "HEAD_GREEN", "TAIL_GREY": "TAIL_GREY", "SNAKE_TAIL": "TAIL_GREY",
             "TEXT_GRAY": "TEXT_GREY", "TEXT_GREY": "TEXT_GREY", "BARS": "BARS"}
# `constexpr Color FOOD_ORANGE{250, 150, 0};`, as the C++ tests write a colour.
CXX_COLOUR = re.compile(r"constexpr\s+\w+\s+(\w+)\s*\{\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\}")


def cxx_colours():
    """(file, name, value) of every colour of the palette the C++ tests write out."""
    found = []
    for path in sorted(TESTS.rglob("*.[ch]pp")):
        for match in CXX_COLOUR.finditer(path.read_text(encoding="utf-8")):
            if match[1] in CXX_NAMES:
                found.append((path.relative_to(TESTS), match[1], tuple(int(n) for n in match.group(2, 3, 4))))
    return found


class Oracle(unittest.TestCase):
    def test_the_cxx_tests_expect_the_same_colours(self):
        found = cxx_colours()
        for path, name, value in found:
            with self.subTest(f"{path}: {name}"):
                wanted = getattr(oracle, CXX_NAMES[name])
                self.assertEqual(value, wanted, f"{path} has {name} {value}; tests/oracle.py has "
                                                f"{CXX_NAMES[name]} {wanted}")
        # Each of the oracle's colours is one the C++ tests use too: none is compared with nothing.
        self.assertEqual({CXX_NAMES[name] for _, name, _ in found}, set(CXX_NAMES.values()),
                         "colours of the oracle's that no C++ test writes out")

    def test_the_scripts_get_each_colour_as_a_histogram_writes_it(self):
        answer = subprocess.run([sys.executable, str(TESTS / "oracle.py"), "hex", "FOOD_ORANGE", "BOARD_WHITE",
                                 "BARS"], capture_output=True, text=True, check=True)
        self.assertEqual(answer.stdout.split("\n"), [oracle.hex_colour(c) for c in (oracle.FOOD_ORANGE,
                                                                                    oracle.BOARD_WHITE, oracle.BARS)] + [""])
        self.assertEqual(oracle.hex_colour((1, 171, 255)), "#01ABFF", "two upper-case hex digits a channel")
        for wrong in (["hex", "NO_SUCH_COLOUR"], ["hex", "CENTRE"], ["hex"], ["FOOD_ORANGE"]):
            with self.subTest(wrong):
                refused = subprocess.run([sys.executable, str(TESTS / "oracle.py"), *wrong], capture_output=True,
                                         text=True)
                self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                self.assertTrue(refused.stderr, "a refusal says why")


if __name__ == "__main__":
    unittest.main()
