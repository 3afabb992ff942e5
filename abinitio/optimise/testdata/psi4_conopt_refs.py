#!/usr/bin/python3
# Reference optima of the Lagrange-multiplier constrained optimiser's
# end-to-end checks: one coordinate held by psi4's optking (frozen_bend,
# frozen_distance, frozen_dihedral), everything else relaxed.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_conopt_refs.py | grep -e '^#' -e '^water' -e '^formaldehyde' -e '^h2o2' \
#       -e '^lambda' > psi4_conopt_refs.txt
# RHF, scf_type pk, puream false, e_convergence 1e-12, d_convergence 1e-10,
# g_convergence gau_verytight.  optking holds a frozen coordinate at its
# start value, so each start carries the target: water of
# examples/water.ovinput with the angle opened to 109.5 degrees,
# formaldehyde of examples/formaldehyde.ovinput with C-O at 1.25 Angstrom,
# and H2O2 with the dihedral H-O-O-H at 90 degrees.  Geometries go to psi4
# in bohr with 0.529177249 Angstrom per bohr; distances printed are psi4's
# bohr geometry times that factor, angles in degrees.
#
# The multiplier of the water angle is dE/dtheta along the relaxed scan of
# psi4_penalty_scan.py (its committed SCAN rows): the derivative of quartic
# and quintic fits at 109.5 degrees, in hartree per radian.
import atexit
import math
import os
import shutil
import sys
import tempfile

import numpy as np

SCRATCH = tempfile.mkdtemp(prefix="psi4_conopt_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)
sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249


def water_start():
    r = math.hypot(0.757, 0.587)
    h = math.radians(109.5) / 2
    return [("O", 0.0, 0.0, 0.0), ("H", 0.0, r * math.sin(h), r * math.cos(h)),
            ("H", 0.0, -r * math.sin(h), r * math.cos(h))]


FORMALDEHYDE = [("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.25), ("H", 0.0, 0.9362, -0.5794),
                ("H", 0.0, -0.9362, -0.5794)]
H2O2 = [("H", 0.9816271834, 0.0, 0.1908089954), ("O", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.4),
        ("H", 0.0, 0.9816271834, 1.2091910046)]


def molecule(atoms):
    text = "units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n"
    for s, x, y, z in atoms:
        text += "%s %.12f %.12f %.12f\n" % (s, x / BOHR, y / BOHR, z / BOHR)
    return psi4.geometry(text)


def setup(basis, frozen):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("500 MB")
    psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
    opts = {"basis": basis, "scf_type": "pk", "puream": False, "d_convergence": 1e-10, "e_convergence": 1e-12,
            "reference": "rhf", "g_convergence": "gau_verytight", "geom_maxiter": 200}
    opts.update(frozen)
    psi4.set_options(opts)


def xyz(g, i):
    return np.array([g.get(i - 1, c) for c in range(3)]) * BOHR


def dist(g, i, j):
    return float(np.linalg.norm(xyz(g, i) - xyz(g, j)))


def angle(g, i, j, k):
    u, v = xyz(g, i) - xyz(g, j), xyz(g, k) - xyz(g, j)
    return math.degrees(math.acos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v)))


def dihedral(g, i, j, k, l):
    b1, b2, b3 = xyz(g, j) - xyz(g, i), xyz(g, k) - xyz(g, j), xyz(g, l) - xyz(g, k)
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    m = np.cross(n1, b2 / np.linalg.norm(b2))
    return math.degrees(math.atan2(np.dot(m, n2), np.dot(n1, n2)))


print("# psi4_conopt_refs.py, psi4 1.3.2 RHF constrained optima: case basis E(Eh), then distances "
      "(Angstrom), angles and dihedrals (degrees)")
setup("sto-3g", {"frozen_bend": "2 1 3"})
mol = molecule(water_start())
e = psi4.optimize("scf", molecule=mol)
g = mol.geometry()
print("water STO-3G %.10f R12 %.6f R13 %.6f A213 %.4f" % (e, dist(g, 1, 2), dist(g, 1, 3), angle(g, 2, 1, 3)),
      flush=True)

setup("3-21g", {"frozen_distance": "1 2"})
mol = molecule(FORMALDEHYDE)
e = psi4.optimize("scf", molecule=mol)
g = mol.geometry()
print("formaldehyde 3-21G %.10f R12 %.6f R13 %.6f R14 %.6f A314 %.4f" %
      (e, dist(g, 1, 2), dist(g, 1, 3), dist(g, 1, 4), angle(g, 3, 1, 4)), flush=True)

setup("sto-3g", {"frozen_dihedral": "1 2 3 4"})
mol = molecule(H2O2)
e = psi4.optimize("scf", molecule=mol)
g = mol.geometry()
print("h2o2 STO-3G %.10f R23 %.6f R12 %.6f R34 %.6f A123 %.4f A234 %.4f D1234 %.4f" %
      (e, dist(g, 2, 3), dist(g, 1, 2), dist(g, 3, 4), angle(g, 1, 2, 3), angle(g, 2, 3, 4),
       dihedral(g, 1, 2, 3, 4)), flush=True)

# The relaxed scan of psi4_penalty_scan.py: angle (degrees), E (hartree).
SCAN = [(106.5, -74.9640963730), (107.0, -74.9638123488), (107.5, -74.9635084598), (108.0, -74.9631848859),
        (108.5, -74.9628418081), (109.0, -74.9624794088), (109.5, -74.9620978717)]
t = np.radians([s[0] for s in SCAN])
E = np.array([s[1] for s in SCAN])
for deg in (4, 5):
    p = np.polyfit(t, E, deg)
    print("lambda water-angle fit %d %.8f" % (deg, np.polyval(np.polyder(p), math.radians(109.5))))
