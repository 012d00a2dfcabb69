#!/usr/bin/env python3
"""Draw the launcher's pictures into a folder (default: assets/tex/).

Usage: python3 tools/art/generate.py [OUT_DIR]

Every picture is written twice, NAME@1.png and NAME@2.png (double size for
high-density screens). The output is deterministic: running this again
gives byte-identical files.
"""
import os
import sys

# Keep the repository free of __pycache__ folders.
sys.dont_write_bytecode = True

import blocks  # noqa: E402
import fire  # noqa: E402
import items  # noqa: E402
import panorama  # noqa: E402
import png  # noqa: E402

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_OUT = os.path.join(REPO_ROOT, "assets", "tex")


def _block(name):
    # Blocks are projected anew at each size, so @2 gets crisper edges.
    return lambda: (blocks.render(name, 32), blocks.render(name, 64))


def _item(name):
    return lambda: (items.render(name, 1), items.render(name, 2))


def _scaled(art, factor):
    def both():
        img = art()
        return img.scaled(factor), img.scaled(2 * factor)
    return both


def pictures():
    """(name, function returning the @1 and @2 images), in a fixed order."""
    out = [(name, _block(name)) for name in blocks.NAMES]
    out += [(name, _item(name)) for name in items.NAMES]
    out.append(("fire", _scaled(fire.art, 2)))
    out.append(("panorama", _scaled(panorama.art, 1)))
    return out


def main(argv):
    out_dir = os.path.abspath(argv[1]) if len(argv) > 1 else DEFAULT_OUT
    os.makedirs(out_dir, exist_ok=True)
    count = 0
    for name, draw in pictures():
        for scale, img in zip((1, 2), draw()):
            path = os.path.join(out_dir, "%s@%d.png" % (name, scale))
            png.write(path, img)
            count += 1
            print("%s  %dx%d" % (os.path.relpath(path), img.width, img.height))
    print("%d pictures written to %s" % (count, out_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
