#!/usr/bin/python3
# Reference harmonic frequencies of molecules with elements beyond oxygen,
# for tools/archinfo FREQ: psi4's RHF minimum, and psi4's frequencies there
# from its analytic Hessian.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_heavy_freq_refs.py | grep -v -e "^ *$" -e Optimizer -e Memory \
#       > psi4_heavy_freq_refs.txt
# (the grep drops psi4's own progress lines).
# RHF, scf_type pk, puream false, e_convergence 1e-12, d_convergence 1e-10,
# optimize() with g_convergence gau_verytight, then frequency() with psi4's
# analytic RHF Hessian.  Geometries go to psi4 in bohr at the engine's
# 0.529177249 Angstrom per bohr, without reorientation.
#
# Besides the table it writes, beside the script, for every case the
# engine's input at psi4's optimised geometry, <case>.ovinput (Angstrom, 8
# decimals, keyword line "RHF <basis> FREQ").  The engine's archives of
# those inputs, <case>.ovarchive, are committed beside them (see
# README.md).  Table lines: case, basis, E(Eh), then the frequencies
# (cm^-1), then "masses" and psi4's atomic masses (amu).
import atexit
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRATCH = tempfile.mkdtemp(prefix="psi4_heavy_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249
RUNS = [
    ("h2s_321g", "Hydrogen sulfide", [("S", 0.0, 0.0, 0.0), ("H", 0.0, 0.96, 0.93), ("H", 0.0, -0.96, 0.93)],
     "3-21g"),
    ("hbr_321g", "Hydrogen bromide", [("Br", 0.0, 0.0, 0.0), ("H", 0.0, 0.0, 1.42)], "3-21g"),
]


def molecule(atoms):
    text = "units bohr\nno_reorient\nno_com\nsymmetry c1\n0 1\n"
    for s, x, y, z in atoms:
        text += "%s %.12f %.12f %.12f\n" % (s, x / BOHR, y / BOHR, z / BOHR)
    return psi4.geometry(text)


def setup(basis):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("500 MB")
    psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
    psi4.set_options({
        "basis": basis,
        "scf_type": "pk",
        "puream": False,
        "d_convergence": 1e-10,
        "e_convergence": 1e-12,
        "reference": "rhf",
        "g_convergence": "gau_verytight",
        "geom_maxiter": 100,
    })


print("# psi4_heavy_freq_refs.py, psi4 1.3.2 RHF: case basis E(Eh) at the optimised geometry, the 3N-6 "
      "(3N-5) frequencies (cm^-1), then masses and psi4's masses (amu)")
for case, title, atoms, basis in RUNS:
    setup(basis)
    mol = molecule(atoms)
    psi4.optimize("scf", molecule=mol)
    g = mol.geometry()
    symbols = [a[0] for a in atoms]
    opt = [(symbols[a], g.get(a, 0), g.get(a, 1), g.get(a, 2)) for a in range(len(atoms))]
    setup(basis)
    mol = molecule([(s, x * BOHR, y * BOHR, z * BOHR) for s, x, y, z in opt])
    e, wfn = psi4.frequency("scf", molecule=mol, dertype=2, return_wfn=True)
    freqs = wfn.frequencies().to_array()
    masses = [mol.mass(a) for a in range(mol.natom())]
    with open(os.path.join(HERE, "%s.ovinput" % case), "w") as f:
        f.write("RHF %s FREQ\n%s\n0 1\n" % (basis.upper(), title))
        for s, x, y, z in opt:
            f.write("%s %.8f %.8f %.8f\n" % (s, x * BOHR, y * BOHR, z * BOHR))
        f.write("ENDCART\n")
    print("%s %s %.10f %s masses %s" % (case, basis.upper(), e, " ".join("%.2f" % v for v in sorted(freqs)),
                                        " ".join(repr(m) for m in masses)), flush=True)
