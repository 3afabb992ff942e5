#!/usr/bin/python3
# Reference minima and the HCN <-> HNC transition state of the optimiser's
# end-to-end checks, and the fixture of its transition-state test.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_opt_refs.py | grep -v -e '^ *$' -e Optimizer -e Warning -e Memory \
#       > psi4_opt_refs.txt
# (the grep drops psi4's own progress lines).
# RHF, scf_type pk, puream false, e_convergence 1e-12, d_convergence 1e-10,
# optimize() with g_convergence gau_verytight; the transition state with
# opt_type ts and full_hess_every 0 (psi4's analytic Hessian at the start).
# The start geometries are those of examples/water.ovinput,
# ammonia.ovinput and formaldehyde.ovinput, given to psi4 in bohr with the
# engine's 0.529177249 Angstrom per bohr; the printed distances are psi4's
# final bohr geometry times that factor, angles in degrees.
#
# Besides the table this writes, beside the script, hcn_ts_start.xyz (the
# start of the transition-state search, bohr, one atom a line) and
# hcn_ts_start.hess (psi4's analytic RHF/STO-3G Hessian there, 9 x 9,
# column after column, one value a line, hartree/bohr^2).
import atexit
import math
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRATCH = tempfile.mkdtemp(prefix="psi4_opt_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249

WATER = [("O", 0.0, 0.0, 0.0), ("H", 0.0, 0.757, 0.587), ("H", 0.0, -0.757, 0.587)]
AMMONIA = [("N", 0.0, 0.0, 0.0), ("H", 0.9377, 0.0, -0.3816), ("H", -0.46885, 0.8120720211, -0.3816),
           ("H", -0.46885, -0.8120720211, -0.3816)]
FORMALDEHYDE = [("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.203), ("H", 0.0, 0.9362, -0.5794),
                ("H", 0.0, -0.9362, -0.5794)]
HCN_START = [("C", 0.0, 0.0, 0.0), ("N", 1.20, 0.0, 0.0), ("H", 0.40, 1.15, 0.0)]

# Molecule, atoms, then the bonds and the angle printed (atoms from 1).
RUNS = [
    ("water", WATER, [(1, 2), (1, 3)], (2, 1, 3)),
    ("ammonia", AMMONIA, [(1, 2), (1, 3), (1, 4)], (2, 1, 3)),
    ("formaldehyde", FORMALDEHYDE, [(1, 2), (1, 3), (1, 4)], (3, 1, 4)),
]


def molecule(atoms):
    text = "units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n"
    for s, x, y, z in atoms:
        text += "%s %.12f %.12f %.12f\n" % (s, x / BOHR, y / BOHR, z / BOHR)
    return psi4.geometry(text)


def setup(basis, extra=None):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("500 MB")
    psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
    opts = {
        "basis": basis,
        "scf_type": "pk",
        "puream": False,
        "d_convergence": 1e-10,
        "e_convergence": 1e-12,
        "reference": "rhf",
        "g_convergence": "gau_verytight",
        "geom_maxiter": 100,
    }
    opts.update(extra or {})
    psi4.set_options(opts)


def dist(g, i, j):
    return math.sqrt(sum((g.get(i - 1, c) - g.get(j - 1, c)) ** 2 for c in range(3))) * BOHR


def angle(g, i, j, k):
    u = [g.get(i - 1, c) - g.get(j - 1, c) for c in range(3)]
    v = [g.get(k - 1, c) - g.get(j - 1, c) for c in range(3)]
    dot = sum(a * b for a, b in zip(u, v))
    return math.degrees(math.acos(dot / math.sqrt(sum(a * a for a in u) * sum(b * b for b in v))))


print("# psi4_opt_refs.py, psi4 1.3.2 RHF optimised geometries: molecule basis E(Eh), then bonds (Angstrom) and "
      "the angle (degrees)")
for name, atoms, bonds, ang in RUNS:
    for basis in ("sto-3g", "3-21g"):
        setup(basis)
        mol = molecule(atoms)
        e = psi4.optimize("scf", molecule=mol)
        g = mol.geometry()
        fields = ["%s %s %.10f" % (name, basis.upper(), e)]
        fields += ["R%d%d %.6f" % (i, j, dist(g, i, j)) for i, j in bonds]
        fields.append("A%d%d%d %.4f" % (ang + (angle(g, *ang),)))
        print(" ".join(fields), flush=True)

# The transition state from the committed start, with psi4's Hessian there.
setup("sto-3g")
mol = molecule(HCN_START)
h = psi4.hessian("scf", molecule=mol)
with open(os.path.join(HERE, "hcn_ts_start.hess"), "w") as f:
    for j in range(9):
        for i in range(9):
            f.write("%.12e\n" % h.get(i, j))
with open(os.path.join(HERE, "hcn_ts_start.xyz"), "w") as f:
    g = mol.geometry()
    for a in range(3):
        f.write("%.12f %.12f %.12f\n" % (g.get(a, 0), g.get(a, 1), g.get(a, 2)))
setup("sto-3g", {"opt_type": "ts", "full_hess_every": 0})
mol = molecule(HCN_START)
e = psi4.optimize("scf", molecule=mol)
g = mol.geometry()
print("hcn-ts STO-3G %.10f RCN %.6f RCH %.6f RNH %.6f AHCN %.4f" %
      (e, dist(g, 1, 2), dist(g, 1, 3), dist(g, 2, 3), angle(g, 3, 1, 2)), flush=True)
