#!/usr/bin/python3
# Reference density and overlap matrices for the archive fixtures, run once
# by hand with Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_archives.py > psi4_densities.txt
# Geometries are those the engine wrote into water.ovarchive and
# methyl.ovarchive (bohr).  STO-3G, Cartesian functions; the function order
# (per atom: 1s, 2s, 2px, 2py, 2pz; hydrogen 1s) is the archive's.
# Matrices are printed as packed lower triangles, row by row, "%.10e".
import sys

sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")  # where Debian installs the module
import psi4  # noqa: E402

psi4.set_output_file("/dev/null", False)
psi4.set_memory("500 MB")
psi4.set_options({
    "basis": "sto-3g",
    "scf_type": "pk",
    "puream": False,
    "e_convergence": 1e-12,
    "d_convergence": 1e-10,
})

MOLECULES = {
    "water": ("RHF", """
0 1
O 0.0 0.0 -0.7395128
H 0.0 1.4305226 0.3697564
H 0.0 -1.4305226 0.3697564
"""),
    "methyl": ("UHF", """
0 2
C 0.0 0.0 0.0
H 2.0390143 0.0 0.0
H -1.0195072 1.7658382 0.0
H -1.0195072 -1.7658382 0.0
"""),
}


def packed(m):
    n = m.shape[0]
    return [m[i, j] for i in range(n) for j in range(i + 1)]


for name, (reference, geometry) in MOLECULES.items():
    mol = psi4.geometry(geometry + "units bohr\nno_reorient\nno_com\nsymmetry c1\n")
    psi4.set_options({"reference": reference.lower()})
    energy, wfn = psi4.energy("scf", return_wfn=True)
    da = wfn.Da().to_array()
    db = wfn.Db().to_array()
    s = wfn.S().to_array()
    print("%s energy %.10f" % (name, energy))
    for label, m in (("S", s), ("Da", da), ("Db", db)):
        print("%s %s %s" % (name, label, " ".join("%.10e" % v for v in packed(m))))
    psi4.core.clean()
