#!/usr/bin/python3
"""Writes a conformer-search job input from a V2000 molfile.

molfile_to_job.py FILE.mol TYPES KEYWORDS TITLE: TYPES holds one force-field
atom type per line (in atom order).  The input has the keyword line, the
title, "0 1", one "Z x y z" line per atom (Angstrom, as in the molfile),
ENDCART and a HESSIAN block with the types (12 to a line) and the molfile's
bonds "atom atom order".  Standard library only.
"""
import sys

SYMBOLS = {"H": 1, "C": 6, "N": 7, "O": 8, "F": 9, "P": 15, "S": 16, "Cl": 17, "Br": 35, "I": 53}


def main(mol, types_file, keywords, title):
    lines = open(mol).read().splitlines()
    atoms, bonds = int(lines[3][0:3]), int(lines[3][3:6])
    types = [int(t) for t in open(types_file).read().split()]
    if len(types) != atoms:
        sys.exit("%d types for %d atoms" % (len(types), atoms))
    out = ["  " + keywords, title, "0 1"]
    for line in lines[4:4 + atoms]:
        x, y, z, symbol = float(line[0:10]), float(line[10:20]), float(line[20:30]), line[31:34].strip()
        out.append("%d %.4f %.4f %.4f" % (SYMBOLS[symbol], x, y, z))
    out.append("ENDCART")
    out.append("HESSIAN")
    for i in range(0, atoms, 12):
        out.append(" ".join(str(t) for t in types[i:i + 12]))
    for line in lines[4 + atoms:4 + atoms + bonds]:
        out.append("%d %d %d" % (int(line[0:3]), int(line[3:6]), int(line[6:9])))
    out.append("ENDHESS")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
