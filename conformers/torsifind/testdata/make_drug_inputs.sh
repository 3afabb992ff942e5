#!/bin/sh
# Makes paracetamol.ovinput and ibuprofen.ovinput (run once by hand; the
# committed files are the fixtures): Open Babel 3.1.1 (Debian openbabel)
# builds a 3-D structure from the SMILES, obenergy -v gives its MMFF94 atom
# types, and molfile_to_job.py writes the job input (atoms, HESSIAN block
# with the types and the molfile's bonds, Kekule orders).
#   paracetamol  CC(=O)Nc1ccc(O)cc1              C8H9NO2, 20 atoms
#   ibuprofen    CC(C)Cc1ccc(cc1)C(C)C(=O)O      C13H18O2, 33 atoms
set -e
DIR=$(dirname "$0")
export OMP_NUM_THREADS=1  # Open Babel's threads only wait on a loaded machine
make() {
  obabel -:"$2 $1" --gen3d -omol -O /tmp/$1.mol 2>/dev/null
  obenergy -ff MMFF94 -v /tmp/$1.mol 2>/dev/null |
    awk '/A T O M   T Y P E S/ {f = 1; next} f && /^[0-9]/ {print $2} f && /F O R M A L/ {exit}' > /tmp/$1.types
  /usr/bin/python3 "$DIR/molfile_to_job.py" /tmp/$1.mol /tmp/$1.types "$3" "$4" > "$DIR/$1.ovinput"
}
make paracetamol 'CC(=O)Nc1ccc(O)cc1' 'MMFF94 CONFANAL PRINTLEV=2' Paracetamol
make ibuprofen 'CC(C)Cc1ccc(cc1)C(C)C(=O)O' 'MMFF94 CONFANAL PRINTLEV=2' Ibuprofen
