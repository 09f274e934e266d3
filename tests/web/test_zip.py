"""The web page's zip as a host or a games portal takes it: the page's files at its root, a README,
a 630 x 500 cover picture drawn from the game's icon, and the notices of everything the page's
code carries, emscripten's runtime and libraries among them, as Debian's emscripten package has them.

Usage: test_zip.py ZIP
"""

import io
import os
import re
import sys
import unittest
import zipfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import BARS, BOARD_WHITE, FOOD_ORANGE, HEAD_GREEN, ICON_FRAME  # noqa: E402

ZIP = sys.argv.pop(1) if __name__ == "__main__" and len(sys.argv) > 1 else None

MEMBERS = ["README.txt", "cover.png", "dovrane.data", "dovrane.js", "dovrane.wasm", "index.html", "licenses/",
           "licenses/FreeType.txt", "licenses/NanumGothicCoding-OFL.txt", "licenses/SDL2.txt",
           "licenses/SDL2_ttf.txt", "licenses/debian-sources.txt", "licenses/dovrane.txt",
           "licenses/emscripten.txt"]
MUSL_COPYRIGHT = "/usr/share/emscripten/system/lib/libc/musl/COPYRIGHT"


class WebZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = zipfile.ZipFile(ZIP)

    @classmethod
    def tearDownClass(cls):
        cls.archive.close()

    def text(self, name):
        return self.archive.read(name).decode("utf-8")

    def test_the_pages_files_lie_at_the_root(self):
        self.assertEqual(self.archive.namelist(), MEMBERS)

    def test_the_readme_says_how_to_serve_and_upload_it(self):
        readme = self.text("README.txt")
        for words in ("index.html", "dovrane.js", "dovrane.wasm", "dovrane.data", "cover.png", "licenses/",
                      "python3 -m http.server --bind 127.0.0.1 8000", "application/wasm", "compress",
                      "games portal"):
            self.assertIn(words, readme)
        self.assertNotIn("@", readme, "a placeholder left in the README")

    def test_the_cover_is_the_icons_drawing_at_630_by_500(self):
        cover = Image.open(io.BytesIO(self.archive.read("cover.png")))
        self.assertEqual((cover.format, cover.size), ("PNG", (630, 500)))
        colours = {colour[:3] for _, colour in cover.convert("RGBA").getcolors(630 * 500)}
        alphas = {colour[3] for _, colour in cover.convert("RGBA").getcolors(630 * 500)}
        self.assertEqual(alphas, {255}, "an opaque picture")
        picture = cover.convert("RGB")
        for corner in ((0, 0), (629, 0), (0, 499), (629, 499)):
            self.assertEqual(picture.getpixel(corner), BARS, f"the page's colour at {corner}")
        # The icon's board, frame, head and food, at the icon's proportions: the board 448 wide.
        self.assertTrue({HEAD_GREEN, FOOD_ORANGE, BOARD_WHITE, ICON_FRAME} <= colours, f"the icon's colours: {sorted(colours)[:20]}")
        self.assertEqual(picture.getpixel((200, 140)), BOARD_WHITE, "the board's white in the icon's cell (1, 1)")
        self.assertEqual(picture.getpixel((420, 305)), FOOD_ORANGE, "the food in the icon's cell (5, 4)")

    def test_the_notices_cover_what_the_pages_code_carries(self):
        notices = self.text("licenses/emscripten.txt")
        with open(MUSL_COPYRIGHT, encoding="utf-8") as musl:
            self.assertIn(musl.read().strip("\n"), notices, "musl's COPYRIGHT as Debian ships it")
        # Debian's paragraphs for the runtime, the C library, libc++, libc++abi and compiler-rt.
        for files in ("Files:\n *\n", "Files:\n system/lib/libc/musl/*\n", "Files:\n system/lib/libcxx/*\n",
                      "Files:\n system/lib/libcxxabi/*\n", "Files:\n system/lib/compiler-rt/*\n",
                      " system/lib/dlmalloc.c\n", " src/library.js\n"):
            self.assertIn(files, notices)
        # Every licence named is given in full: in a paragraph of its own, or in the paragraph that names
        # it. Which licences those are depends on the emscripten release's copyright file; these three
        # are named by both Debian 12's and Debian 13's.
        for licence in ("License: Expat\n Permission is hereby granted", "License: NCSA~Mozilla\n",
                        "License: Apache-2.0\n"):
            self.assertIn(licence, notices)
        blocks = re.split(r"\n[ \t]*\n", notices)
        given = {block.split("\n", 1)[0][len("License: "):].strip().lower() for block in blocks
                 if block.startswith("License: ") and "\n " in block}
        for block in blocks:
            if block.startswith("Files:"):
                named = re.search(r"^License: (.*)((?:\n .*)*)", block, re.MULTILINE)
                for name in re.split(r"\s+(?:or|and)\s+", re.sub(r"\s+with\s+.*$", "", named[1].strip())):
                    self.assertTrue(name.lower() in given or named[2].strip(), f"the text of {name}, named in {block}")
        self.assertNotIn("tests/third_party", notices, "paragraphs for files the page does not carry")


if __name__ == "__main__":
    unittest.main(verbosity=2)
