/*
 * Checks the way from the output call-back to finished records, the exit call-back and the line
 * reader. Tests of the bare call-backs install `remember`, which gathers texts in g_seen, and put
 * the saved call-back back before their checks. The record and printer tests leave the routing and
 * the restoring to CapturedOutput. g_seen is shared, so a test clears it before printing what it
 * will compare.
 */
#include "utils/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utils/test_support.h"

using ov::testing::CapturedOutput;

namespace {
std::vector<std::string> g_seen;
void remember(const char* text) { g_seen.emplace_back(text); }

// Lines gFGETS returns for the given bytes.
std::vector<std::string> read_all(const std::string& bytes, int len = 128) {
  FILE* f = tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  std::vector<std::string> out;
  std::vector<char> buf(static_cast<size_t>(len));
  while (gFGETS(buf.data(), len, f)) out.emplace_back(buf.data());
  std::fclose(f);
  return out;
}
}  // namespace

TEST(OutputCallback, NothingInstalledPrintsNothing) {
  OVOutputFn saved = OVGetOutputCB();
  OVSetOutputCB(nullptr);
  EXPECT_EQ(isOVOutputSet(), 0);
  QVGenericStdout("lost");
  QV_printf("%d\n", 3);
  OVSetOutputCB(remember);
  g_seen.clear();
  QVGenericStdout("kept");
  OVSetOutputCB(saved);
  EXPECT_EQ(g_seen, std::vector<std::string>{"kept"});
}

TEST(OutputCallback, QVPrintfNeverCuts) {
  OVOutputFn saved = OVGetOutputCB();
  OVSetOutputCB(remember);
  g_seen.clear();
  const std::string big(5000, 'x');
  EXPECT_EQ(QV_printf("<%s>", big.c_str()), 5002);
  // Restored before the ASSERT, which leaves the test when it fails.
  OVSetOutputCB(saved);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0], "<" + big + ">");
}

TEST(ExitCallback, CalledWithTheCodeOrReturns) {
  // Static, because a lambda that converts to a plain function pointer cannot capture a local.
  static int got = -1;
  OVSetExitCB([](int code) { got = code; });
  FORT_EXIT(17);
  EXPECT_EQ(got, 17);
  OV_GLB_EXIT(4);
  EXPECT_EQ(got, 4);
  OVSetExitCB(nullptr);
  FORT_EXIT(5);  // returns
  EXPECT_EQ(got, 4);
}

TEST(Fortparse, CollectsRecords) {
  CapturedOutput out;
  fortparse("abc");
  EXPECT_EQ(out.text(), "");
  fortparse("def\n");
  EXPECT_EQ(out.text(), "abcdef\n");
  out.clear();
  fortparse("\n\n");
  EXPECT_EQ(out.text(), "\n\n");
}

// 1024 of the 1030 characters go out as a record although no line end has arrived; the other 6
// wait and lead the next record.
TEST(Fortparse, SplitsAt1024Characters) {
  CapturedOutput out;
  fortparse(std::string(1030, 'a').c_str());
  EXPECT_EQ(out.text(), std::string(1024, 'a') + "\n");
  fortparse("b\n");
  EXPECT_EQ(out.lines().back(), "aaaaaab");
}

TEST(FixedPrinters, DropTrailingBlanksAndStopAtControls) {
  CapturedOutput out;
  println_("Energy    ", 10);
  // Ten blanks come out as two, while a length of 0 below adds only the line end.
  println_("          ", 10);
  prints_("ab\x01zz", 5);
  println_("", 0);
  printi_("Cycle %d   ", 7, 11);
  println_("", 0);
  printd_("E=%8.3f  ", 1.5, 10);
  println_("", 0);
  println_(std::string(200, 'q').c_str(), 200);
  const auto l = out.lines();
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[0], "Energy");
  EXPECT_EQ(l[1], "  ");
  EXPECT_EQ(l[2], "ab");
  EXPECT_EQ(l[3], "Cycle 7");
  EXPECT_EQ(l[4], "E=   1.500");
  EXPECT_EQ(l[5], std::string(135, 'q'));
}

TEST(GFgets, SameLinesForEveryLineEnd) {
  const std::vector<std::string> want = {"one\n", "\n", "three\n"};
  EXPECT_EQ(read_all("one\n\nthree\n"), want);
  EXPECT_EQ(read_all("one\r\n\r\nthree\r\n"), want);
  EXPECT_EQ(read_all("one\r\rthree\r"), want);
  EXPECT_EQ(read_all("one\n\nthree"), want);  // no line end at the end
  EXPECT_EQ(read_all("a\fb\n"), (std::vector<std::string>{"a\n", "b\n"}));
  EXPECT_TRUE(read_all("").empty());
}

// With len 5 a call stores at most 3 characters before "\n", so 8 letters take three calls and a
// cut piece looks like a whole line.
TEST(GFgets, LongLineContinuesWithTheNextCall) {
  EXPECT_EQ(read_all("abcdefgh\n", 5), (std::vector<std::string>{"abc\n", "def\n", "gh\n"}));
}
