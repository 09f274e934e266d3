"""Browsers for the web page's tests and benchmarks: one small interface (common.Browser), one driver per
engine. start("chromium" | "firefox" | "webkit") gives a started browser; close() stops all it started."""

from .common import ARROWS, Browser, BrowserError, StaticServer, Unsupported, seconds, wait_until  # noqa: F401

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
