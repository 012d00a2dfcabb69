"""Minimal PNG writer: 8-bit RGBA, non-interlaced, no ancillary chunks.

Only IHDR, IDAT and IEND are written so the output depends on nothing but
the pixels (no timestamps, no gamma or text chunks that tools may vary).
"""
import struct
import zlib

# Fixed so that the same pixels always give the same bytes.
COMPRESSION_LEVEL = 9


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, rgba):
    """Return PNG bytes for a width*height*4 RGBA buffer."""
    stride = width * 4
    if len(rgba) != stride * height:
        raise ValueError("pixel buffer does not match the size")
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type 0: the art is flat colours, zlib does the rest
        raw += rgba[y * stride:(y + 1) * stride]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", ihdr)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), COMPRESSION_LEVEL))
            + _chunk(b"IEND", b""))


def write(path, image):
    with open(path, "wb") as f:
        f.write(encode(image.width, image.height, image.pixels))
