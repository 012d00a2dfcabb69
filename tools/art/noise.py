"""Deterministic randomness: a small xorshift generator and coordinate hashes.

Nothing here uses Python's random module or hash(), so every run draws
exactly the same pictures.
"""
import math

MASK = 0xFFFFFFFF


def hash32(*values):
    """Mix integers into a well-spread 32-bit value (murmur3-style finaliser)."""
    h = 0x9E3779B9
    for v in values:
        h ^= (v * 0x85EBCA6B) & MASK
        h = ((h << 13) | (h >> 19)) & MASK
        h = (h * 5 + 0xE6546B64) & MASK
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & MASK
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & MASK
    h ^= h >> 16
    return h


def unit(*values):
    """Hash to a float in [0, 1)."""
    return hash32(*values) / 4294967296.0


class Rng:
    """xorshift32; good enough for placing leaves and embers."""

    def __init__(self, seed):
        self.state = (hash32(seed) or 1) & MASK

    def next(self):
        x = self.state
        x ^= (x << 13) & MASK
        x ^= x >> 17
        x ^= (x << 5) & MASK
        self.state = x
        return x

    def random(self):
        return self.next() / 4294967296.0

    def randint(self, lo, hi):
        """Integer in [lo, hi]."""
        return lo + self.next() % (hi - lo + 1)

    def chance(self, p):
        return self.random() < p


def _smooth(t):
    return t * t * (3 - 2 * t)


def value_noise(x, y, cell, seed, period_x=None):
    """Smooth value noise in [0, 1) on a lattice of `cell` pixels.

    With period_x (in pixels, a multiple of cell) the noise repeats
    horizontally, which keeps wrapping pictures seamless.
    """
    gx, gy = x / cell, y / cell
    x0, y0 = math.floor(gx), math.floor(gy)
    fx, fy = _smooth(gx - x0), _smooth(gy - y0)
    x1 = x0 + 1
    if period_x:
        n = period_x // cell
        x0 %= n
        x1 %= n
    a = unit(seed, x0, y0)
    b = unit(seed, x1, y0)
    c = unit(seed, x0, y0 + 1)
    d = unit(seed, x1, y0 + 1)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    return top + (bottom - top) * fy
