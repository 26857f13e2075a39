#!/usr/bin/env python3
"""Draws the window's images and the Windows icon from simple shapes.

Run from anywhere: python3 resources/draw_images.py
Writes icon.png, start.png, stop.png, reset.png, save.png, about.png and
cartolle.ico beside this script, and the desktop's icon in icons/:
cartolle-N.png at each size a desktop theme asks for and cartolle.svg, the
same map pin as shapes. Only the standard library is needed.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLE = 4
# The sizes of the desktop's icon, one file each in the hicolor theme.
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) or None for a point in a 0..1 square."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (px + (sx + 0.5) / SUPERSAMPLE) / size
                    y = (py + (sy + 0.5) / SUPERSAMPLE) / size
                    c = shade(x, y)
                    if c:
                        a = c[3] / 255.0
                        for i in range(3):
                            acc[i] += c[i] * a
                        acc[3] += a
            n = SUPERSAMPLE * SUPERSAMPLE
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], round(alpha * 255)))
        rows.append(row)
    return rows


def png_bytes(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """A Windows icon of 32-bit BMP images (with an all-clear AND mask)."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for pixels in images:
        size = len(pixels)
        xor = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
        mask_row = ((size + 31) // 32) * 4
        mask = b"\x00" * (mask_row * size)
        bmp = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blob = bmp + xor + mask
        entries.append(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# The map pin, in one place for both the pixels and the SVG: a red drop
# pointing down with a white hole, on a pale green map square striped along
# x + y / 2.
PIN_CENTRE, PIN_RADIUS, PIN_HOLE, PIN_TIP = (0.5, 0.38), 0.28, 0.11, (0.5, 0.95)
PIN_SHOULDERS = [(PIN_CENTRE[0] - PIN_RADIUS * 0.87, PIN_CENTRE[1] + PIN_RADIUS * 0.5),
                 (PIN_CENTRE[0] + PIN_RADIUS * 0.87, PIN_CENTRE[1] + PIN_RADIUS * 0.5)]
MAP_LEFT, MAP_TOP, MAP_RIGHT, MAP_BOTTOM = 0.06, 0.55, 0.94, 0.94
STRIPE_PERIOD = 0.3
RED, WHITE, DARK_GREEN, LIGHT_GREEN = (206, 46, 46), (255, 255, 255), (150, 196, 120), (178, 214, 150)


def map_pin(x, y):
    d = math.hypot(x - PIN_CENTRE[0], y - PIN_CENTRE[1])
    if d < PIN_HOLE:
        return WHITE + (255,)
    if d < PIN_RADIUS or inside_polygon(x, y, PIN_SHOULDERS + [PIN_TIP]):
        return RED + (255,)
    if MAP_LEFT < x < MAP_RIGHT and MAP_TOP < y < MAP_BOTTOM:
        dark = (x + y * 0.5) % STRIPE_PERIOD < STRIPE_PERIOD / 2
        return (DARK_GREEN if dark else LIGHT_GREEN) + (255,)
    return None


def map_pin_svg(size=256):
    """The map pin as SVG shapes, drawn on a size x size canvas."""
    def px(v):
        return "%g" % round(v * size, 3)

    def colour(rgb):
        return "#%02x%02x%02x" % rgb

    def points(pts):
        return " ".join(px(x) + "," + px(y) for x, y in pts)

    # A dark stripe is where x + y / 2 falls in the first half of a period:
    # a parallelogram between two such lines, cut to the map by a clip path.
    stripes = []
    low, high = MAP_LEFT + MAP_TOP * 0.5, MAP_RIGHT + MAP_BOTTOM * 0.5
    k = math.floor(low / STRIPE_PERIOD)
    while k * STRIPE_PERIOD < high:
        a, b = k * STRIPE_PERIOD, k * STRIPE_PERIOD + STRIPE_PERIOD / 2
        band = [(a - MAP_TOP * 0.5, MAP_TOP), (b - MAP_TOP * 0.5, MAP_TOP),
                (b - MAP_BOTTOM * 0.5, MAP_BOTTOM), (a - MAP_BOTTOM * 0.5, MAP_BOTTOM)]
        stripes.append('    <polygon points="%s"/>' % points(band))
        k += 1
    rect = 'x="%s" y="%s" width="%s" height="%s"' % (
        px(MAP_LEFT), px(MAP_TOP), px(MAP_RIGHT - MAP_LEFT), px(MAP_BOTTOM - MAP_TOP))
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (size, size, size, size),
        '  <title>Cartolle</title>',
        '  <defs><clipPath id="map"><rect %s/></clipPath></defs>' % rect,
        '  <rect %s fill="%s"/>' % (rect, colour(LIGHT_GREEN)),
        '  <g clip-path="url(#map)" fill="%s">' % colour(DARK_GREEN),
    ] + stripes + [
        '  </g>',
        '  <g fill="%s">' % colour(RED),
        '    <circle cx="%s" cy="%s" r="%s"/>' % (px(PIN_CENTRE[0]), px(PIN_CENTRE[1]), px(PIN_RADIUS)),
        '    <polygon points="%s"/>' % points(PIN_SHOULDERS + [PIN_TIP]),
        '  </g>',
        '  <circle cx="%s" cy="%s" r="%s" fill="%s"/>'
        % (px(PIN_CENTRE[0]), px(PIN_CENTRE[1]), px(PIN_HOLE), colour(WHITE)),
        '</svg>',
    ]
    return ("\n".join(lines) + "\n").encode("ascii")


def play(x, y):
    if inside_polygon(x, y, [(0.22, 0.12), (0.22, 0.88), (0.86, 0.5)]):
        return (40, 150, 60, 255)
    return None


def square(x, y):
    # Stop: a red square with softened corners, as wide as the play triangle is tall.
    if 0.2 < x < 0.8 and 0.2 < y < 0.8 and math.hypot(max(abs(x - 0.5) - 0.22, 0), max(abs(y - 0.5) - 0.22, 0)) < 0.08:
        return (200, 50, 45, 255)
    return None


def circular_arrow(x, y):
    cx, cy = 0.5, 0.5
    d = math.hypot(x - cx, y - cy)
    angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
    if 0.27 < d < 0.40 and not (300 < angle < 360):
        return (40, 100, 200, 255)
    # Arrow head at the gap's end, pointing clockwise.
    if inside_polygon(x, y, [(0.70, 0.18), (0.96, 0.30), (0.74, 0.46)]):
        return (40, 100, 200, 255)
    return None


def floppy(x, y):
    if not (0.08 < x < 0.92 and 0.08 < y < 0.92) or (x > 0.78 and y < 0.22 and x - 0.78 > 0.22 - y):
        return None
    if 0.28 < x < 0.68 and 0.08 < y < 0.38:
        return (220, 220, 225, 255) if not (0.52 < x < 0.62 and 0.14 < y < 0.32) else (60, 60, 80, 255)
    if 0.2 < x < 0.8 and 0.52 < y < 0.92:
        return (250, 250, 250, 255)
    return (50, 70, 130, 255)


def info(x, y):
    d = math.hypot(x - 0.5, y - 0.5)
    if d > 0.46:
        return None
    if math.hypot(x - 0.5, y - 0.28) < 0.07 or (0.44 < x < 0.56 and 0.40 < y < 0.78):
        return (255, 255, 255, 255)
    return (30, 120, 200, 255)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def main():
    write("icon.png", png_bytes(render(32, map_pin)))
    write("start.png", png_bytes(render(16, play)))
    write("stop.png", png_bytes(render(16, square)))
    write("reset.png", png_bytes(render(32, circular_arrow)))
    write("save.png", png_bytes(render(16, floppy)))
    write("about.png", png_bytes(render(26, info)))
    write("cartolle.ico", ico_bytes([render(48, map_pin), render(16, map_pin)]))
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for size in ICON_SIZES:
        write(os.path.join("icons", "cartolle-%d.png" % size), png_bytes(render(size, map_pin)))
    write(os.path.join("icons", "cartolle.svg"), map_pin_svg())


if __name__ == "__main__":
    main()
