#!/usr/bin/python3
# psi4's analytic RHF gradients of water differenced as the engine's
# numerical Hessian differences them; frequencies as psi4 computes them.
# 1. Backward differences, STO-3G: the standard orientation the engine
#    gives psi4's optimised geometry (freq_water_sto3g.xyz), h = 0.0025
#    bohr, rows (g(x) - g(x - h e_c)) / h; with symmetry only the unique
#    atoms O and H1 are displaced and H2's rows are H1's mirrored by s(xz)
#    (y -> -y); the matrix is then made symmetric.
# 2. Central differences, 3-21G, without symmetry: psi4's optimised
#    geometry in the input frame (freq_water_321g.xyz), h = 0.005 bohr,
#    rows (g(x + h e_c) - g(x - h e_c)) / 2h, made symmetric.
# Run once by hand with Debian's psi4 1.3.2: /usr/bin/python3 psi4_freq_fd.py
# It printed (cm^-1):
#   no symmetry: 2169.03 4141.15 4392.68
#   symmetry   : 2168.04 4144.72 4395.55
#   3-21G central: 1799.233 3812.407 3945.861
import os
import sys
import numpy as np
sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4

SYM = ["O", "H", "H"]
n = 9
psi4.core.set_output_file("/dev/null", False)
mass = {"O": 15.99491461957, "H": 1.00782503223}
na, hj, cl, ba = 6.022140857e23, 4.35974465e-18, 299792458.0, 0.52917721067
conv = np.sqrt(na * hj * 1e19) / (2 * np.pi * cl * ba)


def grad(x, basis):
    psi4.core.clean()
    psi4.set_options({"basis": basis, "scf_type": "pk", "puream": False, "d_convergence": 1e-10,
                      "e_convergence": 1e-12, "reference": "rhf"})
    text = "units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n" + "".join(
        "%s %.12f %.12f %.12f\n" % (s, *r) for s, r in zip(SYM, x))
    mol = psi4.geometry(text)
    return np.array(psi4.gradient("scf", molecule=mol)).reshape(-1)


def freqs(Hc, X):
    Hc = 0.5 * (Hc + Hc.T)
    m = np.repeat([mass[s] for s in SYM], 3)
    Hm = Hc / np.sqrt(np.outer(m, m))
    com = (X * np.array([mass[s] for s in SYM])[:, None]).sum(0) / sum(mass[s] for s in SYM)
    vec = []
    for v in range(6):
        t = np.zeros((3, 3))
        for a, s in enumerate(SYM):
            r = X[a] - com
            if v < 3:
                t[a, v] = np.sqrt(mass[s])
            else:
                e = np.zeros(3)
                e[v - 3] = 1
                t[a] = np.sqrt(mass[s]) * np.cross(e, r)
        vec.append(t.reshape(-1))
    Q, _ = np.linalg.qr(np.array(vec).T)
    P = np.eye(n) - Q @ Q.T
    w = np.linalg.eigvalsh(P @ Hm @ P)
    w = sorted(w, key=abs)[6:]
    return sorted(np.sign(w) * np.sqrt(np.abs(w)) * conv)


# 1. Backward differences, STO-3G.
X = np.array([[0.0, 0.0, -0.800994733465], [0.0, 1.432564879634, 0.400497366732],
              [0.0, -1.432564879634, 0.400497366732]])
H = 0.0025
g0 = grad(X, "sto-3g")
rows = {}
for c in range(n):
    x = X.copy().reshape(-1)
    x[c] -= H
    rows[c] = (g0 - grad(x.reshape(3, 3), "sto-3g")) / H
full = np.array([rows[c] for c in range(n)])
# Mirror s(xz): H1 <-> H2, y -> -y.
S = np.diag([1.0, -1.0, 1.0])
perm = [0, 2, 1]
symm = np.zeros((n, n))
for a in (0, 1):
    for c in range(3):
        symm[3 * a + c] = full[3 * a + c]
B = np.zeros((n, n))
for b in range(3):
    for j in range(3):
        B[3 * perm[b]:3 * perm[b] + 3, 3 * perm[j]:3 * perm[j] + 3] = S @ symm[3 * b:3 * b + 3, 3 * j:3 * j + 3] @ S
symm[6:9] = B[6:9]
print("no symmetry:", " ".join("%.2f" % f for f in freqs(full, X)))
print("symmetry   :", " ".join("%.2f" % f for f in freqs(symm, X)))

# 2. Central differences, 3-21G.
here = os.path.dirname(os.path.abspath(__file__))
X = np.loadtxt(os.path.join(here, "freq_water_321g.xyz"))[:, 1:]
H = 0.005
central = np.zeros((n, n))
for c in range(n):
    x = X.copy().reshape(-1)
    x[c] += H
    gf = grad(x.reshape(3, 3), "3-21g")
    x[c] -= 2 * H
    central[c] = (gf - grad(x.reshape(3, 3), "3-21g")) / (2 * H)
print("3-21G central:", " ".join("%.3f" % f for f in freqs(central, X)))
