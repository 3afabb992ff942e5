#!/bin/sh
# Makes the molfile fixtures.  Run once by hand (Open Babel 3.1.1, Debian
# package openbabel); the tests only read the committed .mol files.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while read -r name smiles; do
  obabel -:"$smiles" --gen3d -omol -O "$tmp/$name.mol"
  obabel "$tmp/$name.mol" -omol2 -O "$tmp/$name.mol2"
  /usr/bin/python3 aromatic_type4.py "$tmp/$name.mol" "$tmp/$name.mol2" > "$name.mol"
done <<'LIST'
butane CCCC
pentane CCCCC
cyclohexane C1CCCCC1
ethyl_acetate CC(=O)OCC
2-pentyne CC#CCC
butyronitrile CCCC#N
benzene c1ccccc1
cyclopentane C1CCCC1
n-methylacetamide CC(=O)NC
biphenyl c1ccc(cc1)-c1ccccc1
LIST
