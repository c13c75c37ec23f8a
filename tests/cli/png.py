#!/usr/bin/env python3
"""Looks at the PNG pictures the app writes, for the command-line and desktop tests (standard library only).

    png.py size FILE                      prints "WIDTH HEIGHT"
    png.py colourful FILE X0 Y0 X1 Y1     exit 0 when the box holds a strongly coloured pixel (a photo, not
                                          the greys and the one tint of the app's own drawing)
    png.py near FILE R G B TOL X0 Y0 X1 Y1
                                          exit 0 when the box holds a pixel within TOL of the colour in
                                          each channel
    png.py diff A B [X0 Y0 X1 Y1]         prints the mean difference per channel (0 to 255), over the box
                                          when one is given; exit 1 when the sizes differ
"""

import struct
import sys
import zlib


def read(path):
    """(width, height, rows of (r, g, b) tuples); 8 or 16 bits, grey, RGB or RGBA, not interlaced."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if interlace or depth not in (8, 16) or colour not in (0, 2, 4, 6):
        raise SystemExit("%s: PNG kind not read here (depth %d, colour type %d)" % (path, depth, colour))
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    step = channels * depth // 8
    stride = width * step
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    rows = []
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        size = depth // 8
        samples = line[::size]  # the high byte of 16-bit samples
        pixels = []
        for x in range(width):
            s = samples[x * channels:(x + 1) * channels]
            if channels <= 2:
                rgb = (s[0], s[0], s[0])
            else:
                rgb = (s[0], s[1], s[2])
            if channels in (2, 4):  # over white, as a viewer shows it
                alpha = s[-1] / 255
                rgb = tuple(int(v * alpha + 255 * (1 - alpha)) for v in rgb)
            pixels.append(rgb)
        rows.append(pixels)
    return width, height, rows


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "size" and len(argv) == 3:
        width, height, _ = read(argv[2])
        print(width, height)
        return 0
    if command == "colourful" and len(argv) == 7:
        width, height, rows = read(argv[2])
        x0, y0, x1, y1 = (int(v) for v in argv[3:])
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                r, g, b = rows[y][x]
                if max(r, g, b) - min(r, g, b) > 90:
                    return 0
        return 1
    if command == "near" and len(argv) == 11:
        width, height, rows = read(argv[2])
        colour = [int(v) for v in argv[3:6]]
        tolerance = int(argv[6])
        x0, y0, x1, y1 = (int(v) for v in argv[7:])
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                if all(abs(c - want) <= tolerance for c, want in zip(rows[y][x], colour)):
                    return 0
        return 1
    if command == "diff" and len(argv) in (4, 8):
        wa, ha, a = read(argv[2])
        wb, hb, b = read(argv[3])
        if (wa, ha) != (wb, hb):
            print("sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb))
            return 1
        x0, y0, x1, y1 = (int(v) for v in argv[4:]) if len(argv) == 8 else (0, 0, wa, ha)
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(wa, x1), min(ha, y1)
        if x1 <= x0 or y1 <= y0:
            print("the box is outside the pictures")
            return 1
        total = 0
        for y in range(y0, y1):
            for pa, pb in zip(a[y][x0:x1], b[y][x0:x1]):
                total += abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2])
        print("%.2f" % (total / ((x1 - x0) * (y1 - y0) * 3)))
        return 0
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
