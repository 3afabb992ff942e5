#!/usr/bin/python3
"""Writes the SCF benchmark inputs: the engine's (Angstrom, Cartesian
6-31G*), and psi4's and NWChem's with the same nuclei in bohr at the
engine's 0.529177249 Angstrom per bohr.  Run from bench/scf/; the files it
writes are committed beside it.

Geometries are idealised: benzene and naphthalene with C-C 1.40 and C-H 1.09
Angstrom on regular hexagons; the n-alkanes all-trans with C-C 1.54, C-H
1.09 and tetrahedral angles."""
import math
import os

BOHR = 0.529177249
TET = math.acos(-1.0 / 3.0)


def norm(v):
    s = math.sqrt(sum(c * c for c in v))
    return [c / s for c in v]


def add(a, b, s=1.0):
    return [x + s * y for x, y in zip(a, b)]


def benzene():
    atoms = []
    for k in range(6):
        t = math.pi / 3 * k
        atoms.append(("C", 1.40 * math.cos(t), 1.40 * math.sin(t), 0.0))
    for k in range(6):
        t = math.pi / 3 * k
        atoms.append(("H", 2.49 * math.cos(t), 2.49 * math.sin(t), 0.0))
    return atoms


def naphthalene():
    a = 1.40
    h = a * math.sqrt(3.0) / 2.0
    # Two hexagons sharing the bond on the y axis; centres at x = +-h.
    carbons = [(0.0, a / 2), (0.0, -a / 2)]
    outer = []
    for sx in (1.0, -1.0):
        cx = sx * h
        for t in (30.0, -30.0, 90.0, -90.0):
            r = math.radians(t)
            x, y = cx + sx * a * math.cos(r), a * math.sin(r)
            if abs(x) > 1e-9:
                outer.append((x, y, cx))
    atoms = [("C", x, y, 0.0) for x, y in carbons]
    atoms += [("C", x, y, 0.0) for x, y, _ in outer]
    for x, y, cx in outer:
        d = norm([x - cx, y, 0.0])
        atoms.append(("H", x + 1.09 * d[0], y + 1.09 * d[1], 0.0))
    return atoms


def alkane(n):
    cc, ch = 1.54, 1.09
    dx = cc * math.sin(TET / 2)
    dy = cc * math.cos(TET / 2)
    c = [[i * dx, (dy / 2 if i % 2 else -dy / 2), 0.0] for i in range(n)]
    # Virtual neighbours past the chain ends place the methyl hydrogens.
    ext = [[-dx, dy / 2, 0.0], [n * dx, (dy / 2 if n % 2 else -dy / 2), 0.0]]
    atoms = [("C",) + tuple(p) for p in c]
    for i in range(n):
        prev = c[i - 1] if i > 0 else ext[0]
        nxt = c[i + 1] if i < n - 1 else ext[1]
        u1 = norm(add(prev, c[i], -1.0))
        u2 = norm(add(nxt, c[i], -1.0))
        bis = norm([-(a + b) for a, b in zip(u1, u2)])
        for s in (1.0, -1.0):
            d = [bis[0] * math.cos(TET / 2), bis[1] * math.cos(TET / 2), s * math.sin(TET / 2)]
            atoms.append(("H",) + tuple(add(c[i], d, ch)))
        for end, ok in ((prev, i == 0), (nxt, i == n - 1)):
            if ok:
                d = norm(add(end, c[i], -1.0))
                atoms.append(("H",) + tuple(add(c[i], d, ch)))
    return atoms


MOLECULES = [
    ("water", "Water", [("O", 0, 0, 0), ("H", 0, 0.757, 0.587), ("H", 0, -0.757, 0.587)]),
    ("benzene", "Benzene", benzene()),
    ("naphthalene", "Naphthalene", naphthalene()),
    ("decane", "n-Decane all-trans", alkane(10)),
    ("dodecane", "n-Dodecane all-trans", alkane(12)),
    ("hexadecane", "n-Hexadecane all-trans", alkane(16)),
]


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def cartesian(atoms):
    """The engine's Cartesian block lines (Angstrom)."""
    return "".join("%-2s %15.10f %15.10f %15.10f\n" % (s, x, y, z) for s, x, y, z in atoms)


def bohr_lines(atoms):
    """The peers' geometry lines: the same nuclei in bohr."""
    return "".join("%-2s %18.12f %18.12f %18.12f\n" % (s, x / BOHR, y / BOHR, z / BOHR) for s, x, y, z in atoms)


def main():
    os.makedirs("inputs", exist_ok=True)
    os.makedirs("peers", exist_ok=True)
    for name, title, atoms in MOLECULES:
        cart = cartesian(atoms)
        for model, key in (("direct", ""), ("incore", " INCORE")):
            write("inputs/%s_%s.ovinput" % (name, model),
                  "RHF 6-31G*%s\n%s\n0 1\n%sENDCART\n" % (key, title, cart))
        bohr = bohr_lines(atoms)
        write("peers/%s.psi4" % name,
              "# psi4 -n 1 %s.psi4: RHF/6-31G* Cartesian d, PK integrals\n"
              "memory 16 gb\nmolecule {\n0 1\n%sunits bohr\nno_reorient\nno_com\n}\n"
              "set {\n  basis 6-31G*\n  puream false\n  scf_type pk\n"
              "  e_convergence 1e-8\n  d_convergence 1e-6\n}\n"
              "energy('scf')\n" % (name, bohr))
        write("peers/%s.nw" % name,
              "# nwchem %s.nw: RHF/6-31G* Cartesian d, one process\n"
              "start %s\nmemory total 4000 mb\n"
              "geometry units bohr noautoz nocenter\n%send\n"
              "basis cartesian\n  * library 6-31G*\nend\n"
              "scf\n  rhf\n  singlet\n  thresh 1e-6\nend\n"
              "task scf energy\n" % (name, name, bohr))


if __name__ == "__main__":
    main()
