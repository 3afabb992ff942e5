/*
 * Maps 32-bit numbers to live objects in one process-wide table: a PickHandle's constructor adds
 * the entry, its destructor erases it, and LookupHandle reads it.
 */
#include "outside/davizo/handles.h"

#include <unordered_map>

namespace ov::davizo {

namespace {

struct Entry {
  void* object;
  HandleKind kind;
};

struct Registry {
  std::unordered_map<uint32_t, Entry> live;
  uint32_t next = 1;
};

Registry& registry() {
  // Made on first use and complete before the first PickHandle is, so it also outlives handles
  // held by static objects.
  static Registry r;
  return r;
}

}  // namespace

PickHandle::PickHandle(void* object, HandleKind kind) {
  Registry& r = registry();
  // After 2^32 handles the counter wraps: it skips 0 and the handles still held.
  while (r.next == 0 || r.live.count(r.next)) ++r.next;
  m_handle = r.next++;
  r.live.emplace(m_handle, Entry{object, kind});
}

PickHandle::~PickHandle() { registry().live.erase(m_handle); }

void* LookupHandle(uint32_t handle, HandleKind kind) {
  const Registry& r = registry();
  const auto it = r.live.find(handle);
  return it != r.live.end() && it->second.kind == kind ? it->second.object : nullptr;
}

int LiveHandleCount() { return static_cast<int>(registry().live.size()); }

}  // namespace ov::davizo
