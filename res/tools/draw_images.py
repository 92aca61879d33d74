#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's pictures as 16-colour Windows images.

  bitmap 132  programmer.bmp     75 x 75  the programmer box with its 32-pin socket (panel)
  bitmap 138  busy.bmp           64 x 64  the "busy" sign (busy window)
  icon 129    quandelscope.ico   32 x 32  the program's icon: a chip under a magnifying glass
              icons/<n>/quandelscope.png  the same icon for the desktop's icon theme, at
                                          32 x 32 and enlarged pixel for pixel to 64 and 128

The images are committed; run this again only to change the artwork:
  res/tools/draw_images.py res/            (writes the three files and the icon's PNGs)
  res/tools/draw_images.py res/ /tmp/prev  (also writes PNG previews, eight times enlarged)
Only the standard library is used.
"""
import math
import os
import struct
import sys
import zlib

# The standard 16-colour palette of the Windows dialogs, in its usual order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = -1  # transparent (icon only)


class Canvas:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.px = [[colour] * width for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.fill(x0, y0, x1, y0, c)
        self.fill(x0, y1, x1, y1, c)
        self.fill(x0, y0, x0, y1, c)
        self.fill(x1, y0, x1, y1, c)

    def bevel(self, x0, y0, x1, y1, light, dark):
        """A raised edge: light top and left, dark bottom and right."""
        self.fill(x0, y0, x1, y0, light)
        self.fill(x0, y0, x0, y1, light)
        self.fill(x0, y1, x1, y1, dark)
        self.fill(x1, y0, x1, y1, dark)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        """All pixels whose centre lies within r of (cx, cy)."""
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def polygon(self, points, c):
        """Pixels whose centre lies inside the polygon (even-odd rule)."""
        ys = [p[1] for p in points]
        xs = [p[0] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            for x in range(int(min(xs)), int(max(xs)) + 1):
                px, py = x + 0.5, y + 0.5
                inside = False
                j = len(points) - 1
                for i in range(len(points)):
                    xi, yi = points[i]
                    xj, yj = points[j]
                    if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                        inside = not inside
                    j = i
                if inside:
                    self.put(x, y, c)


# ---- bitmap 132: the programmer box seen from above ----

def draw_programmer():
    c = Canvas(75, 75, SILVER)
    # Printer cable leaving the box at the top, with its strain relief.
    c.fill(34, 0, 38, 5, BLACK)
    c.fill(35, 0, 37, 5, GRAY)
    c.fill(31, 4, 41, 7, BLACK)
    c.fill(32, 5, 40, 6, GRAY)
    # Box body with a raised edge and a shadow.
    c.fill(5, 10, 71, 73, GRAY)       # shadow
    c.fill(3, 8, 69, 71, SILVER)
    c.frame(3, 8, 69, 71, BLACK)
    c.bevel(4, 9, 68, 70, WHITE, GRAY)
    # Top panel, slightly recessed.
    c.fill(8, 12, 64, 67, SILVER)
    c.bevel(8, 12, 64, 67, GRAY, WHITE)
    # ZIF socket: body, two rows of 16 contacts, pin-1 notch, lever.
    c.frame(19, 13, 51, 66, BLACK)
    c.fill(20, 14, 50, 65, WHITE)
    c.fill(21, 64, 50, 65, SILVER)    # body shading
    c.fill(50, 15, 50, 65, SILVER)
    c.fill(32, 14, 38, 15, GRAY)      # notch at the pin-1 end
    c.fill(33, 16, 37, 16, GRAY)
    for row in range(16):
        y = 17 + 3 * row
        for x in (23, 45):
            c.fill(x, y, x + 2, y + 1, BLACK)
            c.put(x + 1, y, GRAY)
    c.fill(21, 17, 21, 18, RED)       # pin-1 mark
    c.fill(55, 19, 57, 64, BLACK)     # lever rod
    c.fill(56, 20, 56, 63, GRAY)
    c.fill(54, 14, 58, 20, BLACK)     # lever knob
    c.fill(55, 15, 57, 19, RED)
    c.put(55, 15, WHITE)
    # Busy and power lamps, bottom left.
    c.fill(10, 48, 14, 52, BLACK)
    c.fill(11, 49, 13, 51, RED)
    c.put(11, 49, WHITE)
    c.fill(10, 56, 14, 60, BLACK)
    c.fill(11, 57, 13, 59, LIME)
    c.put(11, 57, WHITE)
    # Screws in the corners.
    for x, y in ((6, 11), (65, 11), (6, 67), (65, 67)):
        c.fill(x, y, x + 1, y + 1, GRAY)
        c.put(x, y, BLACK)
    return c


# ---- bitmap 138: the busy sign ----

def draw_busy():
    c = Canvas(64, 64, SILVER)
    c.disc(32, 32, 30.5, BLACK)
    c.disc(32, 32, 29.5, RED)
    c.disc(32, 32, 23.5, BLACK)
    c.disc(32, 32, 22.5, WHITE)
    # Hourglass: two caps and two glass bulbs with sand running down.
    c.fill(21, 14, 42, 17, OLIVE)
    c.frame(21, 14, 42, 17, BLACK)
    c.fill(21, 46, 42, 49, OLIVE)
    c.frame(21, 46, 42, 49, BLACK)
    top = [(24, 18), (40, 18), (40, 22), (33.5, 31), (33.5, 33), (40, 42), (40, 46),
           (24, 46), (24, 42), (30.5, 33), (30.5, 31), (24, 22)]
    c.polygon(top, BLACK)
    inner = [(25, 19), (39, 19), (39, 22.3), (32.5, 31.5), (32.5, 32.5), (39, 41.7), (39, 45),
             (25, 45), (25, 41.7), (31.5, 32.5), (31.5, 31.5), (25, 22.3)]
    c.polygon(inner, AQUA)
    c.polygon([(27, 23), (37, 23), (32, 30)], YELLOW)      # sand left above
    c.fill(31, 31, 32, 40, YELLOW)                          # the running stream
    c.polygon([(26, 45), (38, 45), (32, 38)], YELLOW)       # the heap below
    c.line(26, 20, 26, 22, WHITE)                           # glint
    return c


# ---- icon 129: a chip under a magnifying glass ----

def draw_icon():
    c = Canvas(32, 32, CLEAR)
    # DIP chip with eight legs a side.
    c.fill(3, 4, 20, 27, BLACK)
    c.fill(4, 5, 19, 26, GRAY)
    c.fill(4, 5, 19, 5, SILVER)
    c.disc(11.5, 5, 2, BLACK)
    for i in range(8):
        y = 6 + 3 * i
        c.fill(0, y, 2, y + 1, SILVER)
        c.fill(0, y + 1, 2, y + 1, GRAY)
        c.fill(21, y, 23, y + 1, SILVER)
        c.fill(21, y + 1, 23, y + 1, GRAY)
    # Magnifying glass over the chip's corner.
    c.disc(19, 16, 9.5, BLACK)
    c.disc(19, 16, 8.2, NAVY)
    c.disc(19, 16, 7, AQUA)
    c.disc(16.5, 13.5, 2.2, WHITE)
    for k in range(-1, 2):
        c.line(25 + k, 23, 30 + k, 28, OLIVE)
    c.line(26, 22, 31, 27, BLACK)
    c.line(24, 24, 29, 29, BLACK)
    c.line(29, 29, 31, 27, BLACK)
    return c


# ---- Windows file formats, 4 bits a pixel ----

def dib_rows(canvas, transparent_as=BLACK):
    """The pixel rows of a 4-bit DIB: bottom-up, two pixels a byte, rows padded to 32 bits."""
    stride = ((canvas.width * 4 + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(canvas.height)):
        row = bytearray(stride)
        for x in range(canvas.width):
            v = canvas.px[y][x]
            v = transparent_as if v == CLEAR else v
            row[x // 2] |= (v << 4) if x % 2 == 0 else v
        out += row
    return bytes(out)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def info_header(width, height, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_bytes, 2835, 2835, 16, 0)


def bmp(canvas):
    pixels = dib_rows(canvas)
    header = info_header(canvas.width, canvas.height, len(pixels)) + palette_bytes()
    offset = 14 + len(header)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + pixels


def ico(canvas):
    pixels = dib_rows(canvas)
    mask_stride = ((canvas.width + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(canvas.height)):
        row = bytearray(mask_stride)
        for x in range(canvas.width):
            if canvas.px[y][x] == CLEAR:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    image = info_header(canvas.width, canvas.height * 2, len(pixels) + len(mask))
    image += palette_bytes() + pixels + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", canvas.width, canvas.height, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png_preview(canvas, scale):
    """An enlarged PNG for looking at the artwork (transparent shown as a checkerboard)."""
    rows = bytearray()
    for y in range(canvas.height * scale):
        rows.append(0)
        for x in range(canvas.width * scale):
            v = canvas.px[y // scale][x // scale]
            if v == CLEAR:
                rgb = (0xFF, 0xFF, 0xFF) if ((x // 4 + y // 4) % 2) else (0xDD, 0xDD, 0xDD)
            else:
                rgb = PALETTE[v]
            rows += bytes(rgb)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    w, h = canvas.width * scale, canvas.height * scale
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def png_icon(canvas, scale):
    """The icon as an RGBA PNG for the desktop, each pixel a square of `scale` pixels."""
    rows = bytearray()
    for y in range(canvas.height * scale):
        rows.append(0)
        for x in range(canvas.width * scale):
            v = canvas.px[y // scale][x // scale]
            rows += bytes((0, 0, 0, 0)) if v == CLEAR else bytes(PALETTE[v] + (0xFF,))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    w, h = canvas.width * scale, canvas.height * scale
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


ICON_THEME_SCALES = (1, 2, 4)  # 32, 64 and 128 pixels


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    preview = sys.argv[2] if len(sys.argv) > 2 else None
    images = {
        "programmer.bmp": (draw_programmer(), bmp),
        "busy.bmp": (draw_busy(), bmp),
        "quandelscope.ico": (draw_icon(), ico),
    }
    for name, (canvas, encode) in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(encode(canvas))
        if preview:
            os.makedirs(preview, exist_ok=True)
            with open(os.path.join(preview, name.rsplit(".", 1)[0] + ".png"), "wb") as f:
                f.write(png_preview(canvas, 8))
    for scale in ICON_THEME_SCALES:
        folder = os.path.join(out, "icons", str(32 * scale))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "quandelscope.png"), "wb") as f:
            f.write(png_icon(images["quandelscope.ico"][0], scale))


if __name__ == "__main__":
    main()
