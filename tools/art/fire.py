"""A pixel-art campfire: two crossed logs, layered flames and a few embers.

Drawn on a 64x64 grid of art pixels, shown 2x (128 px) for @1 and 4x
(256 px) for @2.
"""
import math

from canvas import Image
from colors import rgb, mix
from noise import unit, Rng

GRID = 64

BARK = [rgb(h) for h in ("#2e1d10", "#3f2816", "#52351d", "#654326", "#7a5431")]
WOOD_END = [rgb(h) for h in ("#6b4a26", "#9c7441", "#b98d52", "#d0a76a")]
FLAME = [rgb(h) for h in ("#8f1d0c", "#c9331a", "#ee6a1c", "#ffa12e", "#ffd352", "#fff4b8")]
EMBER = [rgb(h) for h in ("#ff7b1c", "#ffb53a", "#ffe07a")]
COAL = [rgb(h) for h in ("#1c120c", "#5a1e0c", "#b8401a", "#ff8a2a")]
STONE = [rgb(h) for h in ("#3b3c42", "#55575e", "#6e7078", "#8a8c94")]

# Where the flames stand on the logs; also the source of the warm light.
FIRE_X, FIRE_Y = 32.0, 47.0

# (near end, far end): the near end shows its cut rings.
LOGS = (
    ((53.0, 54.5), (13.0, 39.5)),   # back log, running to the upper left
    ((11.0, 55.5), (51.0, 40.5)),   # front log, running to the upper right
)
LOG_RADIUS = 3.6

# Flame tongues: (centre x, base y, height, half width, sway phase, heat).
# The last few start high up: licks of flame that broke loose.
TONGUES = (
    (32.0, 50.0, 40.0, 8.5, 0.0, 1.0),
    (26.0, 50.0, 30.0, 6.0, 1.7, 1.0),
    (38.5, 50.0, 32.0, 6.0, 3.1, 1.0),
    (21.0, 50.0, 18.0, 4.5, 4.4, 1.0),
    (43.5, 50.0, 20.0, 4.5, 2.2, 1.0),
    (30.0, 50.0, 24.0, 5.0, 5.5, 1.0),
    (26.5, 24.0, 8.0, 2.0, 0.8, 0.55),
    (38.0, 21.0, 7.0, 1.8, 2.4, 0.55),
    (33.5, 11.0, 5.0, 1.3, 4.0, 0.4),
)

# Stones ringing the fire pit: (x, y, half width, half height).
STONES = (
    (5.5, 57.5, 3.2, 2.4), (13.0, 60.0, 3.8, 2.6), (22.5, 61.2, 3.4, 2.2),
    (31.5, 61.6, 3.9, 2.2), (41.0, 61.2, 3.5, 2.2), (50.5, 60.0, 3.8, 2.6),
    (58.5, 57.5, 3.2, 2.4),
)


def _warmth(x, y):
    """How much firelight reaches an art pixel (0..1)."""
    d = math.hypot(x - FIRE_X, (y - FIRE_Y) * 1.4)
    return max(0.0, 1.0 - d / 26.0)


def _draw_log(img, near, far, seed):
    (x0, y0), (x1, y1) = near, far
    length = math.hypot(x1 - x0, y1 - y0)
    ax, ay = (x1 - x0) / length, (y1 - y0) / length
    nx, ny = -ay, ax
    if ny < 0:
        nx, ny = -nx, -ny  # n points down-screen, so d < 0 is the lit top
    for y in range(GRID):
        for x in range(GRID):
            px, py = x + 0.5 - x0, y + 0.5 - y0
            t = px * ax + py * ay
            d = px * nx + py * ny
            if not (0 <= t <= length and abs(d) <= LOG_RADIUS):
                continue
            if abs(d) > LOG_RADIUS - 0.9:
                c = BARK[0]
            else:
                # Bark runs along the log: stripes in the length direction.
                k = -d / LOG_RADIUS * 0.35 + 0.45 + (unit(seed, int(t / 3), int(d + 8)) - 0.5) * 0.45
                c = BARK[min(max(int(k * len(BARK)), 1), len(BARK) - 1)]
            c = mix(c, FLAME[3], _warmth(x, y) * (0.55 if d < 0 else 0.25))
            img.set(x, y, c)
    _draw_end(img, near, seed)


def _draw_end(img, centre, seed):
    cx, cy = centre
    for y in range(GRID):
        for x in range(GRID):
            dx, dy = (x + 0.5 - cx) * 1.25, y + 0.5 - cy
            r = math.hypot(dx, dy)
            if r > LOG_RADIUS + 0.3:
                continue
            if r > LOG_RADIUS - 0.8:
                c = BARK[1]
            else:
                ring = int(r * 1.1)
                c = WOOD_END[3] if ring == 0 else WOOD_END[1 + ring % 2]
            img.set(x, y, c)


def _flame_heat(x, y):
    """0 outside the flames, rising to 1 at the hottest core."""
    best = 0.0
    for cx, base, height, half, phase, gain in TONGUES:
        t = (base - y) / height
        if t < -0.12 or t >= 1:
            continue
        t = max(t, 0.0)
        sway = math.sin(t * 3.4 + phase) * 2.2 * t
        width = half * (1 - t) ** 0.75 * (0.85 + 0.15 * math.sin(t * 9 + phase))
        if width <= 0.2:
            continue
        inner = 1 - abs(x - cx - sway) / width
        if inner <= 0:
            continue
        heat = (inner * 0.75 + (1 - t) * 0.45 - 0.15) * gain
        best = max(best, heat)
    return best


def _draw_flames(img, seed):
    for y in range(GRID):
        for x in range(GRID):
            heat = _flame_heat(x + 0.5, y + 0.5)
            if heat <= 0.04:
                continue
            # Break the band edges up a little so they flicker, not contour.
            heat += (unit(seed, x, y) - 0.5) * 0.07
            i = min(max(int(heat * len(FLAME) * 0.95), 0), len(FLAME) - 1)
            img.set(x, y, FLAME[i])


def _draw_embers(img, seed):
    rng = Rng(seed)
    placed = 0
    while placed < 11:
        x = rng.randint(12, 52)
        y = rng.randint(2, 40)
        if img.alpha(x, y) or img.alpha(x, y + 1):
            continue
        # Embers thin out with height and stay mostly above the fire.
        if abs(x - FIRE_X) > 8 + (40 - y) * 0.5:
            continue
        img.set(x, y, EMBER[rng.randint(0, 2)])
        if rng.chance(0.3):
            img.set(x, y + 1, EMBER[0])
        placed += 1


def _draw_coals(img, seed):
    """Glowing coals where the logs meet, under the flames."""
    for y in range(46, 56):
        for x in range(20, 45):
            d = math.hypot((x - FIRE_X) / 12.0, (y - 52.0) / 3.5)
            if d > 1:
                continue
            heat = (1 - d) + (unit(seed, x, y) - 0.5) * 0.6
            img.set(x, y, COAL[min(max(int(heat * 4), 0), 3)])


def _draw_stones(img, seed):
    for i, (cx, cy, hw, hh) in enumerate(STONES):
        for y in range(int(cy - hh) - 1, int(cy + hh) + 2):
            for x in range(int(cx - hw) - 1, int(cx + hw) + 2):
                dx, dy = (x + 0.5 - cx) / hw, (y + 0.5 - cy) / hh
                r = dx * dx + dy * dy
                if r > 1:
                    continue
                # Lit from above by the fire, shadowed below.
                k = 0.6 - dy * 0.35 - dx * 0.1 + (unit(seed, i, x, y) - 0.5) * 0.2
                c = STONE[0] if r > 0.75 and dy > 0 else STONE[min(max(int(k * 4), 0), 3)]
                img.set(x, y, mix(c, FLAME[3], _warmth(x, y) * 0.35))


def art():
    img = Image(GRID, GRID)
    seed = 4242
    _draw_log(img, *LOGS[0], seed=seed + 1)
    _draw_coals(img, seed + 2)
    _draw_flames(img, seed + 3)
    _draw_log(img, *LOGS[1], seed=seed + 4)
    _draw_stones(img, seed + 5)
    _draw_embers(img, seed + 6)
    return img


def render(scale):
    """scale 1 gives 128 px, scale 2 gives 256 px."""
    return art().scaled(2 * scale)
