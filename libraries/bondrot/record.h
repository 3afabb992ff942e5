// The molecule record: creation, setting with growth and release, and the
// allocation calls every part of the library makes.
#pragma once

#include <cstddef>

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot {

// malloc-family calls of the library.  The record's owned parts are released
// with free, so everything owned by a record comes from here.  Each returns
// null when memory runs out (or when a test has asked for a failure).
void* brMalloc(size_t bytes);
void* brCalloc(size_t count, size_t bytes);
void* brRealloc(void* block, size_t bytes);
char* brStrdup(const char* text);

// Test hook: the next n allocations succeed, the ones after fail; a negative
// n (the default) never fails.
void failAllocationsAfter(long n);

// A bond record as BR_createMolecule makes it (atoms, rotamers, order 0,
// conformer-search int -1, flag 0, no text); null when memory runs out.
BRBond* newBond();

// Frees the neighbour lists (and leaves neighbours null).
void freeNeighbours(BRMolecule* mol);

// Frees the ring records (and leaves rings null, ringCount 0).
void freeRings(BRMolecule* mol);

}  // namespace ov::bondrot
