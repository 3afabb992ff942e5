#!/usr/bin/python3
"""Rewrites the bonds that Open Babel perceives as aromatic as MDL bond type 4.

Usage: aromatic_type4.py FILE.mol FILE.mol2 > OUT.mol

FILE.mol2 is Open Babel's conversion of FILE.mol (same atoms, same numbering);
its bond block marks aromatic bonds "ar".  Bonds are matched by their atom
pair, since the two writers list the bonds in different orders.
"""
import sys


def aromatic_pairs(mol2_path):
    pairs = set()
    in_bonds = False
    with open(mol2_path) as f:
        for line in f:
            if line.startswith("@<TRIPOS>"):
                in_bonds = line.strip() == "@<TRIPOS>BOND"
                continue
            fields = line.split()
            if in_bonds and len(fields) >= 4 and fields[3] == "ar":
                a, b = int(fields[1]), int(fields[2])
                pairs.add((min(a, b), max(a, b)))
    return pairs


def main():
    mol_path, mol2_path = sys.argv[1], sys.argv[2]
    pairs = aromatic_pairs(mol2_path)
    with open(mol_path) as f:
        lines = f.read().splitlines()
    natoms, nbonds = int(lines[3][0:3]), int(lines[3][3:6])
    first = 4 + natoms
    for i in range(first, first + nbonds):
        line = lines[i]
        a, b = int(line[0:3]), int(line[3:6])
        if (min(a, b), max(a, b)) in pairs:
            lines[i] = line[0:6] + "  4" + line[9:]
    sys.stdout.write("\n".join(lines) + "\n")


main()
