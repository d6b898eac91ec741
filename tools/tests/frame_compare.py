"""Compares the frames two runs of the player wrote (--png folders).

frame_compare.py window SHOWN HEADLESS
    every frame the window showed that the headless run also wrote matches
    it within 2 a channel (at least one frame is common).
frame_compare.py modes GPU CPU
    the gpu and cpu render modes wrote the same frames, and in each, pixels
    away from edges agree within 6 a channel; few edge pixels (at most a
    fiftieth) differ by more than 64 (the GPU's stencil coverage against
    the rasterizer's area coverage).
frame_compare.py close LIMIT FIRST SECOND
    both runs wrote the same frames, and every pixel of each agrees within
    LIMIT a channel.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import pixels  # noqa: E402


def same_frames(first, second):
    names = sorted(os.listdir(second))
    if not names or names != sorted(os.listdir(first)):
        print(f"the runs wrote different frames: {sorted(os.listdir(first))} and {names}")
        sys.exit(1)
    return names


def worst(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def window(shown, headless):
    common = sorted(set(os.listdir(shown)) & set(os.listdir(headless)))
    if not common:
        print(f"the window showed none of the headless frames: {sorted(os.listdir(shown))}")
        sys.exit(1)
    for name in common:
        s, h = pixels(os.path.join(shown, name)), pixels(os.path.join(headless, name))
        if (len(s), len(s[0])) != (len(h), len(h[0])):
            print(f"{name}: the window showed {len(s[0])}x{len(s)}, headless {len(h[0])}x{len(h)}")
            sys.exit(1)
        off = sum(1 for y in range(len(h)) for x in range(len(h[0])) if worst(s[y][x], h[y][x]) > 2)
        if off:
            print(f"{name}: {off} pixels of the window differ from the headless frame")
            sys.exit(1)
    print(f"{len(common)} window frames agree")


def modes(gpu_dir, cpu_dir):
    names = same_frames(gpu_dir, cpu_dir)
    for name in names:
        g, c = pixels(os.path.join(gpu_dir, name)), pixels(os.path.join(cpu_dir, name))
        h, w = len(c), len(c[0])
        interior = edge = 0
        for y in range(1, h - 1):
            for x in range(1, w - 1):
                d = worst(g[y][x], c[y][x])
                uniform = all(c[y + j][x + i] == c[y][x] for j in (-1, 0, 1) for i in (-1, 0, 1))
                if uniform and d > 6:
                    interior += 1
                elif d > 64:
                    edge += 1
        if interior or edge > w * h // 50:
            print(f"{name}: {interior} interior and {edge} edge pixels differ")
            sys.exit(1)
    print(f"{len(names)} frames agree")


def close(limit, first, second):
    names = same_frames(first, second)
    for name in names:
        a, b = pixels(os.path.join(first, name)), pixels(os.path.join(second, name))
        if (len(a), len(a[0])) != (len(b), len(b[0])):
            print(f"{name}: {len(a[0])}x{len(a)} against {len(b[0])}x{len(b)}")
            sys.exit(1)
        off = [(x, y) for y in range(len(a)) for x in range(len(a[0])) if worst(a[y][x], b[y][x]) > limit]
        if off:
            print(f"{name}: {len(off)} pixels differ by more than {limit}, the first at {off[0]}")
            sys.exit(1)
    print(f"{len(names)} frames agree within {limit}")


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "window" and len(sys.argv) == 4:
        window(sys.argv[2], sys.argv[3])
    elif command == "modes" and len(sys.argv) == 4:
        modes(sys.argv[2], sys.argv[3])
    elif command == "close" and len(sys.argv) == 5:
        close(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        print(__doc__)
        sys.exit(2)
