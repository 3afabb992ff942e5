#!/usr/bin/python3
# Writes the fixtures of the GDIIS tests: three RHF/STO-3G water points near
# psi4's own minimum, each a geometry (bohr) and its gradient (hartree/bohr),
# in gdiis_points.txt (one row "x y z gx gy gz" per atom, a blank line
# between points, oldest point first), and for the last point its geometry
# (gdiis_water.xyz, bohr), gradient (gdiis_water.grad) and analytic Hessian
# (gdiis_water.hess, column after column), one value a line.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5), with the
# settings of psi4_step_fixtures.py:
#   /usr/bin/python3 psi4_gdiis_fixtures.py
# The minimum below is psi4's RHF/STO-3G water optimum in bohr; both H atoms
# move by (0, +-dy, dz), the y shift outward for a positive dy.
import atexit
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRATCH = tempfile.mkdtemp(prefix="psi4_gdiis_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

MINIMUM = [("O", 0.0, 0.0, 0.134464837065),
           ("H", 0.0, 1.432564867298, -1.067027271306),
           ("H", 0.0, -1.432564867298, -1.067027271306)]
SHIFTS = [(0.06, 0.05), (0.03, -0.02), (-0.01, 0.015)]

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


def point(dy, dz):
    o, h1, h2 = MINIMUM
    return [o, (h1[0], 0.0, h1[2] + dy, h1[3] + dz), (h2[0], 0.0, h2[2] - dy, h2[3] + dz)]


def molecule(atoms, name):
    text = "\n".join("%s %.15f %.15f %.15f" % a for a in atoms)
    return psi4.geometry("0 1\n%s\nunits bohr\nsymmetry c1\nno_reorient\nno_com\n" % text, name=name)


rows = []
for k, (dy, dz) in enumerate(SHIFTS):
    atoms = point(dy, dz)
    mol = molecule(atoms, "p%d" % k)
    psi4.core.clean()
    g = psi4.gradient("scf", molecule=mol).np.reshape(-1)
    block = []
    for a, (s, x, y, z) in enumerate(atoms):
        block.append("%.15f %.15f %.15f %.17g %.17g %.17g" % (x, y, z, g[3 * a], g[3 * a + 1], g[3 * a + 2]))
    rows.append("\n".join(block))
    last_atoms, last_g, last_mol = atoms, g, mol

psi4.core.clean()
h = psi4.hessian("scf", molecule=last_mol).np
n = len(last_g)
with open(os.path.join(HERE, "gdiis_points.txt"), "w") as f:
    f.write("# psi4_gdiis_fixtures.py: RHF/STO-3G water, x y z (bohr) gx gy gz (hartree/bohr) per atom\n")
    f.write("\n\n".join(rows) + "\n")
with open(os.path.join(HERE, "gdiis_water.xyz"), "w") as f:
    f.write("3\nwater in bohr; last GDIIS point of psi4_gdiis_fixtures.py\n")
    for s, x, y, z in last_atoms:
        f.write("%-2s %22.15f %22.15f %22.15f\n" % (s, x, y, z))
with open(os.path.join(HERE, "gdiis_water.grad"), "w") as f:
    for v in last_g:
        f.write("%.17g\n" % v)
with open(os.path.join(HERE, "gdiis_water.hess"), "w") as f:
    for j in range(n):
        for i in range(n):
            f.write("%.17g\n" % h[i, j])
