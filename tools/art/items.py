"""Item sprites: 16x16 hand-placed pixel art with an automatic dark outline.

The maps below hold only the fill; `_outline` wraps every sprite in a dark
border tinted by the colour it touches, the classic inventory-icon look.
Sprites are drawn 2x (32 px) for @1 and 4x (64 px) for @2.
"""
from canvas import Image
from colors import rgb, shade

GRID = 16

TORCH = (
    "................",
    "........a.......",
    ".......ab.......",
    "......abca......",
    "......bcdb......",
    "......cddc......",
    "......bccb......",
    "......hHHh......",
    ".......Ss.......",
    ".......Ss.......",
    ".......Ss.......",
    ".......Ss.......",
    ".......Ss.......",
    ".......ts.......",
    "................",
    "................",
), {
    "a": "#c8381a", "b": "#f0701f", "c": "#ffc23d", "d": "#fff3a8",
    "h": "#3a2412", "H": "#4d3119",
    "S": "#a27a45", "s": "#7c5a30", "t": "#6a4b27",
}

PICK = (
    "................",
    "....hHHHHHh.....",
    "...hHWWWWHHHh...",
    "..dddddddhHHHh..",
    "..d......ddhHH..",
    "..........SdHHh.",
    ".........SsdhHH.",
    "........Ss..dHH.",
    ".......Ss...dHH.",
    "......Ss....dHH.",
    ".....Ss.....dHH.",
    "....Ss......dHh.",
    "...Ss.......dh..",
    "..Ss.......dd...",
    ".Ts.............",
    "................",
), {
    "W": "#e4fffd", "H": "#6fe6dd", "h": "#3fbdb4", "d": "#1f7f7a",
    "S": "#a27a45", "s": "#6e4f2a", "T": "#5a3e20",
}

APPLE = (
    "................",
    "........sGG.....",
    ".......sGGg.....",
    ".....rr.s.rr....",
    "...rrRRrsrRRr...",
    "..rRWWRRRRRRRr..",
    "..rRWRRRRRRRRr..",
    "..rRRRRRRRRRRr..",
    "..rRRRRRRRRRdr..",
    "..rRRRRRRRRRdr..",
    "...rRRRRRRRddr..",
    "...rRRRRRRRdr...",
    "....rRRdrRddr...",
    ".....rrr.rrr....",
    "................",
    "................",
), {
    "W": "#ffd2c4", "R": "#d8262c", "r": "#a3151f", "d": "#8a1019",
    "s": "#5a3a1c", "G": "#5fb33a", "g": "#3f8a27",
}

INGOT = (
    "................",
    "................",
    "................",
    "................",
    "................",
    "........TTTT....",
    "......TTWWTTTT..",
    "....TTWWTTTTRR..",
    "..RRWWTTTTRRFF..",
    "..eeRRTTRRFFFF..",
    "..eeeeRRFLLFFF..",
    "..eeeeeFLFFFF...",
    "....eeeFFFF.....",
    "......eFF.......",
    "................",
    "................",
), {
    "W": "#fffbe0", "T": "#ffd957", "R": "#ffe98a", "L": "#f6cf4e",
    "F": "#dc9f1c", "e": "#a86f0c",
}

SPRITES = {
    "item_torch": TORCH,
    "item_pick": PICK,
    "item_apple": APPLE,
    "item_gold_ingot": INGOT,
}

NAMES = list(SPRITES.keys())

OUTLINE_DARKEN = 0.28


def _fill(rows, colours):
    grid = [[None] * GRID for _ in range(GRID)]
    for y, line in enumerate(rows):
        for x, ch in enumerate(line):
            if ch != ".":
                grid[y][x] = rgb(colours[ch])
    return grid


def _outline(grid):
    """Add a 1-pixel border around the fill, darkened from the touching colour."""
    out = [row[:] for row in grid]
    for y in range(GRID):
        for x in range(GRID):
            if grid[y][x] is not None:
                continue
            for dx, dy in ((0, -1), (-1, 0), (1, 0), (0, 1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < GRID and 0 <= ny < GRID and grid[ny][nx] is not None:
                    out[y][x] = shade(grid[ny][nx], OUTLINE_DARKEN)
                    break
    return out


def art(name):
    rows, colours = SPRITES[name]
    return _outline(_fill(rows, colours))


def render(name, scale):
    """scale 1 gives the 32 px icon, scale 2 the 64 px one."""
    grid = art(name)
    img = Image(GRID, GRID)
    for y in range(GRID):
        for x in range(GRID):
            if grid[y][x] is not None:
                img.set(x, y, grid[y][x])
    return img.scaled(2 * scale)
