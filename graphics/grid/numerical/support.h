// The numerical basis's own support routines: allocation that ends the run
// when it fails, the fatal and warning printers, open and read that end the
// run when they fail, and byte-order reversal.
//
// Standard output of the graphics program is the job's text output, so
// messages go there through the output call-back; fatal lines and warnings
// also go to standard error.  Every fatal path ends through graphics_exit_f
// with code 2 (status record 0xA5000002).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ov::graphics::grid {

// The block (release it with std::free); when it cannot be had:
// "NULL value is returned by malloc(%lld)" and dft_fatal("in malloc1").
void* malloc1(int64_t size);
// The zero-filled block; when it cannot be had:
// "NULL value is returned by calloc(%lld,%lld)" and dft_fatal("in calloc1").
void* calloc1(int64_t count, int64_t size);

// "\n Error: %s ... exit to system ...\n" on standard output (flushed), then on
// standard error; ends the run with code 2.
[[noreturn]] void dft_fatal(const char* text);
// "\n Warning: %s!\n" on standard error, then on standard output (flushed).
void dft_warning(const char* text);

// The opened stream; when the open fails: dft_fatal("cannot open PATH to PURPOSE").
FILE* open_or_fail(const char* path, const char* mode, const char* purpose);
// Reads `count` items of `item_size` bytes; fewer read: dft_fatal(text).
size_t read_or_fail(void* buffer, size_t item_size, size_t count, FILE* stream, const char* text);
// Closes the stream unless it is null.
void close_if_open(FILE* stream);

// Reverse the bytes of each of n values in place (most significant byte
// first to host order on a little-endian host); nothing for n < 1.  The
// basis-file reader decodes big-endian values explicitly and does not need
// them; they serve callers that read raw blocks.
void swap_int32(int32_t* values, int n);
void swap_real64(double* values, int n);

}  // namespace ov::graphics::grid
