#!/usr/bin/env python3
"""Turns a text drawing into a 4-bit BMP with the standard 16-colour palette.

Usage: drawing_bmp.py DRAWING.txt OUTPUT.bmp WIDTH HEIGHT

Drawing format, one item a line:
  // comment
  legend C INDEX [description]   character C stands for palette index INDEX (0-15)
  any other non-empty line       one pixel row, top row first, one character per pixel
The size is given on the command line so that a drawing of the wrong size stops the build.
"""
import struct
import sys

# Windows' 16-colour palette (index 13 = magenta), as (red, green, blue).
PALETTE = (
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
)


def fail(where, why):
    sys.exit(f"{where}: {why}")


def read_drawing(path):
    """Returns the rows as lists of palette indexes."""
    legend, rows = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = f"{path}:{number}"
            if not line or line.startswith("//"):
                continue
            if line.startswith("legend "):
                fields = line.split()
                if len(fields) < 3 or len(fields[1]) != 1 or not fields[2].isdigit():
                    fail(where, "expected: legend C INDEX [description]")
                if int(fields[2]) >= len(PALETTE):
                    fail(where, "palette index above 15")
                legend[fields[1]] = int(fields[2])
                continue
            unknown = set(line) - legend.keys()
            if unknown:
                fail(where, f"characters not in the legend: {''.join(sorted(unknown))}")
            rows.append([legend[c] for c in line])
    return rows


def check_size(rows, width, height, path):
    if len(rows) != height:
        fail(path, f"{len(rows)} rows, expected {height}")
    for y, row in enumerate(rows):
        if len(row) != width:
            fail(path, f"row {y} has {len(row)} pixels, expected {width}")


def bmp_bytes(rows):
    width, height = len(rows[0]), len(rows)
    stride = ((width * 4 + 31) // 32) * 4  # rows padded to 32 bits
    pixels = bytearray()
    for row in reversed(rows):  # a BMP stores the bottom row first
        packed = bytearray((row[x] << 4) | (row[x + 1] if x + 1 < width else 0)
                           for x in range(0, width, 2))
        pixels += packed + bytes(stride - len(packed))
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 0, 0,
                       len(PALETTE), len(PALETTE))
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + colours + bytes(pixels)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, target, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    rows = read_drawing(source)
    check_size(rows, width, height, source)
    with open(target, "wb") as f:
        f.write(bmp_bytes(rows))


if __name__ == "__main__":
    main()
