"""An RGBA image in a flat bytearray with the few drawing helpers the art needs."""


class Image:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = bytearray(width * height * 4)

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def get(self, x, y):
        i = (y * self.width + x) * 4
        p = self.pixels
        return (p[i], p[i + 1], p[i + 2], p[i + 3])

    def set(self, x, y, color):
        """Write a colour (RGB or RGBA); points outside are ignored."""
        if not self.inside(x, y):
            return
        i = (y * self.width + x) * 4
        a = color[3] if len(color) > 3 else 255
        self.pixels[i:i + 4] = bytes((color[0], color[1], color[2], a))

    def blend(self, x, y, color, amount):
        """Mix an opaque colour over the pixel by amount (0..1), keeping its alpha."""
        if not self.inside(x, y):
            return
        i = (y * self.width + x) * 4
        p = self.pixels
        for c in range(3):
            p[i + c] = int(round(p[i + c] + (color[c] - p[i + c]) * amount))

    def alpha(self, x, y):
        if not self.inside(x, y):
            return 0
        return self.pixels[(y * self.width + x) * 4 + 3]

    def scaled(self, factor):
        """Nearest-neighbour enlargement: every pixel becomes factor x factor."""
        if factor == 1:
            out = Image(self.width, self.height)
            out.pixels[:] = self.pixels
            return out
        out = Image(self.width * factor, self.height * factor)
        src_stride = self.width * 4
        rows = []
        for y in range(self.height):
            row = self.pixels[y * src_stride:(y + 1) * src_stride]
            wide = bytearray(len(row) * factor)
            for k in range(factor):
                # Interleave copies of each 4-byte pixel with extended slices.
                for c in range(4):
                    wide[k * 4 + c::4 * factor] = row[c::4]
            rows.append(bytes(wide) * factor)
        out.pixels[:] = b"".join(rows)
        return out
