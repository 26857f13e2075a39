#!/usr/bin/env python3
"""Checks that two PNG files of one size show the same picture.

Usage: same_picture.py A.png B.png
Exits 0 when at most 1% of the pixels differ by more than a fifth of the
colour range in some channel (two renderers smooth edges differently), and 1
with the share that differs otherwise. Reads 8-bit RGB and RGBA PNGs, as the
image script and rsvg-convert write them; standard library only.
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("%s: only 8-bit RGB or RGBA without interlace is read" % path)
    channels = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 0xFF
        rows.append([premultiplied(line[x * channels:(x + 1) * channels]) for x in range(width)])
        previous = line
    return width, height, rows


def premultiplied(pixel):
    # Colour under a clear pixel means nothing: compare what would show on black.
    alpha = pixel[3] if len(pixel) == 4 else 255
    return tuple(c * alpha // 255 for c in pixel[:3]) + (alpha,)


def main():
    a, b = read_png(sys.argv[1]), read_png(sys.argv[2])
    if a[:2] != b[:2]:
        sys.exit("sizes differ: %dx%d and %dx%d" % (a[0], a[1], b[0], b[1]))
    width, height = a[:2]
    differing = sum(1 for y in range(height) for x in range(width)
                    if max(abs(p - q) for p, q in zip(a[2][y][x], b[2][y][x])) > 51)
    share = differing / (width * height)
    if share > 0.01:
        sys.exit("%.1f%% of the pixels differ" % (share * 100))


if __name__ == "__main__":
    main()
