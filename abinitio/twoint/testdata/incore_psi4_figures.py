#!/usr/bin/python3
"""Reference figures of the in-core driver tests, computed once by hand with
Debian's psi4 1.3.2 (run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3
incore_psi4_figures.py, from a scratch folder: psi4 leaves timer.dat behind).
The printed numbers are committed in incore_test.cpp and the incore2e probe's
test; the tests never call psi4.

  - H2, STO-3G, 1.4 bohr: the six supermatrix elements (11|11), (11|21),
    (11|22), (21|21), (21|22), (22|22).
  - H2O, 6-31G*, cartesian and pure d, G1: O (0, 0, 0), H (+-1.43, 0, 1.11)
    bohr; G2: G1 turned by 20 degrees about z, then by 30 degrees about x
    (r -> Rx(30) Rz(20) r).  J = sum_ik (ii|kk), K = sum_ij (ij|ij),
    F = sum_ijkl (ij|kl)^2 over functions scaled to unit self-overlap (psi4
    normalises a cartesian d shell on xx, so xy, xz, yz come out with
    self-overlap 1/3 before scaling).

Output of the run:
  (11|11) 0.774605943920
  (11|21) 0.444107658032
  (11|22) 0.569675925604
  (21|21) 0.297028540277
  (21|22) 0.444107658032
  (22|22) 0.774605943920
  H2O 6-31G* G1 cartesian nbf 19 J 220.569016188276 K 46.847896677161 F 645.917794488313
  H2O 6-31G* G1 pure nbf 18 J 198.226159975624 K 38.256082203998 F 383.077193306979
  H2O 6-31G* G2 cartesian nbf 19 J 220.575126531124 K 46.873071501607 F 646.794242110021
  H2O 6-31G* G2 pure nbf 18 J 198.226159975624 K 38.256082203998 F 383.077193306979
"""
import numpy as np
import psi4

psi4.core.be_quiet()


def eri(geometry, basis, puream):
    mol = psi4.geometry("units bohr\nnocom\nnoreorient\nsymmetry c1\n" + geometry)
    bs = psi4.core.BasisSet.build(mol, "ORBITAL", basis, puream=puream)
    mints = psi4.core.MintsHelper(bs)
    I = np.asarray(mints.ao_eri())
    S = np.asarray(mints.ao_overlap())
    s = 1.0 / np.sqrt(np.diag(S))
    return np.einsum("ijkl,i,j,k,l->ijkl", I, s, s, s, s), bs.nbf()


I, n = eri("H 0 0 0\nH 0 0 1.4", "STO-3G", 0)
for (i, j, k, l) in [(0, 0, 0, 0), (0, 0, 1, 0), (0, 0, 1, 1), (1, 0, 1, 0), (1, 0, 1, 1), (1, 1, 1, 1)]:
    print("(%d%d|%d%d) %.12f" % (i + 1, j + 1, k + 1, l + 1, I[i, j, k, l]))


def turn(a, axis):
    c, s = np.cos(np.radians(a)), np.sin(np.radians(a))
    if axis == "z":
        return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


g1 = np.array([[0, 0, 0], [1.43, 0, 1.11], [-1.43, 0, 1.11]])
g2 = g1 @ (turn(30, "x") @ turn(20, "z")).T
for label, g in [("G1", g1), ("G2", g2)]:
    geometry = "\n".join("%s %.15f %.15f %.15f" % (e, *p) for e, p in zip("OHH", g))
    for puream, form in [(0, "cartesian"), (1, "pure")]:
        I, n = eri(geometry, "6-31G*", puream)
        print("H2O 6-31G* %s %s nbf %d J %.12f K %.12f F %.12f"
              % (label, form, n, np.einsum("iikk->", I), np.einsum("ijij->", I), np.einsum("ijkl,ijkl->", I, I)))
