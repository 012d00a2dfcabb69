"""16x16 material textures shared by the block icons and the panorama.

A texture is a list of 16 rows of 16 colours (RGB, or None for a hole).
Every function takes a seed so the panorama can give neighbouring blocks
different variants of the same material.
"""
from colors import rgb, shade, mix, pick
from noise import unit, value_noise

N = 16


def _grid(fn):
    return [[fn(x, y) for x in range(N)] for y in range(N)]


def _p(*hexes):
    return [rgb(h) for h in hexes]


def _blotch(x, y, seed, cell=4, grain=0.5):
    """Clumpy noise in [0, 1): per-texel speckle over soft patches."""
    return (1 - grain) * value_noise(x, y, cell, seed, N) + grain * unit(seed, x, y)


# Palettes go from dark to light so `pick` with a noise value reads naturally.
GRASS = _p("#3b7a25", "#4a8c2c", "#579c33", "#65ad3b", "#74bd45")
DIRT = _p("#5d3f27", "#6b4a2e", "#7a5636", "#876141", "#94704c")
STONE = _p("#66676b", "#737478", "#7f8084", "#8b8c90", "#97989b")
COBBLE = _p("#5b5c60", "#6c6d71", "#7d7e82", "#8e8f93", "#a0a1a4")
MORTAR = rgb("#3c3c40")
PLANK = _p("#8a6133", "#9a6d3b", "#a87a44", "#b8884f", "#c4975c")
PLANK_SEAM = rgb("#5e3f1f")
BARK = _p("#3f2c1a", "#4d3621", "#5b4128", "#6a4d30", "#77593a")
RINGS = _p("#a67c46", "#b88d54", "#c9a064", "#d6b072")
GOLD = _p("#b7800f", "#d9a21c", "#efc12c", "#fbd94c", "#fff08a", "#fffbd0")
DIAMOND = _p("#1f7f7a", "#2ea7a0", "#45cdc4", "#6fe6dd", "#a6f6f0", "#e4fffd")
OBSIDIAN = _p("#100b19", "#181126", "#211835", "#2e2149", "#413065", "#5d4690")
SNOW = _p("#c9d6e4", "#dae4ef", "#e7eef6", "#f1f6fb", "#fbfdff")
SAND = _p("#c7b274", "#d3c084", "#ddcb91", "#e6d6a0", "#efe1ae")
IRON = _p("#3f4146", "#5d6067", "#80848b", "#a9adb3")


# --- natural materials -----------------------------------------------------

def grass_top(seed=0):
    return _grid(lambda x, y: pick(GRASS, _blotch(x, y, seed, 4, 0.6)))


def dirt(seed=0):
    return _grid(lambda x, y: pick(DIRT, _blotch(x, y, seed + 1, 4, 0.6)))


def grass_side(seed=0):
    """Dirt with a grass cap that hangs down in ragged drips."""
    base = dirt(seed)
    for x in range(N):
        depth = 4 + int(unit(seed, x, 77) * 2.2)
        if unit(seed, x, 78) < 0.22:
            depth += 1 + int(unit(seed, x, 79) * 2)
        for y in range(depth):
            t = _blotch(x, y, seed + 5, 4, 0.6)
            c = pick(GRASS, t * 0.85 + (0.15 if y == 0 else 0))
            base[y][x] = shade(c, 0.92) if y == depth - 1 else c
    return base


def stone(seed=0):
    def fn(x, y):
        t = _blotch(x, y, seed + 2, 4, 0.45)
        # Short dark crack runs break up the flat noise.
        if unit(seed, x // 3, y, 5) < 0.07:
            t *= 0.35
        return pick(STONE, t)
    return _grid(fn)


def sand(seed=0):
    def fn(x, y):
        t = _blotch(x, y, seed + 3, 8, 0.55)
        if unit(seed, x, y, 9) < 0.04:
            return SAND[0]
        return pick(SAND[1:], t)
    return _grid(fn)


def snow(seed=0):
    def fn(x, y):
        t = _blotch(x, y, seed + 4, 8, 0.35)
        if unit(seed, x, y, 11) < 0.05:
            return SNOW[1]
        return pick(SNOW[2:], t)
    return _grid(fn)


def _cells(seed, count):
    """Stone centres for cobble-like textures, wrapped so edges tile."""
    pts = []
    for i in range(count):
        gx, gy = i % 3, i // 3
        pts.append(((gx * 16 / 3 + 1 + unit(seed, i, 1) * 3.5) % N,
                    (gy * 16 / 3 + 1 + unit(seed, i, 2) * 3.5) % N))
    return pts


def _nearest(pts, x, y):
    best, best_d = 0, 1e9
    for i, (px, py) in enumerate(pts):
        dx = min(abs(x - px), N - abs(x - px))
        dy = min(abs(y - py), N - abs(y - py))
        d = dx * dx * 1.0 + dy * dy * 1.3
        if d < best_d:
            best, best_d = i, d
    return best


def cobble(seed=0):
    pts = _cells(seed + 7, 9)
    owner = [[_nearest(pts, x, y) for x in range(N)] for y in range(N)]

    def fn(x, y):
        o = owner[y][x]
        right, down = owner[y][(x + 1) % N], owner[(y + 1) % N][x]
        if o != right or o != down:
            return MORTAR
        left, up = owner[y][(x - 1) % N], owner[(y - 1) % N][x]
        tone = 0.25 + unit(seed, o, 3) * 0.45 + (unit(seed, x, y) - 0.5) * 0.2
        if o != left or o != up:
            tone += 0.3  # lit upper-left rim of each stone
        return pick(COBBLE, tone)
    return _grid(fn)


# --- wood ------------------------------------------------------------------

def planks(seed=0, palette=PLANK):
    def fn(x, y):
        row, sub = y // 4, y % 4
        joint = (3 + row * 5 + int(unit(seed, row) * 4)) % N
        if sub == 3 or x == joint:
            return PLANK_SEAM
        t = 0.35 + unit(seed, row, 4) * 0.3 + (unit(seed, x // 3, y, row) - 0.5) * 0.35
        if sub == 0:
            t += 0.2  # top edge of each board catches the light
        return pick(palette, t)
    return _grid(fn)


def log_side(seed=0):
    def fn(x, y):
        t = 0.25 + unit(seed, x, 21) * 0.5 + (unit(seed, x, y // 3, 22) - 0.5) * 0.35
        if unit(seed, x, y // 2, 23) < 0.08:
            t = 0.0  # deep furrows in the bark
        return pick(BARK, t)
    return _grid(fn)


def log_top(seed=0):
    def fn(x, y):
        dx, dy = x - 7.5, y - 7.5
        d = (dx * dx + dy * dy) ** 0.5
        if d > 6.9 or max(abs(dx), abs(dy)) > 7:
            return pick(BARK, 0.3 + unit(seed, x, y) * 0.5)
        ring = int(d + unit(seed, x, y) * 0.6)
        return RINGS[1] if ring % 2 else RINGS[3] if d < 1.5 else RINGS[2]
    return _grid(fn)


# --- precious blocks: bevelled squares with a sparkle ------------------------

def _bevel(palette, seed, sparkle):
    def fn(x, y):
        if x == 0 or y == 0:
            return palette[-2]
        if x == N - 1 or y == N - 1:
            return palette[0]
        if x == 1 or y == 1:
            return palette[-3]
        if x == N - 2 or y == N - 2:
            return palette[1]
        t = 0.3 + _blotch(x, y, seed, 4, 0.3) * 0.35
        # Diagonal glints, the way polished metal and gems catch light.
        if (x + y) % 7 == 0 and 3 < x < 12:
            t += 0.35 if sparkle else 0.2
        if (x, y) in ((4, 4), (5, 3), (3, 5), (11, 10)):
            return palette[-1]
        return pick(palette[1:-1], t)
    return _grid(fn)


def gold_block(seed=0):
    return _bevel(GOLD, seed + 31, False)


def diamond_block(seed=0):
    return _bevel(DIAMOND, seed + 32, True)


def obsidian(seed=0):
    def fn(x, y):
        t = _blotch(x, y, seed + 33, 4, 0.5) * 0.55
        # Glassy purple streaks running diagonally.
        if unit(seed, (x - y) // 2, 34) < 0.18 and unit(seed, x, y, 35) < 0.6:
            t += 0.45
        return pick(OBSIDIAN, t)
    return _grid(fn)


# --- crafted blocks ----------------------------------------------------------

DARK_WOOD = _p("#4a2f17", "#5c3b1d", "#6e4824", "#80562d")


def bench_top(seed=0):
    base = planks(seed + 40)

    def fn(x, y):
        if x in (0, 15) or y in (0, 15):
            return DARK_WOOD[1]
        if x in (1, 14) or y in (1, 14):
            return DARK_WOOD[3]
        # A 3x3 crafting grid cut into the top.
        if x in (5, 10) or y in (5, 10):
            return DARK_WOOD[0]
        return shade(base[y][x], 1.06)
    return _grid(fn)


# Tools hung on the side of the bench, drawn as small masks.
_SAW = [
    "..............",
    "..hh..........",
    "..hhbbbbbbbbb.",
    "..hhbbbbbbbbb.",
    "..hh.t.t.t.t..",
]
_HAMMER = [
    ".HHH.",
    ".HHH.",
    "..s..",
    "..s..",
    "..s..",
    "..s..",
]


def _stamp(tex, mask, ox, oy, colors):
    for j, line in enumerate(mask):
        for i, ch in enumerate(line):
            if ch in colors:
                tex[oy + j][ox + i] = colors[ch]


def bench_side(seed=0, front=False):
    tex = planks(seed + 41)
    for y in range(N):
        for x in range(N):
            if y < 3:
                tex[y][x] = DARK_WOOD[2] if y == 0 else DARK_WOOD[1] if y == 1 else DARK_WOOD[0]
            elif x in (0, 15):
                tex[y][x] = DARK_WOOD[1]
    metal = {"b": IRON[3], "t": IRON[2], "h": DARK_WOOD[0], "H": IRON[2], "s": DARK_WOOD[0]}
    if front:
        _stamp(tex, _SAW, 1, 6, metal)
    else:
        _stamp(tex, _HAMMER, 2, 5, metal)
        _stamp(tex, _HAMMER, 8, 7, metal)
    return tex


FURNACE = _p("#4b4c50", "#5e5f63", "#707175", "#838488", "#96979a")


def _brick(x, y, seed):
    """Smooth stone bricks: rows of 4, staggered joints."""
    row = y // 4
    if y % 4 == 3 or (x + (row % 2) * 4) % 8 == 7:
        return FURNACE[0]
    t = 0.35 + unit(seed, row, (x + (row % 2) * 4) // 8) * 0.3 + (unit(seed, x, y) - 0.5) * 0.25
    return pick(FURNACE[1:], t + (0.2 if y % 4 == 0 else 0))


def furnace_side(seed=0):
    return _grid(lambda x, y: _brick(x, y, seed + 50))


def furnace_top(seed=0):
    def fn(x, y):
        if x in (0, 15) or y in (0, 15):
            return FURNACE[1]
        if x in (1, 14) or y in (1, 14):
            return FURNACE[3]
        return pick(FURNACE[1:4], 0.3 + unit(seed, x, y) * 0.5)
    return _grid(fn)


FIRE = _p("#7a1c0c", "#c8381a", "#f0701f", "#ffa630", "#ffd65a", "#fff3a8")


def furnace_front(seed=0):
    tex = furnace_side(seed)
    for y in range(N):
        for x in range(N):
            if 2 <= x <= 13 and 2 <= y <= 4:
                # Vent slots above the fire door.
                tex[y][x] = FURNACE[0] if x % 3 == 1 and y == 3 else FURNACE[3]
            elif 3 <= x <= 12 and 7 <= y <= 13:
                if x in (3, 12) or y == 7:
                    tex[y][x] = FURNACE[4] if y == 7 else FURNACE[2]
                else:
                    # Flames burn brightest at the bottom of the fire box.
                    heat = (y - 7.5) / 4.5 + (unit(seed, x, y, 51) - 0.5) * 0.5 \
                        - abs(x - 7.5) / 14.0
                    tex[y][x] = rgb("#150c08") if heat < 0.05 else pick(FIRE, heat)
            elif 2 <= x <= 13 and 6 <= y <= 14:
                tex[y][x] = FURNACE[1]
    return tex


STAVE = _p("#6b4322", "#7d4f29", "#8d5c31", "#9c6a3a", "#aa7843")


def barrel_side(seed=0):
    def fn(x, y):
        if y in (2, 3, 12, 13):
            return IRON[2] if y in (2, 12) else IRON[1]
        stave = x // 4
        if x % 4 == 3:
            return STAVE[0]
        # Staves bulge: lighter at the barrel's middle rows.
        bulge = 0.15 * (1 - abs(y - 7.5) / 8)
        t = 0.3 + unit(seed, stave, 61) * 0.3 + bulge + (unit(seed, x, y // 2) - 0.5) * 0.2
        return pick(STAVE[1:], t)
    return _grid(fn)


def barrel_top(seed=0):
    inner = planks(seed + 62, STAVE)

    def fn(x, y):
        if x in (0, 15) or y in (0, 15):
            return STAVE[0]
        if x in (1, 14) or y in (1, 14):
            return IRON[1]
        if 6 <= x <= 9 and 6 <= y <= 9 and not ((x in (6, 9)) and (y in (6, 9))):
            return STAVE[0] if (x in (6, 9) or y in (6, 9)) else DARK_WOOD[0]
        return inner[y][x]
    return _grid(fn)


# --- panorama-only materials ------------------------------------------------

LEAVES = _p("#1f4a1c", "#285a22", "#306a28", "#3a7a2f", "#468a37")


def leaves(seed=0):
    def fn(x, y):
        t = _blotch(x, y, seed + 70, 4, 0.7)
        if unit(seed, x, y, 71) < 0.06:
            return LEAVES[0]
        return pick(LEAVES, t)
    return _grid(fn)


def mix_texture(tex, color, amount):
    return [[None if c is None else mix(c, color, amount) for c in row] for row in tex]


def ore(seed, fleck, base=None):
    """Stone with a cluster of mineral flecks; fleck = (dark, mid, light)."""
    tex = (base or stone)(seed)
    placed = 0
    i = 0
    while placed < 5 and i < 40:
        x = 2 + int(unit(seed, i, 81) * 11)
        y = 2 + int(unit(seed, i, 82) * 11)
        i += 1
        if any(tex[y + dy][x + dx] in fleck for dy in (-1, 0, 1, 2) for dx in (-1, 0, 1, 2)
               if 0 <= x + dx < N and 0 <= y + dy < N):
            continue  # keep flecks apart so each one reads
        tex[y][x], tex[y][x + 1] = fleck[2], fleck[1]
        tex[y + 1][x], tex[y + 1][x + 1] = fleck[1], fleck[0]
        if unit(seed, i, 83) < 0.5:
            tex[y + 1][x + 1] = fleck[0]
            if y + 2 < N:
                tex[y + 2][x] = fleck[0]
        placed += 1
    return tex


COAL_FLECK = _p("#141416", "#26272b", "#3d3e44")
IRON_FLECK = _p("#9c7458", "#c49a7a", "#e6c3a6")
GOLD_FLECK = _p("#c48d14", "#f2c32c", "#fff08a")
DIAMOND_FLECK = _p("#2a9c94", "#5fe0d8", "#d4fffb")

WATER = _p("#1d3f78", "#234a87", "#2a5594", "#3262a3")
LAVA = _p("#c2300e", "#e8561a", "#ff8a24", "#ffb833", "#ffe27a")
BEDROCK = _p("#1e1f24", "#2b2c33", "#3a3b43", "#4d4e57")


GRAVEL = _p("#4e4a47", "#615c58", "#76706b", "#8a847e", "#9d9791")


def gravel(seed=0):
    """Loose pebbles: small blobs with a lit top edge."""
    def fn(x, y):
        t = value_noise(x, y, 2, seed + 96, N) * 0.7 + unit(seed, x, y) * 0.3
        if value_noise(x, y - 1, 2, seed + 96, N) < 0.35 <= value_noise(x, y, 2, seed + 96, N):
            t += 0.25
        return pick(GRAVEL, t)
    return _grid(fn)


DEEPSLATE = _p("#3b3e4a", "#454855", "#4f5260", "#595c6b", "#646777")


def deepslate(seed=0):
    """Dark, finely layered stone of the deep levels."""
    def fn(x, y):
        t = _blotch(x, y, seed + 94, 4, 0.45)
        if unit(seed, x // 4, y, 95) < 0.12:
            t *= 0.4  # short horizontal seams show the layering
        return pick(DEEPSLATE, t)
    return _grid(fn)


def water(seed=0):
    def fn(x, y):
        # Faint horizontal ripples.
        t = 0.3 + unit(seed, x // 4, y, 91) * 0.35
        if (y + (x // 5) + seed) % 6 == 0:
            t += 0.35
        return pick(WATER, t)
    return _grid(fn)


def lava(seed=0):
    def fn(x, y):
        t = value_noise(x, y, 4, seed + 92, N) * 0.8 + unit(seed, x, y) * 0.2
        return pick(LAVA, t)
    return _grid(fn)


def bedrock(seed=0):
    return _grid(lambda x, y: pick(BEDROCK, _blotch(x, y, seed + 93, 4, 0.7)))
