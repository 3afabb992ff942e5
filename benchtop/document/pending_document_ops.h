// Operations the main frame's commands call whose issues have not landed
// yet (the clipboard fragment's matches, printing the 3-D window): the
// frame reaches them only through these functions, which give way to the
// real operations when they come.
#pragma once

#include <vector>

#include "benchtop/document/arbor_doc.h"

namespace ov::benchtop::pending {

// The k-th match (from 1) of the model kit's clipboard fragment in the
// molecule: the entities of the matched atoms, `found` the match's number.
// The core library's stand-in keeps no clipboard fragment: no match.
inline std::vector<ov::davizo::CEntity*> MatchFragment(const CMolecule&, int, int& found) {
  found = 0;
  return {};
}

// Printing the 3-D window (the printing issue's PrintViewer): nothing yet.
template <class Frame>
inline void PrintViewer(Frame&) {}

}  // namespace ov::benchtop::pending
