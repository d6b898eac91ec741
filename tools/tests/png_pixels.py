"""The PNG files of the tests, read and written with nothing but the
standard library: 8-bit RGB or RGBA, not interlaced (what the player writes
and what golden files hold), every row filter. The pixels of a picture are
compared as opaque RGB rows.

As a program: png_pixels.py FILE X,Y ...  prints one "#rrggbb" line per
point.
"""
import struct
import sys
import zlib


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path):
    """(width, height, rows of RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos = 8
    idat = b""
    width = height = 0
    channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(path + ": not 8-bit RGB or RGBA without interlacing")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                corner = previous[i - channels] if i >= channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 255
                elif kind == 3:
                    line[i] = (line[i] + ((left + up) >> 1)) & 255
                elif kind == 4:
                    line[i] = (line[i] + _paeth(left, up, corner)) & 255
        previous = line
        if channels == 4:
            rgb = bytearray(width * 3)
            rgb[0::3] = line[0::4]
            rgb[1::3] = line[1::4]
            rgb[2::3] = line[2::4]
            rows.append(bytes(rgb))
        else:
            rows.append(bytes(line))
    return width, height, rows


def write(path, width, height, rows):
    """An RGB PNG of unfiltered rows: flat art compresses best so."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw.extend(row)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def differences(a, b):
    """How many pixels differ, and the first one that does (x, y), or None."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    if (wa, ha) != (wb, hb):
        return wa * ha, (0, 0)
    count, first = 0, None
    for y, (x1, x2) in enumerate(zip(ra, rb)):
        if x1 == x2:
            continue
        for x in range(wa):
            if x1[3 * x:3 * x + 3] != x2[3 * x:3 * x + 3]:
                count += 1
                first = first or (x, y)
    return count, first


def pixels(path):
    """The rows of a PNG file, each a list of (r, g, b) tuples."""
    width, _, rows = read(path)
    return [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in rows]


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    try:
        width, height, rows = read(sys.argv[1])
    except ValueError as e:
        raise SystemExit(str(e))
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(","))
        if not (0 <= x < width and 0 <= y < height):
            raise SystemExit(f"{point} lies outside the {width} x {height} image")
        r, g, b = rows[y][3 * x:3 * x + 3]
        print(f"#{r:02x}{g:02x}{b:02x}")


if __name__ == "__main__":
    main()
