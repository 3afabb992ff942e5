#!/usr/bin/python3
"""Reference pair bounds of the bound tests, computed once by hand with
Debian's psi4 1.3.2 (run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3
bounds_psi4_figures.py, from a scratch folder: psi4 leaves timer.dat behind).
The printed numbers are committed in bounds_test.cpp; the tests never call
psi4.

H2O, 6-31G*, cartesian d (puream false), G1: O (0, 0, 0), H (+-1.43, 0, 1.11)
bohr.  MintsHelper ao_eri over functions scaled to unit self-overlap (psi4
normalises a cartesian d shell on xx).  The functions are grouped into the
engine's shells: psi4 splits each SP entry of the basis file into an S and a
P shell with the same exponents, which form one engine sp shell; the engine
order is O s, sp, sp, d, then H s, s for each H.  The bound of engine shells
(I, J) is sqrt(max |(mu nu|mu nu)|) over mu in I and nu in J.

Output of the run: B(I, J) for I <= J, then the sum over I <= J.
  B(1,1) 2.186423039604
  B(1,2) 0.335937508761
  B(1,3) 0.265325893834
  B(1,4) 0.045172869012
  B(1,5) 0.055250506653
  B(1,6) 0.108715422386
  B(1,7) 0.055250506653
  B(1,8) 0.108715422386
  B(2,2) 1.066243566275
  B(2,3) 0.710721885932
  B(2,4) 0.509295156946
  B(2,5) 0.253743819022
  B(2,6) 0.347455037612
  B(2,7) 0.253743819022
  B(2,8) 0.347455037612
  B(3,3) 0.765721432241
  B(3,4) 0.573885574293
  B(3,5) 0.432886029607
  B(3,6) 0.494966536163
  B(3,7) 0.432886029607
  B(3,8) 0.494966536163
  B(4,4) 0.874194175345
  B(4,5) 0.419425821300
  B(4,6) 0.368794027815
  B(4,7) 0.419425821300
  B(4,8) 0.368794027815
  B(5,5) 1.037577038781
  B(5,6) 0.573954015778
  B(5,7) 0.049322951112
  B(5,8) 0.194309193198
  B(6,6) 0.673164457134
  B(6,7) 0.194309193198
  B(6,8) 0.348067253259
  B(7,7) 1.037577038781
  B(7,8) 0.573954015778
  B(8,8) 0.673164457134
  shells 8 sum 17.650795117510
"""
import numpy as np
import psi4

psi4.core.be_quiet()

geometry = "O 0 0 0\nH 1.43 0 1.11\nH -1.43 0 1.11"
mol = psi4.geometry("units bohr\nnocom\nnoreorient\nsymmetry c1\n" + geometry)
bs = psi4.core.BasisSet.build(mol, "ORBITAL", "6-31G*", puream=False)
mints = psi4.core.MintsHelper(bs)
I = np.asarray(mints.ao_eri())
S = np.asarray(mints.ao_overlap())
s = 1.0 / np.sqrt(np.diag(S))
I = np.einsum("ijkl,i,j,k,l->ijkl", I, s, s, s, s)

# Engine shells as lists of psi4 functions.
groups = []
previous = None
for k in range(bs.nshell()):
    sh = bs.shell(k)
    first, n = sh.function_index, sh.nfunction
    exps = [sh.exp(p) for p in range(sh.nprimitive)]
    key = (sh.ncenter, exps)
    if sh.am == 1 and previous is not None and previous[0] == 0 and previous[1] == key:
        groups[-1].extend(range(first, first + n))
    else:
        groups.append(list(range(first, first + n)))
    previous = (sh.am, key)

total = 0.0
for a in range(len(groups)):
    for b in range(a, len(groups)):
        v = max(abs(I[m, n, m, n]) for m in groups[a] for n in groups[b])
        total += np.sqrt(v)
        print("B(%d,%d) %.12f" % (a + 1, b + 1, np.sqrt(v)))
print("shells %d sum %.12f" % (len(groups), total))
