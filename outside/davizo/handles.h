// 32-bit handles of the objects the 3-D window can pick.  The scene pushes
// OpenGL selection names, which are 32 bits, for the document's child frame,
// the document, a molecule and an entity; a pointer does not fit in one on
// 64-bit Linux.  Each such object holds a PickHandle, which takes a handle
// from the one registry of the process when it is made and withdraws it when
// the object dies, so a name read back from a selection buffer either finds
// its object or finds nothing, never a dead one.
//
// Handles start at 1 (0 is never one) and are not reused while their object
// lives.  Only the window thread makes, looks up and withdraws handles.
#pragma once

#include <cstdint>

namespace ov::davizo {

// What a handle names, so that a lookup never hands out an object as the
// wrong class.
enum class HandleKind : uint8_t { Frame, Document, Molecule, Entity };

class PickHandle {
 public:
  // `object` is the pointer LookupHandle gives back, as the holder's class.
  PickHandle(void* object, HandleKind kind);
  ~PickHandle();
  PickHandle(const PickHandle&) = delete;
  PickHandle& operator=(const PickHandle&) = delete;
  uint32_t Get() const { return m_handle; }

 private:
  uint32_t m_handle;
};

// The object of a handle of that kind; null for 0, a withdrawn handle, or a
// handle of another kind.
void* LookupHandle(uint32_t handle, HandleKind kind);

// Handles in use (tests see that dead objects withdraw theirs).
int LiveHandleCount();

}  // namespace ov::davizo
