#!/usr/bin/env python3
"""Writes MenuMark.bmp, the context menu's item mark: 16 x 16 pixels, 8 bits
per pixel, bottom-up, with a 256-entry palette (a blue diamond with a light
centre on white). Run it again only to change the picture."""
import os
import struct

W = H = 16
palette = [(255, 255, 255), (176, 96, 32), (240, 200, 120), (64, 32, 0)]  # BGR
palette += [(0, 0, 0)] * (256 - len(palette))

rows = []
for y in range(H):
    row = bytearray()
    for x in range(W):
        d = abs(x - 7.5) + abs(y - 7.5)
        row.append(3 if 6.5 < d <= 7.5 else 1 if d <= 6.5 and d > 3 else 2 if d <= 3 else 0)
    rows.append(bytes(row))
pixels = b"".join(reversed(rows))  # bottom-up; 16-byte rows need no padding

offset = 14 + 40 + 256 * 4
header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (b, g, r) in palette)
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MenuMark.bmp")
with open(out, "wb") as f:
    f.write(header + info + pal + pixels)
