#!/usr/bin/python3
# Reference energies of the H-O-O-H dihedral profile of hydrogen peroxide at
# RHF/STO-3G (the profile of h2o2_profile.ovinput): at each dihedral 0, 30,
# ..., 180 degrees a geometry optimisation with the dihedral held by psi4's
# optking (frozen_dihedral, which holds its start value), everything else
# relaxed.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_h2o2_profile.py
# RHF, scf_type pk, puream false, e_convergence 1e-12, d_convergence 1e-10,
# g_convergence gau_verytight.  Each start is the input's: H1 (0.9816271834,
# 0, 0.1908089954), O2 at the origin, O3 (0, 0, 1.4) and H4 turned about the
# O-O axis to the dihedral, (0.9816271834 cos t, 0.9816271834 sin t,
# 1.2091910046) Angstrom, given to psi4 in bohr (0.529177249 Angstrom per
# bohr).  Printed: the dihedral, E (hartree), the final dihedral.
#
# Results (the figures of the profile tests):
#     0  -148.7504318159     0.0000
#    30  -148.7537241589    30.0000
#    60  -148.7600509900    60.0000
#    90  -148.7640346005    90.0000
#   120  -148.7649873020   120.0000
#   150  -148.7649184517   150.0000
#   180  -148.7648829994   180.0000
import atexit
import math
import os
import shutil
import sys
import tempfile

import numpy as np

SCRATCH = tempfile.mkdtemp(prefix="psi4_h2o2_profile_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)
sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249
R = 0.9816271834


def start(t):
    a = math.radians(t)
    return [("H", R, 0.0, 0.1908089954), ("O", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.4),
            ("H", R * math.cos(a), R * math.sin(a), 1.2091910046)]


def molecule(atoms):
    text = "units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n"
    for s, x, y, z in atoms:
        text += "%s %.12f %.12f %.12f\n" % (s, x / BOHR, y / BOHR, z / BOHR)
    return psi4.geometry(text)


def dihedral(g):
    x = [np.array([g.get(i, c) for c in range(3)]) for i in range(4)]
    b1, b2, b3 = x[1] - x[0], x[2] - x[1], x[3] - x[2]
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    return math.degrees(math.atan2(np.linalg.norm(b2) * np.dot(b1, n2), np.dot(n1, n2)))


for t in range(0, 181, 30):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("500 MB")
    psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
    psi4.set_options({"basis": "sto-3g", "scf_type": "pk", "puream": False, "d_convergence": 1e-10,
                      "e_convergence": 1e-12, "reference": "rhf", "g_convergence": "gau_verytight",
                      "geom_maxiter": 200, "frozen_dihedral": "1 2 3 4"})
    mol = molecule(start(t))
    e = psi4.optimize("scf", molecule=mol)
    print("%5d %16.10f %10.4f" % (t, e, abs(dihedral(mol.geometry()))), flush=True)
