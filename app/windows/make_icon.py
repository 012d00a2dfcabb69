"""Writes the launcher's Windows icon (.ico) from one of the project's own pictures.

    python3 make_icon.py SOURCE.png OUTPUT.ico

The picture (8-bit RGBA, as tools/art writes them) is resampled to each size Windows asks for
(256, 128, 64, 48, 32 and 16 pixels) by area averaging over premultiplied colours: whole
factors up keep the blocks' pixels sharp, sizes down blend them without dark fringes. Every
image is stored as a 32-bit RGBA PNG, which Windows Vista and later read at any size.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "art"))
import png  # noqa: E402  (tools/art/png.py: the project's PNG writer)

SIZES = (256, 128, 64, 48, 32, 16)


def read_png(data):
    """Return (width, height, rgba bytes) of an 8-bit RGBA non-interlaced PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, bytearray(), None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("only 8-bit RGBA non-interlaced pictures are read")
    raw = zlib.decompress(bytes(idat))
    stride = width * 4
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[x] = (line[x] + pred) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return width, height, bytes(out)


def resample(width, height, rgba, size):
    """Area-average `rgba` to size x size, in premultiplied colour."""
    out = bytearray(size * size * 4)
    sx, sy = width / size, height / size
    for oy in range(size):
        y0, y1 = oy * sy, (oy + 1) * sy
        for ox in range(size):
            x0, x1 = ox * sx, (ox + 1) * sx
            acc = [0.0, 0.0, 0.0, 0.0]
            area = 0.0
            y = int(y0)
            while y < y1 and y < height:
                wy = min(y + 1, y1) - max(y, y0)
                x = int(x0)
                while x < x1 and x < width:
                    w = wy * (min(x + 1, x1) - max(x, x0))
                    i = (y * width + x) * 4
                    a = rgba[i + 3] / 255.0
                    for c in range(3):
                        acc[c] += rgba[i + c] * a * w
                    acc[3] += a * w
                    area += w
                    x += 1
                y += 1
            alpha = acc[3] / area
            o = (oy * size + ox) * 4
            for c in range(3):
                out[o + c] = min(255, round(acc[c] / area / alpha)) if alpha > 0 else 0
            out[o + 3] = min(255, round(alpha * 255))
    return bytes(out)


def ico(images):
    """An .ico file of (size, png bytes) entries, each declared 32 bits per pixel."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, bodies = b"", b""
    for size, body in images:
        # 0 stands for 256 in the one-byte width and height.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(body),
                               offset)
        bodies += body
        offset += len(body)
    return head + entries + bodies


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        width, height, rgba = read_png(f.read())
    images = [(size, png.encode(size, size, resample(width, height, rgba, size)))
              for size in SIZES]
    with open(target, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
