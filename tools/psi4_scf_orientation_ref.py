#!/usr/bin/python3
"""Reference RHF energies of benzene and naphthalene in 6-31G* (Cartesian d),
the molecules of bench/scf, computed once by Debian's psi4 1.3.2 for the
accuracy note of docs/input.md ("Accuracy of the energy").

    /usr/bin/python3 tools/psi4_scf_orientation_ref.py

Run by hand once; no test calls it.  The geometries are those of
bench/scf/inputs/{benzene,naphthalene}_incore.ovinput (Angstrom), converted
at the engine's 0.529177249 Angstrom per bohr and given to psi4 in bohr;
symmetry c1, no reorientation, PK integrals with no integral screening,
energy converged to 1e-12 and density to 1e-10.

Output of the run (psi4's nuclear repulsion equals the engine's printed
202.685667676 and 459.566084144):
  benzene      E(RHF) = -230.701057004980  Enuc = 202.685667675749
  naphthalene  E(RHF) = -383.345921249328  Enuc = 459.566084144377
(naphthalene in psi4's own D2h gives -383.345921249327.)
"""

import atexit
import os
import shutil
import sys
import tempfile

# psi4 writes scratch and timer files into the current folder, also at
# interpreter exit: the scratch folder and its removal come first.
SCRATCH = tempfile.mkdtemp(prefix="psi4_orientation_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def atoms(name):
    """The Cartesian block of a bench/scf input, in bohr."""
    lines = open(os.path.join(TOP, "bench", "scf", "inputs", name + "_incore.ovinput")).read().split("\n")
    block = lines[3:lines.index("ENDCART")]
    return "\n".join("%s %.12f %.12f %.12f" % (w[0], *(float(v) / BOHR for v in w[1:4]))
                     for w in (line.split() for line in block))


psi4.core.set_output_file(os.path.join(SCRATCH, "out.dat"), False)
psi4.set_options({"basis": "6-31G*", "puream": False, "scf_type": "pk", "e_convergence": 1e-12,
                  "d_convergence": 1e-10, "ints_tolerance": 0.0, "guess": "core", "maxiter": 200})
for name in ["benzene", "naphthalene"]:
    mol = psi4.geometry("0 1\n" + atoms(name) + "\nunits bohr\nno_reorient\nno_com\nsymmetry c1\n", name=name)
    e = psi4.energy("scf", molecule=mol)
    print("  %-11s  E(RHF) = %.12f  Enuc = %.12f" % (name, e, mol.nuclear_repulsion_energy()))
    psi4.core.clean()
