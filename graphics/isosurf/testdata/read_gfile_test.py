#!/usr/bin/env python3
"""Runs marchcubes (path as argument) on sphere and orbital grids and checks
read_gfile's figures: the sphere r = 2 Angstrom against 4 pi r^2 and
4/3 pi r^3, the two lobes of z exp(-r^2) as closed mirror images."""
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_gfile  # noqa: E402


def write_grid(path, f, lo=-3.0, step=0.1, n=61):
    with open(path, "w") as out:
        for _ in range(3):
            out.write("%f %f %f %d\n" % (lo, lo + (n - 1) * step, step, n))
        for k in range(n):
            for j in range(n):
                row = ["%.9g" % f(lo + i * step, lo + j * step, lo + k * step) for i in range(n)]
                for at in range(0, n, 5):  # lines within the reader's 105 characters
                    out.write(" ".join(row[at:at + 5]) + "\n")



def field(line, name):
    words = line.split()
    return words[words.index(name) + 1]


def main(marchcubes):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as d:
        sphere = os.path.join(d, "sphere.txt")
        write_grid(sphere, lambda x, y, z: x * x + y * y + z * z)
        out = os.path.join(d, "out.ovgraphic")
        subprocess.run([marchcubes, sphere + "[ascii]", "4.0", out], check=True)
        text = read_gfile.describe(out)
        print("\n".join(text))
        check(text[0] == "kind su_marchPC", "signature")
        check(text[1] == "title probe completed", "title")
        shape_line = [l for l in text if l.startswith("surface area")][0]
        area = float(field(shape_line, "area"))
        check(abs(area - 4 * math.pi * 4) < 0.01 * 4 * math.pi * 4, "sphere area %g" % area)
        check(field(shape_line, "closed") == "yes", "sphere closed")
        check(field(shape_line, "euler") == "2", "sphere euler")
        volume = float(field(shape_line, "volume"))
        check(abs(volume - 4 / 3 * math.pi * 8) < 0.01 * 4 / 3 * math.pi * 8, "sphere volume %g" % volume)

        lobes = os.path.join(d, "lobes.txt")
        write_grid(lobes, lambda x, y, z: z * math.exp(-(x * x + y * y + z * z)))
        mo = os.path.join(d, "mo.ovgraphic")
        subprocess.run([marchcubes, lobes + "[ascii]", "0.1", mo, "--two-sign"], check=True)
        text = read_gfile.describe(mo)
        print("\n".join(text))
        check(text[0] == "kind mo_marchPC", "two-sign signature")
        areas = []
        for name in ("positive", "negative"):
            l = [x for x in text if x.startswith(name + " area")][0]
            check(field(l, "closed") == "yes", name + " closed")
            check(field(l, "euler") == "2", name + " euler")
            areas.append(float(field(l, "area")))
        check(abs(areas[0] - areas[1]) < 1e-3 * areas[0], "lobe areas %s" % areas)
        check(not any(l.startswith("trailing") for l in text), "whole file read")

    for f in failures:
        sys.stderr.write("FAILED: %s\n" % f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
