#include "graphics/common/arrays.h"

namespace ov::graphics {
namespace {
array_counters g_counters{0, 0};
int64_t g_allowed = -1;  // successful allocations left before the forced failure; -1 none
}  // namespace

namespace detail {
bool allocation_allowed(int64_t bytes) {
  if (g_allowed == 0) {
    g_allowed = -1;
    return false;
  }
  if (g_allowed > 0) --g_allowed;
  ++g_counters.requests;
  g_counters.bytes += bytes;
  return true;
}
}  // namespace detail

array_counters allocation_counters() { return g_counters; }

namespace testing {
void fail_allocation_after(int64_t allowed) { g_allowed = allowed; }
void reset_allocation_counters() { g_counters = {0, 0}; }
}  // namespace testing

}  // namespace ov::graphics
