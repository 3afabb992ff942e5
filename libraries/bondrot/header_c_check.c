/* Compiles the interface header as C: the conformer search and any other
 * caller may be C.  The function is called from the record test. */
#include "libraries/bondrot/bondrot.h"

int bondrot_c_header_check(void) {
  BRMolecule *mol = BR_createMolecule(2, 1, 0);
  int ok;
  if (mol == 0) return 0;
  ok = BR_setAtom(mol, 0, 6, 0, "C1", 0.0, 0.0, 0.0) == BR_OK &&
       BR_setAtom(mol, 1, 6, 0, "C2", 1.54, 0.0, 0.0) == BR_OK &&
       BR_setBond(mol, 0, 0, 1, BR_SINGLE) == BR_OK && mol->bonds[0]->searchValue == -1 &&
       mol->atoms[1].x == 1.54;
  BR_freeMolecule(mol);
  return ok;
}
