"""Isometric block icons.

Each block is three 16x16 textures (top, left side, right side) projected
onto a 2:1 isometric cube. The projection samples the textures per output
pixel, so the @2 icon shows the very same texels, just twice as sharp.
"""
import math

import textures as T
from canvas import Image
from colors import shade, mix

# Light comes from the upper left: the top face is brightest, the
# right-hand face darkest.
TOP_LIGHT = 1.0
LEFT_LIGHT = 0.80
RIGHT_LIGHT = 0.60


def _faces():
    """name -> (top, left, right) textures."""
    grass_side = T.grass_side(3)
    return {
        "cube_grass": (T.grass_top(1), grass_side, T.grass_side(4)),
        "cube_stone": (T.stone(1), T.stone(2), T.stone(3)),
        "cube_cobble": (T.cobble(1), T.cobble(2), T.cobble(3)),
        "cube_planks": (T.planks(1), T.planks(2), T.planks(3)),
        "cube_log": (T.log_top(1), T.log_side(2), T.log_side(3)),
        "cube_gold": (T.gold_block(1), T.gold_block(2), T.gold_block(3)),
        "cube_diamond": (T.diamond_block(1), T.diamond_block(2), T.diamond_block(3)),
        "cube_obsidian": (T.obsidian(1), T.obsidian(2), T.obsidian(3)),
        "cube_bench": (T.bench_top(1), T.bench_side(2, front=True), T.bench_side(3)),
        "cube_furnace": (T.furnace_top(1), T.furnace_front(2), T.furnace_side(3)),
        "cube_barrel": (T.barrel_top(1), T.barrel_side(2), T.barrel_side(3)),
        "cube_snow": (T.snow(1), T.snow(2), T.snow(3)),
        "cube_sand": (T.sand(1), T.sand(2), T.sand(3)),
    }


NAMES = list(_faces().keys())


def _texel(tex, u, v):
    """Sample a texture at face coordinates u, v in [0, 1)."""
    i = min(max(int(math.floor(u * T.N)), 0), T.N - 1)
    j = min(max(int(math.floor(v * T.N)), 0), T.N - 1)
    return tex[j][i]


def _face_at(px, py, size):
    """Which face a pixel centre falls on, and its (u, v) on that face."""
    x, y = px + 0.5, py + 0.5
    h = size / 2.0
    q = size / 4.0
    # Top rhombus: vertices (h,0), (size,q), (h,h), (0,q).
    u = (y / q + (x - h) / h) / 2.0
    v = (y / q - (x - h) / h) / 2.0
    if 0 <= u < 1 and 0 <= v < 1:
        return "top", u, v
    if x < h:
        s = x / h
        t = (y - q - s * q) / h
        if 0 <= t < 1:
            return "left", s, t
    else:
        s = (x - h) / h
        t = (y - h + s * q) / h
        if 0 <= t < 1:
            return "right", s, t
    return None, 0, 0


def render(name, size):
    top, left, right = _faces()[name]
    img = Image(size, size)
    for py in range(size):
        for px in range(size):
            face, u, v = _face_at(px, py, size)
            if face == "top":
                # Texture columns run along the right-going edge so that
                # side textures and the top meet the way a real block does.
                c = shade(_texel(top, u, v), TOP_LIGHT)
            elif face == "left":
                c = shade(_texel(left, u, v), LEFT_LIGHT)
            elif face == "right":
                c = shade(_texel(right, u, v), RIGHT_LIGHT)
            else:
                continue
            img.set(px, py, c)
    _rim(img, size)
    return img


def _rim(img, size):
    """Lighten the top face's two front edges so the silhouette reads crisply."""
    for px in range(size):
        for py in range(size):
            if img.alpha(px, py) == 0:
                continue
            face, u, v = _face_at(px, py, size)
            below = _face_at(px, py + 1, size)[0] if py + 1 < size else None
            if face == "top" and below in ("left", "right"):
                img.set(px, py, mix(img.get(px, py), (255, 255, 255), 0.22))
