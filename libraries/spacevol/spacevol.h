/* libspacevol.so: the volume and surface area of the space-filling model of
 * a molecule (the union of its atom spheres), computed exactly.  The one
 * exported function. */
#ifndef ORVANE_SPACEVOL_H
#define ORVANE_SPACEVOL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Every argument by address:
 *   nAtoms  number of atoms n
 *   xyz     3n coordinates, x y z of atom 1, then atom 2, ... (Angstrom)
 *   type    n indices into the radius table (0-based)
 *   radius  radius per type (Angstrom); its length is not passed, so a type
 *           past its end cannot be detected: the caller must keep every type
 *           inside the table
 *   volume  out: volume of the union (cubic Angstrom)
 *   area    out: area of its surface (square Angstrom)
 * Returns 1 with both results written.  Returns 0 with both results 0 (where
 * their pointers are not null) when an argument is bad (a null pointer,
 * nAtoms < 0, a negative type, a negative radius, a radius above 1e75 or a
 * coordinate above 1e150 in size, where the squares the calculation forms
 * would overflow, infinities and NaN included; the arrays may be null when
 * nAtoms is 0), when memory runs out, or when the geometry stays degenerate
 * through 100 radius increases of 0.001 Angstrom of one atom.  A sphere of
 * radius 0 adds nothing.  Calls may run at the same time on different
 * threads. */
int GetCPKVolumeArea(int* nAtoms, double* xyz, int* type, double* radius, double* volume, double* area);

#ifdef __cplusplus
}
#endif

#endif
