// What a click in the 3-D window picked.  The window draws the scene into
// OpenGL's selection buffer with six levels of names (the document's child
// frame, the document, the molecule, the kind's high half, its low half, the
// entity; each a pick handle, handles.h), and PickFilter turns the buffer
// back into objects.
#pragma once

#include <cstdint>

#include "outside/davizo/entity.h"

namespace ov::davizo {

class CMolecule;

// The 3-D window's pick record: cursor, client size, key flags, and the
// selection buffer that OpenGL fills (per hit: the name count, the depth
// range, the names).
struct CPickRecord {
  static constexpr int kBufferSize = 32763;
  static constexpr int32_t kAltKey = 0x20;
  static constexpr int32_t kDeleteKey = 0x100;
  static constexpr int32_t kInsertKey = 0x200;
  int32_t x = 0, y = 0, width = 0, height = 0, keys = 0;
  uint32_t buffer[kBufferSize] = {};
};

// One hit turned back into objects; a level without a live object of its
// kind is null.  The frame and the document are the window program's
// classes, which this library does not know: it hands them back as the
// pointers their handles were made with.
struct CPickFrame {
  void* frame = nullptr;
  void* document = nullptr;
  CMolecule* molecule = nullptr;
  CEntity* entity = nullptr;
  uint64_t kind = 0;
  uint32_t depth = 0;  // the nearest depth of the hit
};

// The nearest hit (smallest depth; the first of equals) whose kind has a bit
// of `kinds` and whose entity lives; its index from 0 with `out` filled, or
// -1 (out cleared) when there is none.  `hits` is what glRenderMode gave; a
// negative count (the buffer overflowed) has no hit.
int PickFilter(const CPickRecord& record, int hits, uint64_t kinds, CPickFrame& out);

// Hit `index` (from 0) whatever its kind: 0 with `out` filled, or -1 (out
// cleared) when there is no such hit.
int PickIndex(const CPickRecord& record, int hits, int index, CPickFrame& out);

}  // namespace ov::davizo
