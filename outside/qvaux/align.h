/* The alignment library of the main window's core library (libqvaux.so):
   copies of molecules (atoms and bonds) and the least-squares rigid fit of
   several molecules onto one of them.  Plain C entries, loaded by the core
   library's CConformer through the platform's plug-in loader.

   The entries that build a copy act on the current molecule: the one made
   last by C_createMol or chosen by C_setMolPtr.

   C_alignMols fits every molecule onto the active one by the atoms whose
   mark (marks, one per atom of the active molecule) is non-zero, paired by
   index in every molecule (conformers share their atom order): each
   molecule's marked atoms are turned (proper rotations only) and shifted
   onto the active molecule's in the least-squares sense.  The matrices are
   count blocks of 16 doubles, row by row, a point p moving to the row
   vector (p, 1) M; the active molecule's is the identity.  Gives 1, or 0
   with the matrices untouched when fewer than 3 atoms are marked, the
   marked atoms of a molecule lie on one line (within 1e-6 Angstrom), a
   marked index lies beyond a molecule's atoms, or the arguments are not a
   set of molecules. */
#ifndef OV_OUTSIDE_QVAUX_ALIGN_H
#define OV_OUTSIDE_QVAUX_ALIGN_H

#if defined(__GNUC__)
#define QA_EXPORT __attribute__((visibility("default")))
#else
#define QA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A new molecule of natoms atoms and nbonds bonds (all zero), made the
   current one; null when the counts are negative or it cannot be made. */
QA_EXPORT void* C_createMol(int natoms, int nbonds, int reserved1, int reserved2);
/* Atom i (from 0) of the current molecule: atomic number, frozen flag,
   position in Angstrom.  1, or 0 for no current molecule or no such atom. */
QA_EXPORT int C_setAtom(int i, int atomicNumber, int frozen, int reserved, double x, double y, double z);
/* Bond i (from 0) of the current molecule between atoms a and b (from 0).
   1, or 0 for no current molecule, no such bond or no such atoms. */
QA_EXPORT int C_setBond(int i, int a, int b, int type);
/* The current molecule becomes mol (which C_createMol made and no
   C_freeMol released), or none for null. */
QA_EXPORT void C_setMolPtr(void* mol);
/* Releases the current molecule; there is none after. */
QA_EXPORT void C_freeMol(void);
QA_EXPORT int C_alignMols(void* const* mols, int count, int active, const int* marks, double* matrices, int flags);

#ifdef __cplusplus
}
#endif

#endif
