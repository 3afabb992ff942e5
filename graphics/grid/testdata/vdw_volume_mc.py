#!/usr/bin/python3
"""Monte-Carlo volume of a union of spheres, the reference for the volumes
the van der Waals and solvent surfaces enclose (standard library only).

    /usr/bin/python3 vdw_volume_mc.py CASE [SAMPLES]

CASE names a molecule at its archive geometry (bohr, turned into Angstrom
with 0.5291769937761905) with the surface functions' radii (Angstrom):
  water      O 1.75, H 1.35 (the engine's water STO-3G archive)
  water_2rp  the same spheres enlarged by 2 x 1.0 A (the solvent surface
             can reach no farther)
  h2s        S 1.80, H 1.35 (the engine's H2S STO-3G archive)
  h2s_h      the two hydrogen spheres of h2s alone
Points are drawn uniformly in the spheres' bounding box with a fixed seed
(4 000 000 by default); the script prints the volume in cubic Angstrom and
its standard error.  Run once by hand; the figures are committed in the
tests that use them (graphics/isosurf/gridsurfaces_run_test.cpp).  With the
default samples:
  water      volume 27.076 A^3 standard error 0.014
  water_2rp  volume 246.276 A^3 standard error 0.118
  h2s        volume 32.674 A^3 standard error 0.017
  h2s_h      volume 19.463 A^3 standard error 0.008
"""
import math
import random
import sys

ANGSTROM_PER_BOHR = 0.5291769937761905

# Archive coordinates in bohr.
WATER = [(0.0, 0.0, -0.7395128), (0.0, 1.4305226, 0.3697564), (0.0, -1.4305226, 0.3697564)]
H2S = [(0.0, 0.0, -1.1679766), (0.0, 1.8177274, 0.5839883), (0.0, -1.8177274, 0.5839883)]


def spheres(case):
    if case in ("water", "water_2rp"):
        grow = 2.0 if case == "water_2rp" else 0.0
        radii = [1.75, 1.35, 1.35]
        atoms = WATER
    elif case in ("h2s", "h2s_h"):
        grow = 0.0
        radii = [1.80, 1.35, 1.35]
        atoms = H2S
        if case == "h2s_h":
            atoms, radii = atoms[1:], radii[1:]
    else:
        raise SystemExit("unknown case %s" % case)
    return [(tuple(c * ANGSTROM_PER_BOHR for c in xyz), r + grow) for xyz, r in zip(atoms, radii)]


def volume(balls, samples, seed=20261227):
    low = [min(c[k] - r for c, r in balls) for k in range(3)]
    high = [max(c[k] + r for c, r in balls) for k in range(3)]
    box = math.prod(h - l for l, h in zip(low, high))
    rng = random.Random(seed)
    squared = [(c, r * r) for c, r in balls]
    hits = 0
    for _ in range(samples):
        x = rng.uniform(low[0], high[0])
        y = rng.uniform(low[1], high[1])
        z = rng.uniform(low[2], high[2])
        for (cx, cy, cz), r2 in squared:
            if (x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2 < r2:
                hits += 1
                break
    p = hits / samples
    return box * p, box * math.sqrt(p * (1 - p) / samples)


def main():
    case = sys.argv[1] if len(sys.argv) > 1 else "water"
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 4000000
    v, err = volume(spheres(case), samples)
    print("%s volume %.3f A^3 standard error %.3f" % (case, v, err))


if __name__ == "__main__":
    main()
