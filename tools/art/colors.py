"""Colour helpers. Colours are (r, g, b) or (r, g, b, a) tuples of ints."""


def rgb(hex_string):
    s = hex_string.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(round(v))


def shade(color, factor):
    """Scale brightness; factor > 1 lightens."""
    return tuple(clamp(c * factor) for c in color[:3])


def mix(a, b, t):
    """Linear mix from a (t=0) to b (t=1)."""
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def pick(palette, t):
    """Choose a palette entry by t in [0, 1): keeps materials to a few tones."""
    i = int(t * len(palette))
    return palette[min(max(i, 0), len(palette) - 1)]
