#!/usr/bin/python3
"""Open Babel's MMFF94 minima of the paracetamol and ibuprofen geometries the tests reach.

Run once by hand (Open Babel 3.1.1, Debian openbabel); the figures are
committed in conformers/torsifind/program_test.cpp and
outside/raroz/raroz_test.cpp.  drug_reference.py FILE...: each FILE is a
conformer input that torsifind kept (NAME.Conformer.1.ovinput, the lowest of
a search; its HESSIAN block gives the bonds) or a molfile that raroz_test
wrote with RAROZ_DUMP=DIR (NAME_min.mol, the minimum from the fixture's
start).  Each geometry is minimised by Open Babel's own program and its
energy taken:
    obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -osdf START.mol
    obenergy -ff MMFF94 MIN.sdf
obenergy of the geometry as given is printed beside it.  Standard library only.

The figures (kcal/mol; given geometry, then obminimize; molfile coordinates
carry four decimals, which moves the fifth of an energy):
    paracetamol.Conformer.1 (systematic and Monte Carlo)  -12.77641  -12.77640
    ibuprofen.Conformer.1 (systematic and Monte Carlo)     23.78976   23.78976
    paracetamol_min.mol                                   -12.77641  -12.77641
    ibuprofen_min.mol                                      26.65343   26.65343
Open Babel's own rotor search from the fixtures (obabel --conformer
--systematic --score energy --ff MMFF94, then obminimize as above) ends at
-12.77577 and 23.79079: the same minima, 0.0006 and 0.001 higher (its
minimiser follows its out-of-plane gradient, which is an approximation).
"""
import os
import subprocess
import sys

SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O"}


def molfile(path):
    """A job input's atoms and HESSIAN bonds as a V2000 molfile."""
    lines = open(path).read().splitlines()
    i = 0
    while lines[i].startswith("C "):
        i += 1
    i += 3  # the keyword block's last line, title, charge line
    atoms = []
    while not lines[i].upper().startswith("ENDCART"):
        z, x, y, w = lines[i].split()[:4]
        atoms.append((int(z), float(x), float(y), float(w)))
        i += 1
    bonds = []
    start = lines.index("HESSIAN") + 1 + (len(atoms) + 11) // 12
    for line in lines[start:]:
        if line.startswith("ENDHESS"):
            break
        bonds.append(tuple(int(v) for v in line.split()))
    out = ["conformer", "  drug_reference.py", "",
           "%3d%3d  0  0  0  0  0  0  0  0999 V2000" % (len(atoms), len(bonds))]
    for z, x, y, w in atoms:
        out.append("%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0" % (x, y, w, SYMBOLS[z]))
    for a, b, o in bonds:
        out.append("%3d%3d%3d  0  0  0  0" % (a, b, o))
    out.append("M  END")
    return "\n".join(out) + "\n"


def energy(path):
    text = subprocess.run(["obenergy", "-ff", "MMFF94", path], capture_output=True, text=True).stdout
    return [l for l in text.splitlines() if l.startswith("TOTAL ENERGY")][0].split()[3]


def main(files):
    os.environ["OMP_NUM_THREADS"] = "1"  # Open Babel's threads only wait on a loaded machine
    for path in files:
        start = path
        if path.endswith(".ovinput"):
            start = "/tmp/drug_reference_start.mol"
            with open(start, "w") as f:
                f.write(molfile(path))
        out = subprocess.run(["obminimize", "-ff", "MMFF94", "-sd", "-newton", "-c", "1e-12", "-n", "20000",
                              "-osdf", start], capture_output=True, text=True).stdout
        done = "/tmp/drug_reference_min.sdf"
        with open(done, "w") as f:
            f.write(out)
        print("%s: given %s, obminimize %s kcal/mol" % (os.path.basename(path), energy(start), energy(done)))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
