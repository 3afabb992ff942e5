#!/usr/bin/python3
# Writes the fixtures of the eigenvector-following step tests: for each
# molecule its geometry in bohr (NAME.xyz), the RHF/STO-3G gradient
# (NAME.grad, 3N values, hartree/bohr) and analytic Hessian (NAME.hess, the
# 3N x 3N matrix column after column, hartree/bohr^2), one value a line.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_step_fixtures.py [NAME ...]
# (no names: every molecule; water and hcn were written first, ammonia and
# formaldehyde later with "ammonia formaldehyde")
# (the files are written beside this script).  The geometries are given to psi4 in bohr, converted here
# from Angstrom with 0.529177249 A per bohr, the engine's factor, so that the
# engine reads exactly the numbers psi4 used.
import atexit
import math
import os
import shutil
import sys
import tempfile

# psi4 leaves scratch and timer files in the current folder, so it runs in a
# scratch folder made (and its removal registered) before psi4 is imported.
HERE = os.path.dirname(os.path.abspath(__file__))
SCRATCH = tempfile.mkdtemp(prefix="psi4_step_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249

MOLECULES = {
    # bent water, a minimum search
    "water": [("O", 0.0, 0.0, 0.12), ("H", 0.0, 0.76, -0.48), ("H", 0.0, -0.76, -0.48)],
    # bent HCN, one negative Hessian eigenvalue: a transition-state search
    "hcn": [("C", 0.0, 0.0, 0.0), ("N", 1.18, 0.0, 0.0), ("H", 0.45, 1.10, 0.0)],
    # pyramidal ammonia (C3v, axis on z) and planar formaldehyde (C2v, in the
    # yz plane), for the selection of the totally symmetric modes
    "ammonia": [("N", 0.0, 0.0, 0.1)] + [
        ("H", 0.94 * math.cos(2.0 * math.pi * k / 3.0), 0.94 * math.sin(2.0 * math.pi * k / 3.0), -0.28)
        for k in range(3)],
    "formaldehyde": [("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.21), ("H", 0.0, 0.94, -0.55),
                     ("H", 0.0, -0.94, -0.55)],
}

psi4.set_memory("500 MB")
psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
psi4.set_options({
    "basis": "sto-3g",
    "scf_type": "pk",
    "puream": False,
    "d_convergence": 1e-10,
    "e_convergence": 1e-12,
    "reference": "rhf",
})

for name in sys.argv[1:] or list(MOLECULES):
    atoms = MOLECULES[name]
    bohr = [(s, x / BOHR, y / BOHR, z / BOHR) for s, x, y, z in atoms]
    text = "\n".join("%s %.15f %.15f %.15f" % a for a in bohr)
    mol = psi4.geometry("0 1\n%s\nunits bohr\nsymmetry c1\nno_reorient\nno_com\n" % text, name=name)
    psi4.core.clean()
    grad = psi4.gradient("scf", molecule=mol)
    psi4.core.clean()
    hess = psi4.hessian("scf", molecule=mol)
    g = grad.np.reshape(-1)
    h = hess.np
    n = len(g)
    with open(os.path.join(HERE, name + ".xyz"), "w") as f:
        f.write("%d\n%s in bohr; RHF/STO-3G fixture of psi4_step_fixtures.py\n" % (len(bohr), name))
        for s, x, y, z in bohr:
            f.write("%-2s %22.15f %22.15f %22.15f\n" % (s, x, y, z))
    with open(os.path.join(HERE, name + ".grad"), "w") as f:
        for v in g:
            f.write("%.17g\n" % v)
    with open(os.path.join(HERE, name + ".hess"), "w") as f:
        for j in range(n):          # column order: element (i, j) at i + j n
            for i in range(n):
                f.write("%.17g\n" % h[i, j])
