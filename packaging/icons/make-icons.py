#!/usr/bin/env python3
"""Draws the game's icon, a snake and its food on the white board, as an SVG and as PNGs.

The files it writes are kept in the repository; run it again only after changing the picture.
With --ico FILE it writes the Windows program's icon instead, in every size Windows asks for,
which the Windows build makes from this drawing each time; with --cover FILE, the web page's
630 x 500 cover picture for games portals (the same drawing on the page's colour), which the web
build makes each time.
"""
import argparse
import struct
import zlib
from pathlib import Path

CANVAS = 256
CELL = 32
BOARD_ORIGIN = 16
INSET = 2
# Head first, in board cells; the snake is shaded like the game's, olive green to grey.
SNAKE = [(5, 2), (4, 2), (3, 2), (3, 3), (3, 4), (2, 4), (1, 4)]
FOOD = (5, 4)
ORANGE = (250, 150, 0)
WHITE = (255, 255, 255)
FRAME = (150, 150, 150)
FRAME_WIDTH = 6
FRAME_MARGIN = 6
FRAME_RADIUS = 28


def segment_color(index):
    share = index / (len(SNAKE) - 1)
    return (int(100 + 50 * share), 150, int(150 * share))


def squares():
    for index, cell in enumerate(SNAKE):
        yield cell, segment_color(index)
    yield FOOD, ORANGE


def square_box(cell):
    x = BOARD_ORIGIN + CELL * cell[0] + INSET
    y = BOARD_ORIGIN + CELL * cell[1] + INSET
    return x, y, CELL - 2 * INSET


# Where each square lies, worked out once: every point of every image is looked up here.
SQUARE_BOXES = [(square_box(cell), color) for cell, color in squares()]


def hex_color(color):
    return "#%02x%02x%02x" % color


def svg():
    outer = CANVAS - 2 * FRAME_MARGIN
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" viewBox="0 0 {CANVAS} {CANVAS}">',
        f'  <rect x="{FRAME_MARGIN}" y="{FRAME_MARGIN}" width="{outer}" height="{outer}" rx="{FRAME_RADIUS}"'
        f' fill="{hex_color(WHITE)}" stroke="{hex_color(FRAME)}" stroke-width="{FRAME_WIDTH}"/>',
    ]
    for cell, color in squares():
        x, y, side = square_box(cell)
        lines.append(f'  <rect x="{x}" y="{y}" width="{side}" height="{side}" fill="{hex_color(color)}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def inside_rounded(px, py, left, top, size, radius):
    right, bottom = left + size, top + size
    if not (left <= px < right and top <= py < bottom):
        return False
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2


def color_at(px, py):
    """The colour and opacity of one point of the 256-unit canvas."""
    for (x, y, side), color in SQUARE_BOXES:
        if x <= px < x + side and y <= py < y + side:
            return color, 1.0
    half = FRAME_WIDTH / 2
    outer_left = FRAME_MARGIN - half
    if not inside_rounded(px, py, outer_left, outer_left, CANVAS - 2 * outer_left, FRAME_RADIUS + half):
        return (0, 0, 0), 0.0
    inner_left = FRAME_MARGIN + half
    if inside_rounded(px, py, inner_left, inner_left, CANVAS - 2 * inner_left, FRAME_RADIUS - half):
        return WHITE, 1.0
    return FRAME, 1.0


def pixels(size, samples=4):
    """The icon drawn at `size` x `size`, top row first: rows of (red, green, blue, alpha)."""
    scale = CANVAS / size
    rows = []
    for row in range(size):
        line = []
        for column in range(size):
            totals = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    color, alpha = color_at((column + (sx + 0.5) / samples) * scale,
                                            (row + (sy + 0.5) / samples) * scale)
                    for channel in range(3):
                        totals[channel] += color[channel] * alpha
                    totals[3] += alpha
            coverage = totals[3]
            if coverage == 0:
                line.append((0, 0, 0, 0))
                continue
            line.append(tuple(round(totals[channel] / coverage) for channel in range(3)) +
                        (round(255 * coverage / samples ** 2),))
        rows.append(line)
    return rows


def png(size, drawn=None):
    """A PNG of the icon drawn at `size` x `size`, or of the picture `drawn` (rows of RGBA)."""
    drawn = drawn or pixels(size)
    rows = [bytes([0]) + bytes(channel for pixel in line for channel in pixel) for line in drawn]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", len(drawn[0]), len(drawn), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


COVER_WIDTH, COVER_HEIGHT, COVER_ICON = 630, 500, 448
PAGE = (32, 34, 40)  # the web page's colour round the board: the desktop game's bars


def cover():
    """The cover picture: the icon drawn COVER_ICON pixels wide, centred on the page's colour, opaque.
    A pixel whose four corners show the same colour is that colour; only the others are sampled
    4 x 4, as the icons are (no part of the drawing is narrower than a pixel at this size)."""
    scale = CANVAS / COVER_ICON
    corners = [[color_at(column * scale, row * scale) for column in range(COVER_ICON + 1)]
               for row in range(COVER_ICON + 1)]
    left, top = (COVER_WIDTH - COVER_ICON) // 2, (COVER_HEIGHT - COVER_ICON) // 2
    picture = [[PAGE + (255,)] * COVER_WIDTH for _ in range(COVER_HEIGHT)]
    for row in range(COVER_ICON):
        for column in range(COVER_ICON):
            color, alpha = corners[row][column]
            if corners[row][column + 1] == corners[row + 1][column] == corners[row + 1][column + 1] == (color, alpha):
                coverage = alpha
            else:
                totals = [0.0, 0.0, 0.0]
                coverage = 0.0
                for sy in range(4):
                    for sx in range(4):
                        sample, opacity = color_at((column + (sx + 0.5) / 4) * scale, (row + (sy + 0.5) / 4) * scale)
                        for channel in range(3):
                            totals[channel] += sample[channel] * opacity / 16
                        coverage += opacity / 16
                color = tuple(totals[channel] / coverage if coverage else 0 for channel in range(3))
            picture[top + row][left + column] = tuple(
                round(color[channel] * coverage + PAGE[channel] * (1 - coverage)) for channel in range(3)) + (255,)
    return picture


ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)


def dib(size, drawn):
    """One image of an .ico in the bitmap form every Windows reads: a BITMAPINFOHEADER of twice
    the height, the 32-bit BGRA rows bottom row first, then the 1-bit mask of the transparent
    pixels, each of its rows padded to 32 bits."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, a)) for line in reversed(drawn) for r, g, b, a in line)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = bytearray()
    for line in reversed(drawn):
        bits = bytearray(mask_row_bytes)
        for column, pixel in enumerate(line):
            if pixel[3] == 0:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bits
    return header + colours + bytes(mask)


def ico():
    """The .ico: the sizes up to 128 as bitmaps, 256 as a PNG, as Windows since Vista reads it."""
    images = []
    for size in ICO_SIZES:
        drawn = pixels(size)
        images.append((size, png(size, drawn) if size == 256 else dib(size, drawn)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--ico", type=Path, help="write the Windows program's icon to this file, and nothing else")
    arguments.add_argument("--cover", type=Path, help="write the web page's cover picture to this file, and nothing else")
    options = arguments.parse_args()
    ico_file = options.ico
    if options.cover:
        options.cover.parent.mkdir(parents=True, exist_ok=True)
        options.cover.write_bytes(png(0, cover()))
        return
    if ico_file:
        ico_file.parent.mkdir(parents=True, exist_ok=True)
        ico_file.write_bytes(ico())
        return
    here = Path(__file__).resolve().parent
    (here / "org.dovrane.Dovrane.svg").write_text(svg())
    for size in (48, 128, 256):
        (here / f"org.dovrane.Dovrane-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
