"""The title backdrop: a side view of blocky night-time terrain.

The strip repeats horizontally, so everything is laid out on a ring of
COLS block columns: heights come from sine waves whose periods divide the
width, and every feature writes its blocks with wrapped column indices.
Above the ground the picture is fully transparent; the launcher paints the
sky behind it.
"""
import math

import textures as T
from canvas import Image
from colors import rgb, mix, shade
from noise import unit, Rng

BLOCK = 16                 # art pixels per block (@1 pixels)
COLS, ROWS = 192, 44       # 3072 x 704 art pixels
WIDTH, HEIGHT = COLS * BLOCK, ROWS * BLOCK

MEAN_SURFACE = 19.8
# (cycles per strip, amplitude in blocks, phase): integer cycles keep it periodic.
WAVES = ((1, 1.2, 0.7), (2, 1.3, 2.1), (3, 1.6, 4.0), (4, 1.1, 1.3),
         (6, 0.9, 5.2), (9, 0.55, 0.4), (14, 0.3, 2.9))

# (centre column, half width, deepest point) of each lake; both sit in
# valleys of the height waves and well away from the strip's seam.
LAKES = ((47, 8, 5), (101, 10, 6))
BEACH = 3                  # sand columns on each shore
SHORE = 10                 # columns over which the land climbs away from a lake

# Lava pockets: (centre column, centre row, radius across, radius down) in blocks.
LAVA_POCKETS = ((70, 36.0, 6.2, 3.4), (158, 37.5, 5.0, 3.0))

AIR, GRASS, DIRT, STONE, SAND, WATER = "air", "grass", "dirt", "stone", "sand", "water"
LOG, LEAVES, PINE, GRAVEL = "log", "leaves", "pine", "gravel"
DEEP = "deepslate"
LAVA, CAVE, BEDROCK = "lava", "cave", "bedrock"
COAL, IRON, GOLD, DIAMOND = "coal", "iron", "gold", "diamond"
DEEP_ORES = {COAL: "deep_coal", IRON: "deep_iron", GOLD: "deep_gold", DIAMOND: "deep_diamond"}

SEED = 2718

# Night grading: colours lean towards this blue and lose some saturation.
NIGHT = rgb("#101a36")
NIGHT_AMOUNT = 0.2
DESATURATE = 0.18
MOON = rgb("#d6e4ff")
WATER_LINE = rgb("#8cc4ee")
LAVA_GLOW = rgb("#ff7a22")
# Rock is painted darker than its icon texture: it sits in the dark.
ROCK_LIGHT = 0.74
DEEP_KINDS = (DEEP,) + tuple(DEEP_ORES.values())


# Pockets of loose material in the rock: (kind, column, row, radius across, radius down).
PATCHES = ((GRAVEL, 12, 29.0, 3.0, 1.6), (DIRT, 35, 28.0, 2.6, 1.5), (GRAVEL, 86, 30.5, 3.2, 1.6),
           (DIRT, 117, 27.0, 2.8, 1.5), (GRAVEL, 141, 29.0, 2.8, 1.5), (DIRT, 170, 30.0, 3.0, 1.6),
           (GRAVEL, 186, 36.0, 2.6, 1.5), (GRAVEL, 60, 39.0, 3.0, 1.5))


# --- world layout -------------------------------------------------------------

def wave_height(col):
    """Unrounded surface row at a (possibly fractional) column."""
    return MEAN_SURFACE + sum(a * math.sin(2 * math.pi * k * col / COLS + p) for k, a, p in WAVES)


def surface_heights():
    """Row of the topmost solid block in each column (smaller = higher)."""
    return [int(round(wave_height(c))) for c in range(COLS)]


def deep_line(col):
    """First row of the darker deep stone, gently wavy."""
    return 33 + int(round(1.3 * math.sin(2 * math.pi * 5 * col / COLS + 1.0)
                          + 0.8 * math.sin(2 * math.pi * 12 * col / COLS + 2.0)))


def _wrap(c):
    return c % COLS


def _col_distance(a, b):
    d = abs(a - b) % COLS
    return min(d, COLS - d)


class World:
    def __init__(self):
        self.surface = surface_heights()
        self.grid = [[AIR] * COLS for _ in range(ROWS)]
        self.water_level = {}   # column -> row of the water surface
        self.beach = set()

    def get(self, col, row):
        if 0 <= row < ROWS:
            return self.grid[row][_wrap(col)]
        return STONE if row >= ROWS else AIR

    def put(self, col, row, kind):
        if 0 <= row < ROWS:
            self.grid[row][_wrap(col)] = kind


def _carve_lakes(world):
    for centre, half, deepest in LAKES:
        # One block above the valley floor, so the water fills the dip.
        level = max(world.surface[_wrap(centre + d)] for d in (-2, -1, 0, 1, 2)) - 1
        for d in range(-half, half + 1):
            c = _wrap(centre + d)
            depth = max(1, int(round(deepest * math.sqrt(1 - (d / (half + 0.7)) ** 2))))
            world.surface[c] = level + depth
            world.water_level[c] = level
        # Shores slope gently up from the waterline, and never dip below
        # it, or the lake would spill.
        for k in range(1, SHORE + 1):
            for c in (_wrap(centre - half - k), _wrap(centre + half + k)):
                world.surface[c] = min(max(world.surface[c], level - (k - 1) // 2), level)
        for d in range(-half - BEACH, half + BEACH + 1):
            world.beach.add(_wrap(centre + d))


def _fill_ground(world):
    for c in range(COLS):
        top = world.surface[c]
        dirt_depth = 3 + (1 if unit(SEED, c, 1) < 0.5 else 0)
        for row in range(top, ROWS):
            depth = row - top
            if row == ROWS - 1 or (row == ROWS - 2 and unit(SEED, c, 2) < 0.5):
                kind = BEDROCK
            elif c in world.beach and depth < (1 if c in world.water_level else 2):
                kind = SAND
            elif depth == 0 and c not in world.water_level:
                kind = GRASS
            elif depth < dirt_depth:
                kind = DIRT
            else:
                kind = _stone_or_ore(c, row, depth)
                if row >= deep_line(c):
                    kind = DEEP_ORES.get(kind, DEEP if kind == STONE else kind)
            world.put(c, row, kind)
        for row in range(world.water_level.get(c, top), top):
            world.put(c, row, WATER)


def _stone_or_ore(c, row, depth):
    r = unit(SEED, c, row, 3)
    if row >= 37 and r < 0.025:
        return DIAMOND
    if row >= 31 and r < 0.05:
        return GOLD
    if depth >= 5 and r < 0.09:
        return IRON
    if r < 0.15 and row < 36:
        return COAL
    return STONE


def _in_pocket(c, row, pocket):
    pc, pr, rx, ry = pocket
    dx = _col_distance(c, pc) / rx
    dy = (row + 0.5 - pr) / ry
    return dx * dx + dy * dy <= 1.0


def _blob_cells(pocket):
    """(column, row) cells of an elliptic blob, without one-block spikes
    at its top and bottom."""
    pc, pr, rx, ry = pocket
    cells = []
    for row in range(int(pr - ry) - 1, int(pr + ry) + 2):
        line = [_wrap(pc + d) for d in range(-int(rx) - 1, int(rx) + 2)
                if _in_pocket(_wrap(pc + d), row, pocket)]
        if len(line) >= 3:
            cells += [(c, row) for c in line]
    return cells


def _patches(world):
    for kind, pc, pr, rx, ry in PATCHES:
        for c, row in _blob_cells((pc, pr, rx, ry)):
            if world.get(c, row) in (STONE, DEEP, COAL):
                world.put(c, row, kind)


def _hollow(world, pocket, lava_from):
    for c, row in _blob_cells(pocket):
        world.put(c, row, LAVA if row >= lava_from else CAVE)


def _caves(world):
    for pocket in LAVA_POCKETS:
        # Lava settles in the lower part; above it, an open cave.
        _hollow(world, pocket, int(pocket[1] + 0.5))


def _tree_columns(world):
    """Pick trunk columns on grass, spaced apart, away from the lakes."""
    rng = Rng(SEED + 5)
    picked = []
    c = 3
    while c < COLS:
        ok = (c not in world.beach and c not in world.water_level
              and all(_col_distance(c, b) > 4 for b in world.beach)
              and all(_col_distance(c, p) >= 5 for p in picked))
        if ok and rng.chance(0.55):
            picked.append(c)
            c += 5 + rng.randint(0, 5)
        else:
            c += 1
    return picked


# Crown rows for oaks, top down: (row offset from the trunk top, half width).
OAK_SMALL = ((-2, 1), (-1, 2), (0, 2), (1, 2))
OAK_BIG = ((-3, 1), (-2, 2), (-1, 3), (0, 3), (1, 3), (2, 2))


def _oak(world, c, ground, rng):
    big = rng.chance(0.4)
    height = rng.randint(5, 6) if big else rng.randint(3, 5)
    top = ground - height
    for row in range(top, ground):
        world.put(c, row, LOG)
    crown = OAK_BIG if big else OAK_SMALL
    first, last = crown[0][0], crown[-1][0]
    for dr, half in crown:
        for d in range(-half, half + 1):
            outer = abs(d) == half and dr in (first, last, first + 1, last - 1)
            if outer and rng.chance(0.5):
                continue  # knock off some corners so crowns differ
            if world.get(c + d, top + dr) == AIR:
                world.put(c + d, top + dr, LEAVES)


def _pine(world, c, ground, rng):
    height = rng.randint(5, 7)
    top = ground - height
    for row in range(top, ground):
        world.put(c, row, LOG)
    layers = ((-2, 0), (-1, 1), (0, 1), (1, 2), (2, 1), (3, 2))
    for dr, half in layers:
        row = top + dr
        if row >= ground - 1:
            break
        for d in range(-half, half + 1):
            if d != 0 or dr < 0:
                if world.get(c + d, row) == AIR:
                    world.put(c + d, row, PINE)


def _plant_trees(world):
    rng = Rng(SEED + 6)
    for c in _tree_columns(world):
        ground = world.surface[c]
        world.put(c, ground, DIRT)  # a trunk stands on dirt, not grass
        if rng.chance(0.35):
            _pine(world, c, ground, rng)
        else:
            _oak(world, c, ground, rng)


def _bushes(world):
    """Low one- or two-block shrubs between the trees."""
    for c in range(COLS):
        row = world.surface[c] - 1
        if world.get(c, row + 1) != GRASS or unit(SEED, c, 40) >= 0.07:
            continue
        if any(world.get(c + d, row) != AIR for d in (-1, 0, 1)):
            continue
        world.put(c, row, LEAVES)
        if unit(SEED, c, 41) < 0.5 and world.get(c + 1, row + 1) == GRASS \
                and world.get(c + 2, row) == AIR:
            world.put(c + 1, row, LEAVES)


def build_world():
    world = World()
    _carve_lakes(world)
    _fill_ground(world)
    _patches(world)
    _caves(world)
    _plant_trees(world)
    _bushes(world)
    return world


# --- textures -------------------------------------------------------------------

VARIANTS = 6


def _texture_set():
    pine_leaves = lambda s: T.mix_texture(T.leaves(s + 400), rgb("#17352a"), 0.35)
    makers = {
        GRASS: T.grass_side, DIRT: T.dirt, STONE: T.stone, SAND: T.sand,
        WATER: T.water, LOG: T.log_side, LEAVES: T.leaves, PINE: pine_leaves,
        LAVA: T.lava, BEDROCK: T.bedrock, GRAVEL: T.gravel,
        CAVE: lambda s: T.mix_texture(T.deepslate(s + 300), rgb("#0b0c14"), 0.5),
        COAL: lambda s: T.ore(s, T.COAL_FLECK),
        IRON: lambda s: T.ore(s + 100, T.IRON_FLECK),
        GOLD: lambda s: T.ore(s + 200, T.GOLD_FLECK),
        DIAMOND: lambda s: T.ore(s + 300, T.DIAMOND_FLECK),
        DEEP: T.deepslate,
        "deep_coal": lambda s: T.ore(s, T.COAL_FLECK, T.deepslate),
        "deep_iron": lambda s: T.ore(s + 100, T.IRON_FLECK, T.deepslate),
        "deep_gold": lambda s: T.ore(s + 200, T.GOLD_FLECK, T.deepslate),
        "deep_diamond": lambda s: T.ore(s + 300, T.DIAMOND_FLECK, T.deepslate),
    }
    return {kind: [make(SEED + 11 * i) for i in range(VARIANTS)] for kind, make in makers.items()}


def _flipped(tex):
    return [row[::-1] for row in tex]


# --- lighting ---------------------------------------------------------------------

FLECKS = set(T.COAL_FLECK + T.IRON_FLECK + T.GOLD_FLECK + T.DIAMOND_FLECK)
TERRAIN_LIT = (LEAVES, PINE, LOG)   # above ground: no underground darkening


def _night(color, amount=1.0):
    grey = (color[0] * 0.3 + color[1] * 0.59 + color[2] * 0.11)
    desat = tuple(c + (grey - c) * DESATURATE * amount for c in color)
    return mix(desat, NIGHT, NIGHT_AMOUNT * amount)


def _underground_light(depth_px):
    """Ground gets darker the deeper it lies below the surface."""
    t = min(max(depth_px - 16, 0) / 300.0, 1.0)
    return 1.0 - 0.3 * t


def _broad_surface_px():
    """Surface per pixel column from the long waves only: darkness follows
    the big hills without copying every small step."""
    out = []
    for x in range(WIDTH):
        col = (x + 0.5) / BLOCK - 0.5
        h = MEAN_SURFACE + sum(a * math.sin(2 * math.pi * k * col / COLS + p)
                               for k, a, p in WAVES if k <= 3)
        out.append(h * BLOCK)
    return out


def _lava_glow(x, y):
    """Warm light around the lava pockets, in dithered steps like pixel art."""
    best = 0.0
    for pc, pr, rx, ry in LAVA_POCKETS:
        dx = _col_distance(x / BLOCK, pc) / (rx + 3.0)
        dy = (y / BLOCK - pr) / (ry + 2.5)
        e = math.sqrt(dx * dx + dy * dy)
        if e < 1.0:
            best = max(best, (1 - e) ** 1.3)
    if best <= 0:
        return 0.0
    steps = 5
    return math.floor(best * steps + unit(SEED, x, y, 30) * 0.999) / steps


# --- rendering -------------------------------------------------------------------

class _Painter:
    def __init__(self, world):
        self.world = world
        self.textures = _texture_set()
        self.img = Image(WIDTH, HEIGHT)
        self.broad_surface = _broad_surface_px()

    def texture(self, kind, col, row):
        h = unit(SEED, col, row, 7)
        tex = self.textures[kind][int(h * VARIANTS)]
        # Liquids keep their ripple direction; everything else may mirror.
        if kind not in (WATER, LAVA, GRASS) and unit(SEED, col, row, 8) < 0.5:
            tex = _flipped(tex)
        return tex

    def _leaf_shade(self, col, row):
        """Lower leaves sit in the shade of the ones above them."""
        above = 0
        while above < 3 and self.world.get(col, row - above - 1) in (LEAVES, PINE):
            above += 1
        return (1.0, 0.9, 0.82, 0.76)[above]

    def block(self, col, row):
        world = self.world
        kind = world.grid[row][col]
        if kind == AIR:
            return
        tex = self.texture(kind, col, row)
        above = world.get(col, row - 1)
        solid = kind not in (LEAVES, PINE, LOG, WATER, CAVE, LAVA)
        sky_top = solid and above in (AIR, LEAVES, PINE)
        cave_floor = solid and above == CAVE
        open_left = world.get(col - 1, row) == AIR
        open_right = world.get(col + 1, row) == AIR
        # For cave walls: how far each side is from rock, for soft corners.
        rock = [world.get(col + dc, row + dr) not in (CAVE, LAVA)
                for dc, dr in ((0, -1), (-1, 0), (1, 0), (0, 1))]
        leaf_shade = self._leaf_shade(col, row) if kind in (LEAVES, PINE) else 1.0
        water_surface_px = world.water_level.get(col, 0) * BLOCK
        p = self.img.pixels
        for v in range(BLOCK):
            y = row * BLOCK + v
            for u in range(BLOCK):
                c = tex[v][u]
                if kind in (LEAVES, PINE) and self._leaf_hole(col, row, u, v):
                    continue
                x = col * BLOCK + u
                if kind == LAVA:
                    if v == 0 and above != LAVA:
                        c = T.LAVA[-1]  # the molten surface is hottest
                else:
                    fleck = c in FLECKS
                    c = _night(c, 0.5 if fleck else 1.0)
                    if kind in TERRAIN_LIT:
                        light = leaf_shade
                    elif kind == WATER:
                        light = 1.0 - 0.35 * min((y - water_surface_px) / 90.0, 1.0)
                    else:
                        light = _underground_light(y - self.broad_surface[x])
                        if kind not in (GRASS, DIRT, SAND) and kind not in DEEP_KINDS:
                            light *= ROCK_LIGHT
                        if fleck:
                            light = max(light, 0.9)  # minerals catch what light there is
                    if kind == CAVE:
                        near = min([v if rock[0] else 99, u if rock[1] else 99,
                                    BLOCK - 1 - u if rock[2] else 99, BLOCK - 1 - v if rock[3] else 99])
                        light *= (0.7, 0.8, 0.9)[near] if near < 3 else 1.0
                    if light < 1.0:
                        c = shade(c, light)
                    if sky_top and v < 2:
                        c = mix(c, MOON, 0.16 if v == 0 else 0.05)
                    elif cave_floor and v == 0:
                        c = mix(c, MOON, 0.08)
                    elif open_left and u == 0:
                        c = mix(c, MOON, 0.08)
                    elif open_right and u == BLOCK - 1:
                        c = shade(c, 0.85)
                    if kind == WATER and above != WATER and v < 2:
                        c = mix(c, WATER_LINE, 0.75 if v == 0 else 0.25)
                    if row > 28:
                        glow = _lava_glow(x, y)
                        if glow > 0:
                            c = mix(c, LAVA_GLOW, glow * 0.6)
                i = (y * WIDTH + x) * 4
                p[i] = c[0]
                p[i + 1] = c[1]
                p[i + 2] = c[2]
                p[i + 3] = 255

    def _leaf_hole(self, col, row, u, v):
        """Ragged crown outline: drop a few texels along edges that face the sky."""
        world = self.world
        edge = None
        if v < 2 and world.get(col, row - 1) == AIR:
            edge = v
        elif u < 2 and world.get(col - 1, row) == AIR:
            edge = u
        elif u > BLOCK - 3 and world.get(col + 1, row) == AIR:
            edge = BLOCK - 1 - u
        elif v > BLOCK - 3 and world.get(col, row + 1) == AIR:
            edge = BLOCK - 1 - v
        if edge is None:
            return False
        return unit(SEED, col * BLOCK + u, row * BLOCK + v, 9) < (0.45 if edge == 0 else 0.15)

    def plants(self):
        """Grass tufts and the odd flower standing on open grass blocks."""
        world = self.world
        blade = [_night(c) for c in T.GRASS]
        flowers = [_night(rgb(h)) for h in ("#d8474f", "#e6cf4a", "#c77be0")]
        for col in range(COLS):
            row = world.surface[col]
            if world.get(col, row) != GRASS or world.get(col, row - 1) != AIR:
                continue
            base = row * BLOCK - 1
            for u in range(BLOCK):
                if unit(SEED, col, u, 20) < 0.2:
                    tall = 1 + int(unit(SEED, col, u, 21) * 4)
                    for k in range(tall):
                        self.img.set(col * BLOCK + u, base - k, blade[min(4, 1 + k)])
            if unit(SEED, col, 22) < 0.22:
                u = 3 + int(unit(SEED, col, 23) * 10)
                x = col * BLOCK + u
                for k in range(3):
                    self.img.set(x, base - k, blade[1])
                self.img.set(x, base - 3, flowers[int(unit(SEED, col, 24) * len(flowers))])


def art():
    world = build_world()
    painter = _Painter(world)
    for row in range(ROWS):
        for col in range(COLS):
            painter.block(col, row)
    painter.plants()
    return painter.img


def render(scale):
    """scale 1 gives 3072 x 704, scale 2 gives 6144 x 1408."""
    return art().scaled(scale)
