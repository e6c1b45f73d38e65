#!/usr/bin/env python3
"""Writes an R12 drawing of one entity kind, for measuring how each kind
renders: TEXT (a few words in four heights, a quarter of them turned) or
CIRCLE (radii 2 to 200 in seven colours), scattered over 1000 x 750.

usage: entity_kind_dxf.py text|circle COUNT OUT.dxf
e.g.   entity_kind_dxf.py text 20000 /tmp/text.dxf
       qzdxf convert /tmp/text.dxf -o /tmp/text.png   (under callgrind)
"""
import random
import sys


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("text", "circle"):
        sys.exit(__doc__)
    kind, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = random.Random(1)
    lines = ["0", "SECTION", "2", "ENTITIES"]
    words = ["Hello", "World", "DXF", "Room 101", "Kitchen", "Bath", "1234.56", "N", "abc xyz"]
    for i in range(count):
        x, y = rng.uniform(0, 1000), rng.uniform(0, 750)
        if kind == "text":
            lines += ["0", "TEXT", "8", "0", "10", f"{x:.3f}", "20", f"{y:.3f}", "30", "0.0",
                      "40", f"{rng.choice([5, 8, 12, 20]):.1f}", "1", rng.choice(words)]
            if i % 4 == 0:
                lines += ["50", f"{rng.choice([30, 45, 90]):.1f}"]
        else:
            lines += ["0", "CIRCLE", "8", "0", "62", str(1 + i % 7), "10", f"{x:.3f}",
                      "20", f"{y:.3f}", "30", "0.0", "40", f"{rng.uniform(2, 200):.3f}"]
    lines += ["0", "ENDSEC", "0", "EOF"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
