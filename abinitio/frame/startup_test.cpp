#include "abinitio/frame/startup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "utils/cmdline.h"
#include "utils/test_support.h"

using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

namespace {
struct Collected {
  int32_t nlines;
  std::vector<std::string> lines;
};

Collected collect(const std::string& text) {
  static char lines[kMaxInputLines][kInputLineWidth];
  std::memset(lines, 'Q', sizeof lines);
  FILE* f = tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  Collected c{collect_input_lines(f, lines, kMaxInputLines), {}};
  std::fclose(f);
  for (int i = 0; i < c.nlines && i < kMaxInputLines; ++i) c.lines.emplace_back(lines[i], kInputLineWidth);
  return c;
}

std::string padded(const std::string& s) { return s + std::string(kInputLineWidth - s.size(), ' '); }
}  // namespace

TEST(InputLines, EndMarkersAndCaseFolding) {
  struct Case { const char* text; int32_t nlines; };
  const Case cases[] = {
      {"RHF\nTitle\n0 1\nH 0 0 0\nENDCART\nmore\n", 5},
      {"rhf\ntitle\n0 1\nh 0 0 0\nendcart\n", 5},
      {"A\nENDCARTESIAN\n", 2},
      {"A\nENDJOBS\n", 2},
      {"ENDJOB\n", 1},
      {"", 1},
      {"A\n\n\nB\n", 5},               // blank lines count; no marker: first line not filled
      {"A\r\nB\r\nENDCART\r\n", 3},
      {"  ,ENDCART\n", 1},            // words are separated by blanks or commas
      {"XENDCART\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(collect(c.text).nlines, c.nlines) << c.text;
  const Collected c = collect("rhf\tsto-3g\nwater 'x'\r\nENDCART\n");
  EXPECT_EQ(c.lines[0], padded("RHF STO-3G"));
  EXPECT_EQ(c.lines[1], padded("WATER 'X'"));
  EXPECT_EQ(c.lines[2], padded("ENDCART"));
}

TEST(InputLines, RecordsAreCutAt80Columns) {
  const Collected c = collect(std::string(100, 'a') + "\nENDCART\n");
  EXPECT_EQ(c.lines[0], std::string(80, 'A'));
  EXPECT_EQ(c.nlines, 2);
}

TEST(InputLines, LineLimit) {
  std::string blank224, full224;
  for (int i = 0; i < 224; ++i) blank224 += "X\n";
  // A blank 225th line is kept and the count stays inside the array.
  EXPECT_EQ(collect(blank224 + "\n" + "ENDCART\n").nlines, 225);
  EXPECT_EQ(collect(blank224 + "ENDCART\n").nlines, 225);
  ExitTrap trap;
  CapturedOutput out;
  try {
    collect(blank224 + "Y\n");
    FAIL() << "returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  const auto l = out.lines();
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "  Too many atoms for job, or invalid input file.");
  EXPECT_EQ(l[1], "  The maximum number of atoms is 201.");
  EXPECT_EQ(l[2], "  Reason for exit: No error text returned (see output file for details)");
}

TEST(Words, SplitByBlanksOrCommas) {
  const std::string line = padded("C1, 0.0  ,1.5 X");
  int32_t pos = 1, len = 0, eol = 0;
  std::string w;
  std::vector<std::string> words;
  for (;;) {
    getstr_(line.data(), pos, len, w, eol);
    if (len == 0) break;
    words.push_back(w);
    if (eol) break;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"C1", "0.0", "1.5", "X"}));
  EXPECT_EQ(eol, 1);
  EXPECT_EQ(pos, 1);
  pos = 1;
  fndkey_(line.data(), pos, len, w, eol);
  EXPECT_EQ(w, "C1,");
  EXPECT_EQ(pos, 4);
  const std::string full(80, 'Z');
  pos = 1;
  fndkey_(full.data(), pos, len, w, eol);
  EXPECT_EQ(len, 80);
  EXPECT_EQ(eol, 1);
}

TEST(SoftKill, SignalRaisesTheFlag) {
  EXPECT_EQ(do_soft_kill_(), 0);
  f_signal_();
  std::raise(SIGTERM);
  EXPECT_EQ(do_soft_kill_(), 1);
  std::raise(SIGTERM);  // still installed: the process lives on
  EXPECT_EQ(do_soft_kill_(), 1);
}

TEST(GradientFileMode, OnlyJustBeforePathAtPositionTwoOrLater) {
  struct Case { std::vector<std::string> args; bool mode; };
  const Case cases[] = {
      {{"orbitalis", "Gradfeed", "*PATH*/t/g"}, true},
      {{"orbitalis", "Gradfeed.exe", "*PATH*/t/g"}, true},
      {{"Gradfeed.exe", "*PATH*/t/g"}, false},
      {{"orbitalis", "Gradfeed.exe", "x", "*PATH*/t/g"}, false},
      {{"orbitalis", "Gradfeed.exe", "*PATH*/t/g", "*PATH*/t/h"}, false},
      {{"orbitalis", "gradfeed", "*PATH*/t/g"}, false},
      {{"orbitalis", "*path*/t/g"}, false},
  };
  for (const Case& c : cases) {
    ov::cmdline::set_args(c.args);
    EXPECT_EQ(gradient_file_mode(), c.mode) << c.args[1];
  }
  ov::cmdline::set_args({});
}
