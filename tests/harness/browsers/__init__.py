"""Browsers for the web page's tests and benchmarks: one small interface (common.Browser), one driver per
engine. start("chromium" | "firefox" | "webkit") gives a started browser; close() stops all it started."""

from .common import ARROWS, Browser, BrowserError, StaticServer, Unsupported, seconds, wait_until  # noqa: F401

__all__ = ["ARROWS", "Browser", "BrowserError", "ENGINES", "StaticServer", "Unsupported", "parse_with_engines",
           "seconds", "start", "wait_until"]

ENGINES = ("chromium", "firefox", "webkit")


def start(engine, width=1024, height=768):
    """A fresh browser of the engine whose viewport is width x height CSS pixels."""
    if engine == "chromium":
        from .chromium import Chromium
        return Chromium(width, height)
    if engine == "firefox":
        from .firefox import Firefox
        return Firefox(width, height)
    if engine == "webkit":
        from .webkit import WebKit
        return WebKit(width, height)
    raise BrowserError(f"no driver for the engine {engine!r}; there are {', '.join(ENGINES)}")


def parse_with_engines(parser):
    """A benchmark's command line, parsed by `parser` with --engines added (a comma-separated list of
    engines, all unless given): (the options, the engines named). An unknown engine is a usage error."""
    parser.add_argument("--engines", default=",".join(ENGINES))
    options = parser.parse_args()
    names = options.engines.split(",")
    unknown = [name for name in names if name not in ENGINES]
    if unknown:
        parser.error(f"unknown engine {unknown[0]!r}; known: {', '.join(ENGINES)}")
    return options, names
