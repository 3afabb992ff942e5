/*
 * Checks the text helpers against real temporary streams and against the text that reaches the
 * output call-back. Stream tests build a file with stream_of, call reset_text_line_state and only
 * then read, because the line reader's state outlives a stream. Printer tests hold an OutputSink,
 * whose text is static and shared, so it is cleared between checks within one test.
 */
#include "graphics/common/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/common/test_sink.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;

// A temporary stream holding exactly `bytes`.
FILE* stream_of(const std::string& bytes) {
  // The rewind is needed between writing and reading the same stream. The caller closes it.
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Every line get_text_line returns, then nullopt for its first "none".
std::vector<std::string> all_lines(const std::string& bytes, int size) {
  FILE* f = stream_of(bytes);
  reset_text_line_state();
  std::vector<char> buf(static_cast<size_t>(size));
  std::vector<std::string> lines;
  while (get_text_line(buf.data(), size, f)) lines.emplace_back(buf.data());
  EXPECT_STREQ(buf.data(), "") << "the buffer is empty at the end";
  std::fclose(f);
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  int size;
  std::vector<std::string> lines;
};

// With size 256 a piece holds 254 characters, so 300 come back as 254 and 46, each with its own
// "\n". At exactly 254 the buffer is full before the LF is read, and that LF then yields an extra
// empty line.
TEST(GetTextLine, LineEndsAndLongLines) {
  const std::string l300(300, 'q'), l254(254, 'r');
  const std::vector<LineCase> cases = {
      {"CR LF is one end", "a\r\nb\n", 256, {"a\n", "b\n"}},
      {"second CR ends an empty line", "a\r\rb", 256, {"a\n", "\n", "b\n"}},
      {"form feed ends a line, end of stream ends the last", "a\fb", 256, {"a\n", "b\n"}},
      {"long line comes in pieces of size - 2", l300, 256, {std::string(254, 'q') + "\n", std::string(46, 'q') + "\n"}},
      {"full buffer leaves the LF for the next call", l254 + "\n", 256, {l254 + "\n", "\n"}},
      {"empty stream", "", 256, {}},
      {"CR LF at the very end adds nothing", "a\r\n", 256, {"a\n"}},
      {"LF LF gives an empty line", "a\n\nb\n", 256, {"a\n", "\n", "b\n"}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(all_lines(c.bytes, c.size), c.lines) << c.what;
}

TEST(GetTextLine, ResetKeepsANewFilesLeadingEmptyLine) {
  // The first file ends in CR; the second, opened after it was closed, often
  // gets the same FILE address and begins with an empty line.
  FILE* a = stream_of("x\r");
  reset_text_line_state();
  char buf[64];
  ASSERT_NE(get_text_line(buf, sizeof buf, a), nullptr);
  std::fclose(a);
  FILE* b = stream_of("\nY\n");
  reset_text_line_state();
  ASSERT_NE(get_text_line(buf, sizeof buf, b), nullptr);
  EXPECT_STREQ(buf, "\n");
  ASSERT_NE(get_text_line(buf, sizeof buf, b), nullptr);
  EXPECT_STREQ(buf, "Y\n");
  // All three bytes of "\nY\n" are consumed: the leading LF came back as a line and was not
  // skipped as the second half of the first file's CR LF.
  EXPECT_EQ(stream_position(b), 3);
  std::fclose(b);
}

TEST(GetTextLine, AnEmptyStreamDoesNotTakeTheLastStreamsPlace) {
  // The LF after A's CR is skipped only while A is the stream of the last
  // line returned; reaching the end of another stream returns no line.
  FILE* a = stream_of("a\r\nb\n");
  // Both streams stay open together, so their addresses differ and the reader can tell them apart.
  FILE* b = stream_of("");
  reset_text_line_state();
  char buf[64];
  ASSERT_NE(get_text_line(buf, sizeof buf, a), nullptr);
  EXPECT_EQ(get_text_line(buf, sizeof buf, b), nullptr);
  ASSERT_NE(get_text_line(buf, sizeof buf, a), nullptr);
  EXPECT_STREQ(buf, "b\n");
  std::fclose(a);
  std::fclose(b);
}

TEST(ByteHelpers, ZeroCopyCompare) {
  char buf[8] = "abcdefg";
  zero_bytes(buf, -5);
  zero_bytes(buf, 0);
  EXPECT_STREQ(buf, "abcdefg");
  const int n = 3;
  zero_bytes_f(&n, buf);
  // The explicit length 7 keeps the NULs in the expected string; without it the string would end
  // at the first.
  EXPECT_EQ(std::string(buf, 7), std::string("\0\0\0defg", 7));

  // First byte first: an overlapping copy one place up repeats the first byte.
  char run[8] = "abcdef";
  copy_byte_run(run, run + 1, 5);
  // A copy that allowed for overlap would give "aabcde" here.
  EXPECT_STREQ(run, "aaaaaa");
  copy_byte_run("zz", run, -1);
  EXPECT_STREQ(run, "aaaaaa");

  EXPECT_EQ(compare_nocase("Potential", "POTENTIAL"), 0);
  EXPECT_LT(compare_nocase("abc", "ABD"), 0);
  EXPECT_GT(compare_nocase("abd", "ABC"), 0);
  EXPECT_LT(compare_nocase("ab", "abc"), 0);
  EXPECT_EQ(compare_prefix_nocase("ENDCART", "end", 3), 0);
  EXPECT_NE(compare_prefix_nocase("EN", "end", 3), 0);
  no_operation();
}

TEST(OutputPrintf, CutsAt2046AndSaysSo) {
  OutputSink sink;
  const std::string long_text(3000, 'w');
  EXPECT_LT(output_printf("%s", long_text.c_str()), 0);
  EXPECT_EQ(OutputSink::text(), std::string(2046, 'w'));
  OutputSink::text().clear();
  EXPECT_EQ(output_printf("%d-%s\n", 42, "x"), 5);
  EXPECT_EQ(OutputSink::text(), "42-x\n");
  OutputSink::text().clear();
  // Exactly 2046 characters still fit, so the count comes back and not -1.
  EXPECT_EQ(output_printf("%s", std::string(2046, 'v').c_str()), 2046);
  EXPECT_EQ(OutputSink::text().size(), 2046u);
}

TEST(OutputPrintf, CLocaleWhateverTheProcessLocale) {
  if (!testing::use_comma_locale()) GTEST_SKIP() << "no comma-decimal locale installed";
  OutputSink sink;
  output_printf("%.2f", 0.5);
  double v = 0;
  EXPECT_EQ(scan_numbers("2.25", 1, &v), 1);
  // Restored before the results are compared, since the setting is process-wide and would carry
  // over into later tests. The checks above are not fatal, so this line is reached even when they
  // fail.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(OutputSink::text(), "0.50");
  EXPECT_EQ(v, 2.25);
}

TEST(ReadNumberBlock, StopsAtEndOrAtAWord) {
  struct Case {
    std::string text;
    int capacity;
    std::vector<float> stored;
  };
  // The first case is full after four of six numbers. The third passes over an empty line and ends
  // at "end of block", because only the first three letters are compared. The fourth loses 11 and
  // 12 to the limit of ten a line.
  const std::vector<Case> cases = {
      {"1 2 3\n4 5 6\nEND\n7\n", 4, {1, 2, 3, 4}},
      {"1 2\nx\n3\n", 4, {1, 2}},
      {"1.5e1\n\n-2.5\nend of block\n9\n", 8, {15, -2.5f}},
      {"1 2 3 4 5 6 7 8 9 10 11 12\n", 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"", 4, {}},
  };
  for (const Case& c : cases) {
    FILE* f = stream_of(c.text);
    reset_text_line_state();
    // One slot beyond capacity holds a marker, so a write past the end shows even when the block
    // fills up.
    std::vector<float> v(static_cast<size_t>(c.capacity) + 1, -99.0f);
    const int n = read_number_block(f, v.data(), c.capacity);
    std::fclose(f);
    ASSERT_EQ(n, static_cast<int>(c.stored.size())) << c.text;
    for (int i = 0; i < n; ++i) EXPECT_EQ(v[static_cast<size_t>(i)], c.stored[static_cast<size_t>(i)]) << c.text;
    EXPECT_EQ(v[static_cast<size_t>(n)], -99.0f) << "nothing written past the stored values";
  }
}

TEST(ScanNumbers, DecimalFormsOnly) {
  double v[6];
  size_t rest = 0;
  EXPECT_EQ(scan_numbers("  1.5e3 -2 +4 -.5 x 7", 6, v, &rest), 4);
  EXPECT_EQ(v[0], 1500.0);
  EXPECT_EQ(v[1], -2.0);
  EXPECT_EQ(v[2], 4.0);
  EXPECT_EQ(v[3], -0.5);
  // Offset 17 is just after "-.5", which occupies 14 to 16; the blank before "x" is not counted.
  EXPECT_EQ(rest, 17u);
  EXPECT_EQ(scan_numbers("nan 1", 6, v), 0);
  EXPECT_EQ(scan_numbers("inf", 6, v), 0);
  EXPECT_EQ(scan_numbers("- 1", 6, v), 0);
  EXPECT_EQ(scan_numbers("1 2 3", 2, v), 2);
  EXPECT_EQ(leading_number("-76.0107465abc"), -76.0107465);
  EXPECT_EQ(leading_number("abc"), 0.0);
  EXPECT_EQ(leading_int("12x"), 12);
  EXPECT_EQ(leading_int("BEGIN"), 0);
  EXPECT_EQ(leading_int("99999999999"), 2147483647);
  // Base 0 takes the base from the prefix: 0x1f is 16 + 15, and 017 is octal, 8 + 7.
  EXPECT_EQ(leading_int("0x1f", 0), 31);
  EXPECT_EQ(leading_int("017", 0), 15);
}

}  // namespace
}  // namespace ov::graphics
