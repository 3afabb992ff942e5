/*
 * Turns the selection buffer filled by OpenGL back into objects. Both lookups clear their output
 * and pass a callback to a shared walk over the variable-length hits, and a hit's names are
 * resolved through their handles. PickFilter goes on through the hits to find the nearest, while
 * PickIndex stops at the one asked for.
 */
#include "outside/davizo/pick.h"

#include <functional>

#include "outside/davizo/molecule.h"

namespace ov::davizo {

namespace {

// Walks the hits of the buffer, never past its end, calling `each` with the
// hit's index, depth and names; stops when `each` returns false.
void walk(const CPickRecord& record, int hits,
          const std::function<bool(int, uint32_t, const uint32_t*, uint32_t)>& each) {
  const uint32_t* b = record.buffer;
  const size_t size = CPickRecord::kBufferSize;
  size_t at = 0;
  for (int i = 0; i < hits; ++i) {
    if (at + 3 > size) return;
    const uint32_t count = b[at];
    // The check above guarantees at + 3 <= size, so this subtraction cannot wrap, however large
    // the count.
    if (count > size - at - 3) return;  // a hit cut off by the buffer's end
    if (!each(i, b[at + 1], b + at + 3, count)) return;
    at += 3 + count;
  }
}

void fill(uint32_t depth, const uint32_t* names, uint32_t count, CPickFrame& out) {
  const auto level = [&](uint32_t i) { return i < count ? names[i] : 0u; };
  out.frame = LookupHandle(level(0), HandleKind::Frame);
  out.document = LookupHandle(level(1), HandleKind::Document);
  out.molecule = static_cast<CMolecule*>(LookupHandle(level(2), HandleKind::Molecule));
  out.kind = MakeKind(level(4), level(3));
  out.entity = EntityOfHandle(level(5));
  out.depth = depth;
}

}  // namespace

int PickFilter(const CPickRecord& record, int hits, uint64_t kinds, CPickFrame& out) {
  out = CPickFrame{};
  int found = -1;
  walk(record, hits, [&](int i, uint32_t depth, const uint32_t* names, uint32_t count) {
    CPickFrame hit;
    fill(depth, names, count, hit);
    // out.depth is 0 until a hit is taken, so found < 0 has to admit the first one; after that the
    // strict comparison keeps the earlier of two equal depths.
    if ((hit.kind & kinds) && hit.entity && (found < 0 || depth < out.depth)) {
      out = hit;
      found = i;
    }
    return true;
  });
  return found;
}

int PickIndex(const CPickRecord& record, int hits, int index, CPickFrame& out) {
  out = CPickFrame{};
  int found = -1;
  walk(record, hits, [&](int i, uint32_t depth, const uint32_t* names, uint32_t count) {
    if (i != index) return true;
    fill(depth, names, count, out);
    found = 0;
    return false;
  });
  return found;
}

}  // namespace ov::davizo
