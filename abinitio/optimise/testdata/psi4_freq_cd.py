#!/usr/bin/python3
# Central differences of psi4's analytic RHF/3-21G gradients of water, taken
# as the engine's numerical Hessian takes them without symmetry: psi4's
# optimised geometry (freq_water_321g.xyz, bohr, the input frame), every
# coordinate displaced by +-0.005 bohr, rows (g(x + h e_c) - g(x - h e_c)) / 2h,
# the matrix made symmetric.  Frequencies as psi4 computes them.
# Run once by hand with Debian's psi4 1.3.2: /usr/bin/python3 psi4_freq_cd.py
# It printed (cm^-1):
#   central differences: 1799.233 3812.407 3945.861
import os
import sys
import numpy as np
sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4

here = os.path.dirname(os.path.abspath(__file__))
X = np.loadtxt(os.path.join(here, "freq_water_321g.xyz"))[:, 1:]
SYM = ["O", "H", "H"]
H = 0.005
psi4.core.set_output_file("/dev/null", False)
psi4.set_options({"basis": "3-21g", "scf_type": "pk", "puream": False, "d_convergence": 1e-10,
                  "e_convergence": 1e-12, "reference": "rhf"})


def grad(x):
    psi4.core.clean()
    text = "units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n" + "".join(
        "%s %.12f %.12f %.12f\n" % (s, *r) for s, r in zip(SYM, x))
    mol = psi4.geometry(text)
    return np.array(psi4.gradient("scf", molecule=mol)).reshape(-1)


n = 9
full = np.zeros((n, n))
for c in range(n):
    x = X.copy().reshape(-1)
    x[c] += H
    gf = grad(x.reshape(3, 3))
    x[c] -= 2 * H
    gb = grad(x.reshape(3, 3))
    full[c] = (gf - gb) / (2 * H)

mass = {"O": 15.99491461957, "H": 1.00782503223}
na, hj, cl, ba = 6.022140857e23, 4.35974465e-18, 299792458.0, 0.52917721067
conv = np.sqrt(na * hj * 1e19) / (2 * np.pi * cl * ba)


def freqs(Hc):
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


print("central differences:", " ".join("%.3f" % f for f in freqs(full)))
