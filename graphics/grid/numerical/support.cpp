/*
 * Wraps allocation, file access and byte reversal so that callers need no failure checks of their
 * own. A failed allocation, a failed open or a short read ends in dft_fatal, which reports on both
 * streams and leaves through graphics_exit_f; dft_warning reports and returns.
 */
#include "graphics/grid/numerical/support.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/common/exit.h"
#include "graphics/common/text.h"

namespace ov::graphics::grid {

void* malloc1(int64_t size) {
  // A negative size would become a huge size_t, so it counts as a failure without calling malloc.
  // A null result for size 0 also ends the run.
  void* p = size >= 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  if (!p) {
    output_printf("NULL value is returned by malloc(%lld)", static_cast<long long>(size));
    dft_fatal("in malloc1");
  }
  return p;
}

void* calloc1(int64_t count, int64_t size) {
  void* p = count >= 0 && size >= 0 ? std::calloc(static_cast<size_t>(count), static_cast<size_t>(size)) : nullptr;
  if (!p) {
    output_printf("NULL value is returned by calloc(%lld,%lld)", static_cast<long long>(count),
                  static_cast<long long>(size));
    dft_fatal("in calloc1");
  }
  return p;
}

void dft_fatal(const char* text) {
  output_printf("\n Error: %s ... exit to system ...\n", text);
  std::fflush(stdout);
  std::fprintf(stderr, "\n Error: %s ... exit to system ...\n", text);
  std::fflush(stderr);
  const int code = 2;
  graphics_exit_f(&code);
}

void dft_warning(const char* text) {
  std::fprintf(stderr, "\n Warning: %s!\n", text);
  std::fflush(stderr);
  output_printf("\n Warning: %s!\n", text);
  std::fflush(stdout);
}

FILE* open_or_fail(const char* path, const char* mode, const char* purpose) {
  FILE* f = std::fopen(path, mode);
  if (!f) {
    const std::string text = std::string("cannot open ") + path + " to " + purpose;
    dft_fatal(text.c_str());
  }
  return f;
}

size_t read_or_fail(void* buffer, size_t item_size, size_t count, FILE* stream, const char* text) {
  const size_t got = std::fread(buffer, item_size, count, stream);
  // End of file and a read error are treated alike, so a normal return means got equals count.
  if (got < count) dft_fatal(text);
  return got;
}

void close_if_open(FILE* stream) {
  if (stream) std::fclose(stream);
}

namespace {
// Swaps bytes from both ends towards the middle, N / 2 swaps per value: 00 00 01 2C becomes 2C 01
// 00 00.
template <size_t N>
void reverse_each(unsigned char* bytes, int n) {
  for (int i = 0; i < n; ++i, bytes += N)
    for (size_t k = 0; k < N / 2; ++k) {
      const unsigned char t = bytes[k];
      bytes[k] = bytes[N - 1 - k];
      bytes[N - 1 - k] = t;
    }
}
}  // namespace

void swap_int32(int32_t* values, int n) { reverse_each<4>(reinterpret_cast<unsigned char*>(values), n); }
void swap_real64(double* values, int n) { reverse_each<8>(reinterpret_cast<unsigned char*>(values), n); }

}  // namespace ov::graphics::grid
