// A test plug-in with the three entries of the import plug-in: it reads
// files whose names end in ".demo".
#include <cstring>

extern "C" {
int GenericType(const char* path) {
  const size_t n = std::strlen(path);
  return n >= 5 && std::strcmp(path + n - 5, ".demo") == 0 ? 1 : 0;
}
int GenericRead(const char*, char* buffer, int size, char* name, int name_size) {
  if (size > 0) buffer[0] = '\0';
  if (name_size > 0) name[0] = '\0';
  return 0;
}
#ifndef WITHOUT_CLOSE
void GenericClose() {}
#endif
}
