#include "abinitio/twoint/trace.h"

namespace ov::twoint::trace {

namespace {
Recorder* g_active = nullptr;
}

int64_t Recorder::kernel_calls() const {
  int64_t n = 0;
  for (int c = 1; c <= ov::intbase::kClassCount; ++c) n += general[c] + planar[c];
  return n;
}

void install(Recorder* r) { g_active = r; }

Recorder* active() { return g_active; }

}  // namespace ov::twoint::trace
