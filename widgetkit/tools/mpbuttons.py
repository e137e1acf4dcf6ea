#!/usr/bin/env python3
"""Draws the media player's 27 button pictures as 16-colour BMP files: for each of the nine
buttons an enabled picture (black shape with a thin grey and white edge), a disabled one (the
outline only, hollow, in grey and white) and a coloured one (the shape filled with its colour),
all on olive, the colour the bar draws transparent.

    python3 widgetkit/tools/mpbuttons.py widgetkit/res/BITMAP
"""
import struct
import sys

# The 16-colour palette (RGB); index 3 is olive.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
OLIVE, BLACK, GREY, WHITE = 3, 0, 7, 15
RED, GREEN, YELLOW, BLUE = 9, 10, 11, 12


def triangle_right(x0, y0, w, h):
    """Points of a right-pointing triangle in the box (x0, y0, w, h)."""
    pts = set()
    for y in range(h):
        half = min(y, h - 1 - y)
        for x in range(min(w, half + 1)):
            pts.add((x0 + x, y0 + y))
    return pts


def triangle_left(x0, y0, w, h):
    return {(x0 + w - 1 - (x - x0), y) for (x, y) in triangle_right(x0, y0, w, h)}


def box(x0, y0, w, h):
    return {(x, y) for x in range(x0, x0 + w) for y in range(y0, y0 + h)}


def disc(cx, cy, r):
    return {(x, y) for x in range(cx - r - 1, cx + r + 2) for y in range(cy - r - 1, cy + r + 2)
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r}


def triangle_up(x0, y0, w, h):
    pts = set()
    for y in range(h):
        half = y * (w // 2) // max(h - 1, 1)
        for x in range(w // 2 - half, w // 2 + half + 1):
            pts.add((x0 + x, y0 + y))
    return pts


# name, size, shape points, colour
BUTTONS = [
    ("MPPLAY", (17, 16), lambda: triangle_right(5, 2, 8, 12), GREEN),
    ("MPPAUSE", (13, 16), lambda: box(2, 2, 3, 12) | box(8, 2, 3, 12), YELLOW),
    ("MPSTOP", (17, 16), lambda: box(3, 3, 11, 10), RED),
    ("MPNEXT", (21, 16), lambda: triangle_right(5, 2, 7, 12) | box(13, 2, 3, 12), BLUE),
    ("MPPREV", (20, 16), lambda: box(4, 2, 3, 12) | triangle_left(8, 2, 7, 12), BLUE),
    ("MPSTEP", (21, 16), lambda: box(3, 2, 2, 12) | box(7, 2, 2, 12) | triangle_right(11, 2, 7, 12), BLUE),
    ("MPBACK", (21, 16), lambda: triangle_left(3, 2, 7, 12) | box(12, 2, 2, 12) | box(16, 2, 2, 12), BLUE),
    ("MPRECORD", (13, 13), lambda: disc(6, 6, 4), RED),
    ("MPEJECT", (19, 16), lambda: triangle_up(3, 2, 13, 7) | box(3, 11, 13, 3), BLUE),
]


def outline(shape):
    return {p for p in shape
            if any((p[0] + dx, p[1] + dy) not in shape for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}


def draw(size, shape, glyph, colour):
    w, h = size
    px = [[OLIVE] * w for _ in range(h)]

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            px[y][x] = c

    if glyph == "DI":
        # Hollow: a white outline shifted down-right under a grey one, as engraved.
        for (x, y) in outline(shape):
            put(x + 1, y + 1, WHITE)
        for (x, y) in outline(shape):
            put(x, y, GREY)
        return px
    # The edge: white below and right, grey above and left; then the shape itself.
    for (x, y) in shape:
        put(x + 1, y + 1, WHITE)
        put(x - 1, y - 1, GREY)
    for (x, y) in shape:
        put(x, y, colour if glyph == "CL" else BLACK)
    if glyph == "CL":
        for (x, y) in outline(shape):
            put(x, y, BLACK)
    return px


def bmp(px):
    h, w = len(px), len(px[0])
    stride = ((w + 1) // 2 + 3) // 4 * 4
    rows = b""
    for row in reversed(px):
        data = bytearray(stride)
        for x, c in enumerate(row):
            data[x // 2] |= c << (4 if x % 2 == 0 else 0)
        rows += bytes(data)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
    return header + info + palette + rows


def main(out):
    for name, size, shape, colour in BUTTONS:
        points = shape()
        for glyph in ("EN", "DI", "CL"):
            w, h = size
            if name == "MPPAUSE" and glyph == "DI":
                w = 12  # the disabled pause picture is one column narrower
            with open(f"{out}/{glyph}_{name}.bmp", "wb") as f:
                f.write(bmp(draw((w, h), points, glyph, colour)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "widgetkit/res/BITMAP")
