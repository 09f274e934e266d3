#!/usr/bin/env python3
"""Draws the game's icon, a snake and its food on the white board, as an SVG and as PNGs.

The files it writes are kept in the repository; run it again only after changing the picture.
"""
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
    for cell, color in squares():
        x, y, side = square_box(cell)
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


def png(size, samples=4):
    scale = CANVAS / size
    rows = []
    for row in range(size):
        line = bytearray([0])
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
                line += bytes(4)
                continue
            line += bytes(round(totals[channel] / coverage) for channel in range(3))
            line.append(round(255 * coverage / samples ** 2))
        rows.append(bytes(line))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    here = Path(__file__).resolve().parent
    (here / "org.dovrane.Dovrane.svg").write_text(svg())
    for size in (48, 128, 256):
        (here / f"org.dovrane.Dovrane-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
