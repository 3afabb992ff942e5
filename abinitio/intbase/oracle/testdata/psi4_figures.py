#!/usr/bin/python3
"""Reference figures of the integral oracle's tests, computed once by hand with
Debian's psi4 1.3.2 (run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3
psi4_figures.py, from a scratch folder: psi4 leaves timer.dat behind).
The printed numbers are committed in oracle_test.cpp; the tests never call
psi4.

  - H2, STO-3G, 1.4 bohr: (11|11), (11|22), (21|11), (21|21).
  - H2O, 6-31G*, O (0, 0, 0), H (+-1.43, 0, 1.11) bohr, cartesian and pure d:
    J = sum_ik (ii|kk), K = sum_ij (ij|ij), F = sum_ijkl (ij|kl)^2 over
    functions scaled to unit self-overlap (psi4 normalises a cartesian d shell
    on xx, so xy, xz, yz come out with self-overlap 1/3 before scaling).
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


I, n = eri("H 0 0 0\nH 0 0 1.4", "STO-3G", -1)
print("H2 STO-3G nbf", n)
for (i, j, k, l) in [(0, 0, 0, 0), (0, 0, 1, 1), (1, 0, 0, 0), (1, 0, 1, 0)]:
    print("(%d%d|%d%d) %.15f" % (i + 1, j + 1, k + 1, l + 1, I[i, j, k, l]))

water = "O 0 0 0\nH 1.43 0 1.11\nH -1.43 0 1.11"
for puream, label in [(0, "cartesian"), (1, "pure")]:
    I, n = eri(water, "6-31G*", puream)
    J = np.einsum("iikk->", I)
    K = np.einsum("ijij->", I)
    F = np.einsum("ijkl,ijkl->", I, I)
    print("H2O 6-31G* %s nbf %d J %.15f K %.15f F %.15f" % (label, n, J, K, F))
