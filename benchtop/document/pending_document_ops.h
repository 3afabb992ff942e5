// Document operations the main frame's commands call whose issues have not
// landed yet (the point group): the frame reaches them only through these
// functions, which give way to the document's own operations when they come.
#pragma once

#include <string>

#include "benchtop/document/arbor_doc.h"

namespace ov::benchtop::pending {

// The core stand-in finds no point group yet.
inline std::string FindPointGroup(const CArborDoc&) { return {}; }

}  // namespace ov::benchtop::pending
