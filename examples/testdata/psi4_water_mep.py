#!/usr/bin/python3
# psi4's electrostatic potential at the points of the graphics guide's
# potential surface (docs/graphics.md, examples/water-surfaces.sh): the
# independent check of the mapped values the guide prints.
#
# Run once by hand with Debian's psi4 1.3.2, after the example:
#   bash examples/water-surfaces.sh /tmp/ws
#   /usr/bin/python3 examples/testdata/psi4_water_mep.py /tmp/ws > examples/testdata/psi4_water_mep.txt
# It reads the engine's archive geometry (bohr, GEOMETRY section of
# water.ovarchive) and the points of water_mep.sur (Angstrom, turned into
# bohr with the engine's 0.529177249 Angstrom per bohr), has psi4 compute
# RHF/STO-3G (scf_type pk, e_convergence 1e-10, d_convergence 1e-10) and
# its GRID_ESP there (hartree per unit charge, in the molecule's units),
# and prints the potential in kcal/mol (627.51 kcal/mol per hartree, the
# graphics program's factor) beside the mapped value of each point, the
# largest difference, and the lowest and highest potential.
import os
import shutil
import sys
import tempfile

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249
KCAL = 627.51
work = os.path.abspath(sys.argv[1])
atoms = []
with open(os.path.join(work, "water.ovarchive")) as f:
    lines = f.read().splitlines()
at = lines.index("GEOMETRY")
for line in lines[at + 1:at + 4]:
    z, x, y, zz = line.split()
    atoms.append((int(z), float(x), float(y), float(zz)))
with open(os.path.join(work, "water_mep.sur")) as f:
    count = int(f.readline())
    points = [tuple(float(v) for v in f.readline().split()) for _ in range(count)]

scratch = tempfile.mkdtemp(prefix="psi4_mep_")
os.chdir(scratch)
psi4.core.set_output_file(os.devnull, False)
symbol = {1: "H", 8: "O"}
psi4.geometry("units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n" +
              "".join("%s %.7f %.7f %.7f\n" % (symbol[z], x, y, zz) for z, x, y, zz in atoms))
psi4.set_options({"basis": "sto-3g", "scf_type": "pk", "e_convergence": 1e-10, "d_convergence": 1e-10,
                  "puream": False})
energy, wfn = psi4.energy("scf", return_wfn=True)
with open("grid.dat", "w") as g:
    for x, y, z, _ in points:
        g.write("%.10f %.10f %.10f\n" % (x / BOHR, y / BOHR, z / BOHR))
psi4.oeprop(wfn, "GRID_ESP")
with open("grid_esp.dat") as g:
    esp = [float(v) * KCAL for v in g.read().split()]
psi4.core.clean()
os.chdir(work)
shutil.rmtree(scratch, True)
worst = max(abs(e - p[3]) for e, p in zip(esp, points))
print("# psi4_water_mep.py, psi4 1.3.2: E(RHF) %.10f; %d points of water_mep.sur" % (energy, count))
print("largest |psi4 - mapped| %.4f kcal/mol" % worst)
print("psi4 lowest %.3f highest %.3f kcal/mol" % (min(esp), max(esp)))
print("mapped lowest %.3f highest %.3f kcal/mol" % (min(p[3] for p in points), max(p[3] for p in points)))
