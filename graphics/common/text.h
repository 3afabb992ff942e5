// Small helpers every reader and builder of Isosurf uses: zero-filling and
// copying of bytes (also from numeric code, which passes counts by
// reference), case-insensitive comparison, the message printer that goes
// through the output call-back, the line reader of every input file, and
// the number scanners.  Numbers are read and written in the "C" locale
// whatever the process locale.
#pragma once

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <locale.h>

namespace ov::graphics {

// Sets the first n bytes to 0; nothing when n <= 0.
void zero_bytes(void* buffer, int n);
void zero_bytes_f(const int* n, void* buffer);
// Copies n bytes, first byte first; nothing when n <= 0.
void copy_byte_run(const void* source, void* destination, int n);
// Compare ignoring ASCII case: 0 equal, negative when a sorts first.
int compare_prefix_nocase(const char* a, const char* b, int n);
int compare_nocase(const char* a, const char* b);
void no_operation();

// Longest text output_printf passes on.
inline constexpr int kOutputPrintfMax = 2046;
// Formats into at most 2046 characters and hands them to QVGenericStdout.
// Returns the number of characters formatted, or -1 when the text was cut.
int output_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

long stream_position(FILE* stream);

// Reads one line into buffer[size]: at most size - 2 characters, then "\n"
// and the terminator, whatever ended the line (LF, CR, CR LF, FF or the end
// of the stream).  nullptr at the end of the stream with nothing read (the
// buffer is then empty).  The CR LF rule needs the last stream read, which is
// process-wide state: call reset_text_line_state() after opening a file.
char* get_text_line(char* buffer, int size, FILE* stream);
void reset_text_line_state();

// Reads lines until the end of the stream or a line beginning "END" (any
// case), up to 10 numbers a line; stores them while there is room and
// returns how many were stored.  A line whose first item is not a number
// ends the block; an empty line adds nothing.
int read_number_block(FILE* stream, float* values, int capacity);

// Reads up to `max` numbers from the start of `text` (blanks between them),
// stopping at the first item that is not a number; returns how many.  When
// `rest` is given it receives the offset just after the last number read.
int scan_numbers(std::string_view text, int max, double* out, size_t* rest = nullptr);
// The leading integer of a word as atoi reads it (0 without one), clamped to
// the int32_t range.
int32_t leading_int(std::string_view word, int base = 10);
// The leading decimal number of a text (0 without one).
double leading_number(std::string_view text);

// Makes the "C" locale current for this thread while it lives.
class c_locale_scope {
 public:
  c_locale_scope();
  ~c_locale_scope();
  c_locale_scope(const c_locale_scope&) = delete;
  c_locale_scope& operator=(const c_locale_scope&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace ov::graphics
