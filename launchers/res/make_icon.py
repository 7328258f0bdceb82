#!/usr/bin/env python3
"""Draws the launchers' program icon (a small window frame with a play mark)
and writes it as a Windows .ico with 16, 32 and 48 pixel 32-bit images.

    python3 make_icon.py Tesvia.ico
"""
import struct
import sys


def pixel(size, x, y):
    """BGRA of one pixel; y counts from the top."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    margin = 1.5 / size if size <= 16 else 2.0 / size
    if not (margin <= u <= 1 - margin and margin <= v <= 1 - margin):
        return (0, 0, 0, 0)
    # Title bar of the window.
    if v < 0.28:
        return (0xA0, 0x50, 0x10, 0xFF)
    # Play triangle in the client area.
    cy = 0.63
    if 0.38 <= u and abs(v - cy) <= (0.62 - u) * 0.9 and u <= 0.66:
        return (0xFF, 0xFF, 0xFF, 0xFF)
    edge = 1.0 / size
    if u < margin + edge or u > 1 - margin - edge or v > 1 - margin - edge:
        return (0xA0, 0x50, 0x10, 0xFF)
    return (0xE8, 0x98, 0x38, 0xFF)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):
        rows.append(b"".join(bytes(pixel(size, x, y)) for x in range(size)))
    colour = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_row)
        for x in range(size):
            if pixel(size, x, y)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def main(path):
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
