/*
 * Totals the recorder's kernel calls over the classes, general and planar counts together.
 */
#include "abinitio/twoint/trace.h"

namespace ov::twoint::trace {

int64_t Recorder::kernel_calls() const {
  int64_t n = 0;
  for (int c = 1; c <= ov::intbase::kClassCount; ++c) n += general[c] + planar[c];
  return n;
}

}  // namespace ov::twoint::trace
