// Test plug-ins of the import plug-in's three entries that take every file.
// FILL_ALL: the one molecule fills every byte of both buffers, with no
// zero.  WITHOUT_CLOSE: no GenericClose.  Otherwise each file gives one
// water molecule named "plugged".
#include <cstring>

namespace {
int given = 0;
}

extern "C" {
int GenericType(const char*) { return 1; }
int GenericRead(const char*, char* buffer, int size, char* name, int name_size) {
  if (given++) return 0;
#ifdef FILL_ALL
  std::memset(buffer, 'A', static_cast<size_t>(size));
  std::memset(name, 'B', static_cast<size_t>(name_size));
#else
  const char text[] = "RHF STO-3G\nplugged\n0 1\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\nENDCART\n";
  if (static_cast<int>(sizeof text) > size || name_size < 8) return 0;
  std::memcpy(buffer, text, sizeof text);
  std::memcpy(name, "plugged", 8);
#endif
  return 1;
}
#ifndef WITHOUT_CLOSE
void GenericClose() { given = 0; }
#endif
}
