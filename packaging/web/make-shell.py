#!/usr/bin/env python3
"""Writes the page's shell with its tab icon inlined: the game's own icon drawn at 32 x 32 by
packaging/icons/make-icons.py, as a PNG in a data: address, so that the page needs no icon file.

Usage: make-shell.py SHELL_IN ICON_SCRIPT SHELL_OUT
"""
import base64
import importlib.util
import sys


def main():
    shell_in, icon_script, shell_out = sys.argv[1:4]
    sys.dont_write_bytecode = True  # the build leaves nothing in the source tree
    found = importlib.util.spec_from_file_location("make_icons", icon_script)
    icons = importlib.util.module_from_spec(found)
    found.loader.exec_module(icons)
    icon = base64.b64encode(icons.png(32)).decode("ascii")
    with open(shell_in, encoding="utf-8") as source:
        text = source.read()
    if text.count("@DOVRANE_TAB_ICON@") != 1:
        sys.exit(f"make-shell.py: {shell_in} should name @DOVRANE_TAB_ICON@ once")
    with open(shell_out, "w", encoding="utf-8") as page:
        page.write(text.replace("@DOVRANE_TAB_ICON@", icon))


if __name__ == "__main__":
    main()
