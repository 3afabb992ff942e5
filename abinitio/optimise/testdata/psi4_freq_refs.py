#!/usr/bin/python3
# Reference harmonic frequencies of the numerical-frequency checks: psi4's
# RHF geometries (minima, and the HCN <-> HNC transition state), psi4's
# analytic RHF Hessian there and psi4's frequencies from it.
#
# Run once by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_freq_refs.py | grep -v -e '^ *$' -e Optimizer -e Warning -e Memory \
#       > psi4_freq_refs.txt
# (the grep drops psi4's own progress and thermodynamics lines).
# RHF, scf_type pk, puream false, e_convergence 1e-12, d_convergence 1e-10,
# optimize() with g_convergence gau_verytight (the transition states with
# opt_type ts and full_hess_every 0), then frequency() with psi4's analytic
# RHF Hessian.  The start geometries are those of the optimiser's
# references (psi4_opt_refs.py), handed to psi4 in bohr with the engine's
# 0.529177249 Angstrom per bohr.
#
# Besides the table it writes, beside the script, for every case:
#   freq_<case>.ovinput  the engine's input at psi4's optimised geometry
#                        (Angstrom, 8 decimals), keyword line "RHF <basis> FREQ";
#   freq_<case>.xyz      that geometry in bohr, one atom a line (Z x y z);
#   freq_<case>.hess     psi4's analytic Hessian there, 3N x 3N, column after
#                        column, one value a line, hartree/bohr^2.
# Frequencies are cm^-1, an imaginary one negative as psi4 reports it.
import atexit
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRATCH = tempfile.mkdtemp(prefix="psi4_freq_")
atexit.register(shutil.rmtree, SCRATCH, True)
os.chdir(SCRATCH)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249
Z = {"H": 1, "C": 6, "N": 7, "O": 8}

WATER = [("O", 0.0, 0.0, 0.0), ("H", 0.0, 0.757, 0.587), ("H", 0.0, -0.757, 0.587)]
AMMONIA = [("N", 0.0, 0.0, 0.0), ("H", 0.9377, 0.0, -0.3816), ("H", -0.46885, 0.8120720211, -0.3816),
           ("H", -0.46885, -0.8120720211, -0.3816)]
FORMALDEHYDE = [("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.203), ("H", 0.0, 0.9362, -0.5794),
                ("H", 0.0, -0.9362, -0.5794)]
HCN_START = [("C", 0.0, 0.0, 0.0), ("N", 1.20, 0.0, 0.0), ("H", 0.40, 1.15, 0.0)]

# case, title, atoms, basis, transition state
RUNS = [
    ("water_sto3g", "Water", WATER, "sto-3g", False),
    ("water_321g", "Water", WATER, "3-21g", False),
    ("formaldehyde_sto3g", "Formaldehyde", FORMALDEHYDE, "sto-3g", False),
    ("formaldehyde_321g", "Formaldehyde", FORMALDEHYDE, "3-21g", False),
    ("ammonia_sto3g", "Ammonia", AMMONIA, "sto-3g", False),
    ("hcnts_sto3g", "HCN HNC transition state", HCN_START, "sto-3g", True),
    ("hcnts_321g", "HCN HNC transition state", HCN_START, "3-21g", True),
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


print("# psi4_freq_refs.py, psi4 1.3.2 RHF: case basis E(Eh) at the optimised geometry, then the 3N-6 "
      "frequencies (cm^-1, imaginary negative)")
for case, title, atoms, basis, ts in RUNS:
    setup(basis, {"opt_type": "ts", "full_hess_every": 0} if ts else None)
    mol = molecule(atoms)
    e = psi4.optimize("scf", molecule=mol)
    g = mol.geometry()
    symbols = [a[0] for a in atoms]
    opt = [(symbols[a], g.get(a, 0), g.get(a, 1), g.get(a, 2)) for a in range(len(atoms))]
    setup(basis)
    mol = molecule([(s, x * BOHR, y * BOHR, z * BOHR) for s, x, y, z in opt])
    e2, wfn = psi4.frequency("scf", molecule=mol, dertype=2, return_wfn=True)
    freqs = wfn.frequencies().to_array()
    h = wfn.hessian()
    n = 3 * len(atoms)
    with open(os.path.join(HERE, "freq_%s.ovinput" % case), "w") as f:
        f.write("RHF %s FREQ\n%s\n0 1\n" % (basis.upper(), title))
        for s, x, y, z in opt:
            f.write("%s %.8f %.8f %.8f\n" % (s, x * BOHR, y * BOHR, z * BOHR))
        f.write("ENDCART\n")
    with open(os.path.join(HERE, "freq_%s.xyz" % case), "w") as f:
        for s, x, y, z in opt:
            f.write("%d %.12f %.12f %.12f\n" % (Z[s], x, y, z))
    with open(os.path.join(HERE, "freq_%s.hess" % case), "w") as f:
        for j in range(n):
            for i in range(n):
                f.write("%.12e\n" % h.get(i, j))
    print("%s %s %.10f %s" % (case, basis.upper(), e2, " ".join("%.2f" % v for v in sorted(freqs))), flush=True)
