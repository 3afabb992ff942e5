// Work storage of one in-core integral pass: the kernels' workspace, the
// block scratch of the store and replication, and the test recorder.  The
// pass owns one (or uses the one its request names) and hands it down to
// the quartet loops, the class dispatch and the store, so nothing of the
// pass lives in process-wide storage.
#pragma once

#include <array>

#include "abinitio/intbase/quartet.h"
#include "abinitio/kernels/workspace.h"
#include "abinitio/twoint/trace.h"

namespace ov::twoint {

struct IntegralWorkspace {
  ov::kernels::Workspace kernels;
  // A block after its d normalisation (or its pure transform), before it is
  // stowed.
  std::array<double, ov::intbase::kLargestBlock> scratch{};
  // The test recorder; nothing is recorded while it is null.
  trace::Recorder* recorder = nullptr;
};

}  // namespace ov::twoint
