// The proposal of molToBR: flippable ring corners and rotatable bonds with
// their rotamer counts.
#pragma once

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot {

// Angle tolerance of the linear- and planar-centre tests, radians.
constexpr double kCentreTolerance = 0.05;
constexpr double kPi = 3.14159265358979;

// Writes the proposal into bondValue[bondCount] and atomValue[atomCount] of a
// perceived record: per bond its rotamer count (0 = not rotatable), per atom
// 3 for a proposed corner, else 0.  Throws std::bad_alloc when memory runs out.
void proposeSelection(const BRMolecule& mol, int* bondValue, int* atomValue);

}  // namespace ov::bondrot
