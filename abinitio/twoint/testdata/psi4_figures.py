#!/usr/bin/python3
"""Reference figures of the store tests, computed once by hand with Debian's
psi4 1.3.2 (run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3
psi4_figures.py).  The printed numbers are committed in store_walk_test.cpp;
the tests never call psi4.

  - H2, STO-3G, 1.4 bohr: the six supermatrix elements (11|11), (11|21),
    (11|22), (21|21), (21|22), (22|22).
  - H2O, 6-31G (s and sp shells only), O (0, 0, 0), H (+-1.43, 0, 1.11) bohr:
    J = sum_ik (ii|kk), K = sum_ij (ij|ij), F = sum_ijkl (ij|kl)^2.

Output of the run:
  (11|11) 0.774605943920
  (11|21) 0.444107658032
  (11|22) 0.569675925604
  (21|21) 0.297028540277
  (21|22) 0.444107658032
  (22|22) 0.774605943920
  H2O 6-31G nbf 13 J 105.618266329501 K 28.115742591312 F 259.184230435202
"""
import numpy as np
import psi4

psi4.core.be_quiet()


def eri(geometry, basis):
    mol = psi4.geometry("units bohr\nnocom\nnoreorient\nsymmetry c1\n" + geometry)
    bs = psi4.core.BasisSet.build(mol, "ORBITAL", basis, puream=0)
    mints = psi4.core.MintsHelper(bs)
    return np.asarray(mints.ao_eri()), bs.nbf()


I, n = eri("H 0 0 0\nH 0 0 1.4", "STO-3G")
for (i, j, k, l) in [(0, 0, 0, 0), (0, 0, 1, 0), (0, 0, 1, 1), (1, 0, 1, 0), (1, 0, 1, 1), (1, 1, 1, 1)]:
    print("(%d%d|%d%d) %.12f" % (i + 1, j + 1, k + 1, l + 1, I[i, j, k, l]))

I, n = eri("O 0 0 0\nH 1.43 0 1.11\nH -1.43 0 1.11", "6-31G")
print("H2O 6-31G nbf %d J %.12f K %.12f F %.12f" % (n, np.einsum("iikk->", I), np.einsum("ijij->", I),
                                                    np.einsum("ijkl,ijkl->", I, I)))
