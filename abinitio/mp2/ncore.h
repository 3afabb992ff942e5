// The frozen-core count of closed-shell and open-shell MP2.
#pragma once

#include <cstdint>

// Orbitals left uncorrelated: the sum over the natoms atoms of the core
// orbitals of each atomic number z (H, He 0; Li-Ne 1; Na-Ar 5; K-Zn 9;
// Ga-Kr 14; Rb-Cd 18; In-Xe 23; Cs and heavier 0).  0 when natoms <= 0.
// Atomic numbers outside 1..104 count 0.
int32_t ncore_(int32_t natoms, const int32_t* z);
