#!/usr/bin/python3
"""Writes the AO integrals of two small molecules, computed once by Debian's
psi4, as test fixtures of the SCF code (abinitio/scf/testdata/).

    /usr/bin/python3 tools/psi4_dump_ints.py [OUTPUT_DIR]

OUTPUT_DIR defaults to abinitio/scf/testdata beside this script's folder.
Run by hand once; no test calls it.  It needs the psi4 package (1.3.2 on
Debian 12), whose Python module lives in /usr/lib/x86_64-linux-gnu, and
NumPy for the system Python.

For each molecule (water and the planar methyl radical, STO-3G, symmetry c1,
no reorientation, cartesian functions) it writes one text file:

    # comment lines: origin, geometry, function order
    nbf <n>
    enuc <nuclear repulsion energy>
    ehf <SCF energy, scf_type pk>
    overlap            then n(n+1)/2 lines "i j value", i >= j
    hcore              the same for T + V
    eri <count>        then "i j k l value" for i >= j, k >= l, ij >= kl
                       (chemists' notation (ij|kl), 1-based, every value
                       kept, zeros included)

Values are written with Python's repr, which reads back to the same double.
"""

import atexit
import os
import shutil
import sys
import tempfile

# psi4 leaves scratch and timer files in the current folder and writes its
# timer file again when the interpreter ends, so the scratch folder is made,
# and its removal registered, before psi4 is imported: exit handlers run in
# reverse order, so psi4's own runs first.
SCRATCH = tempfile.mkdtemp(prefix="psi4_dump_")
atexit.register(shutil.rmtree, SCRATCH, True)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

MOLECULES = {
    # O at the origin, H at (0, +-0.757, 0.587) angstrom.
    "water_sto3g": {
        "geometry": """
0 1
O  0.000000  0.000000  0.000000
H  0.000000  0.757000  0.587000
H  0.000000 -0.757000  0.587000
units angstrom
symmetry c1
no_reorient
no_com
""",
        "reference": "rhf",
        "order": "O 1s, O 2s, O 2px, O 2py, O 2pz, H1 1s, H2 1s",
    },
    # Planar D3h methyl radical, C-H 1.079 angstrom, doublet.
    "methyl_sto3g": {
        "geometry": """
0 2
C  0.000000  0.000000  0.000000
H  1.079000  0.000000  0.000000
H -0.539500  0.9344414  0.000000
H -0.539500 -0.9344414  0.000000
units angstrom
symmetry c1
no_reorient
no_com
""",
        "reference": "uhf",
        "order": "C 1s, C 2s, C 2px, C 2py, C 2pz, H1 1s, H2 1s, H3 1s",
    },
}


def dump(name, molecule, outdir):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_options({
        "basis": "sto-3g",
        "scf_type": "pk",
        "reference": molecule["reference"],
        "puream": False,
        "e_convergence": 1e-12,
        "d_convergence": 1e-10,
    })
    mol = psi4.geometry(molecule["geometry"], name=name)
    ehf, wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    mints = psi4.core.MintsHelper(wfn.basisset())
    s = mints.ao_overlap().np
    h = mints.ao_kinetic().np + mints.ao_potential().np
    eri = mints.ao_eri().np
    n = s.shape[0]
    enuc = mol.nuclear_repulsion_energy()

    lines = []
    lines.append("# %s: psi4 %s, MintsHelper, scf_type pk, symmetry c1, puream false" %
                 (name, psi4.__version__))
    lines.append("# written by tools/psi4_dump_ints.py; reference %s" % molecule["reference"])
    for row in molecule["geometry"].strip().splitlines()[1:]:
        if row and row[0].isalpha() and row.split()[0] in ("O", "C", "H"):
            lines.append("# atom (angstrom) " + " ".join(row.split()))
    lines.append("# function order: " + molecule["order"])
    lines.append("nbf %d" % n)
    lines.append("enuc %r" % float(enuc))
    lines.append("ehf %r" % float(ehf))
    lines.append("overlap")
    for i in range(n):
        for j in range(i + 1):
            lines.append("%d %d %r" % (i + 1, j + 1, float(s[i, j])))
    lines.append("hcore")
    for i in range(n):
        for j in range(i + 1):
            lines.append("%d %d %r" % (i + 1, j + 1, float(h[i, j])))
    quartets = []
    for i in range(n):
        for j in range(i + 1):
            ij = i * (i + 1) // 2 + j
            for k in range(n):
                for l in range(k + 1):
                    kl = k * (k + 1) // 2 + l
                    if kl <= ij:
                        quartets.append("%d %d %d %d %r" %
                                        (i + 1, j + 1, k + 1, l + 1, float(eri[i, j, k, l])))
    lines.append("eri %d" % len(quartets))
    lines.extend(quartets)
    path = os.path.join(outdir, name + ".txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: nbf %d  enuc %.9f  E(HF) %.9f -> %s" % (name, n, enuc, ehf, path))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "abinitio", "scf",
                                                               "testdata")
    outdir = os.path.abspath(outdir)
    os.makedirs(outdir, exist_ok=True)
    os.chdir(SCRATCH)
    psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
    psi4.set_memory("500 MB")
    for name, molecule in MOLECULES.items():
        dump(name, molecule, outdir)


if __name__ == "__main__":
    main()
