/*
 * Checks the input-line collector, the refusal of input without a job, the word splitters, the
 * termination flag and the recognition of gradient-file mode. A text goes through a temporary file
 * into collect_input_lines, and the line count and the lines come back for comparison. Where input
 * must be refused, ExitTrap turns the end of the process into a ProcessEnd exception and
 * CapturedOutput holds what was printed, so both are set up before the call. The termination flag
 * and the command line are process-wide state: the first check of the flag needs a process in
 * which it has not been raised yet.
 */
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

// The buffer is refilled with Q before each run, so text left by an earlier call cannot pass for a
// line of this one. Without an end marker nlines counts the first line not filled, so the last
// element of lines may hold no input.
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

// s may be at most kInputLineWidth long: the subtraction is unsigned and would wrap for a longer
// one.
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
  // Without a marker the result is one more than the lines read: A, two blank lines and B are
  // four, which gives 5.
  for (const Case& c : cases) EXPECT_EQ(collect(c.text).nlines, c.nlines) << c.text;
  // The tab comes out as one blank, and quoted text is folded like the rest.
  const Collected c = collect("rhf\tsto-3g\nwater 'x'\r\nENDCART\n");
  EXPECT_EQ(c.lines[0], padded("RHF STO-3G"));
  EXPECT_EQ(c.lines[1], padded("WATER 'X'"));
  EXPECT_EQ(c.lines[2], padded("ENDCART"));
}

namespace {
// The collection of text, trapped: the process end code (0 when it returned)
// and the first line printed.
struct Refusal {
  int code = 0;
  std::string message;
};
Refusal refusal(const std::string& text) {
  ExitTrap trap;
  CapturedOutput out;
  Refusal r;
  try {
    collect(text);
  } catch (const ProcessEnd& e) {
    r.code = e.code;
    const auto l = out.lines();
    if (l.size() > 1) r.message = l[1];  // after the empty line
  }
  return r;
}
}  // namespace

// In the first case RHF and 74 blanks fill 77 columns, so 6-31G* covers 78-83 and the message
// names 81-83. In the fourth the tab counts as one column, which puts x in 85. An end marker that
// straddles the limit is refused as well.
TEST(InputLines, TextBeyondColumn80IsRefused) {
  const std::string a80(80, 'a');
  struct Case { std::string text; const char* message; };
  const Case cases[] = {
      {"RHF" + std::string(74, ' ') + "6-31G*\nENDCART\n", "  Input line 1 is longer than 80 columns (text in columns 81-83)"},
      {"RHF\nT\n0 1\nH 0 0 " + std::string(73, ' ') + "1.5\nENDCART\n",
       "  Input line 4 is longer than 80 columns (text in columns 81-82)"},
      {a80 + "x\nENDCART\n", "  Input line 1 is longer than 80 columns (text in column 81)"},
      {a80 + "  \t x \nENDCART\n", "  Input line 1 is longer than 80 columns (text in column 85)"},
      // A CR is a line end only at the end of the record.
      {a80 + "\r \nENDCART\n", "  Input line 1 is longer than 80 columns (text in column 81)"},
      {"A\n" + std::string(79, ' ') + "ENDCART\n", "  Input line 2 is longer than 80 columns (text in columns 81-86)"},
  };
  for (const Case& c : cases) {
    const Refusal r = refusal(c.text);
    EXPECT_EQ(r.code, 1) << c.text;
    EXPECT_EQ(r.message, c.message) << c.text;
  }
  // Blanks, tabs and a CR line end beyond column 80 are no text; lines after
  // the end marker are not collected (their readers read the file itself).
  for (const std::string& text :
       {a80 + "   \t\t  \nENDCART\n", a80 + "\r\nENDCART\r\n", a80 + "\t\r\nENDCART", "ENDCART\n" + a80 + "more\n"}) {
    const Collected c = collect(text);
    EXPECT_EQ(c.lines[0].substr(0, 7), text[0] == 'E' ? "ENDCART" : std::string(7, 'A')) << text;
  }
}

TEST(InputLines, ByteOrderMarkOpeningTheFileIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  Collected c = collect(bom + "rhf\n" + bom + "x\nENDCART\n");
  EXPECT_EQ(c.nlines, 3);
  EXPECT_EQ(c.lines[0], padded("RHF"));
  EXPECT_EQ(c.lines[1], padded(bom + "X"));  // elsewhere the bytes stay
  // The mark takes no column.
  c = collect(bom + std::string(80, 'a') + "\nENDCART\n");
  EXPECT_EQ(c.lines[0], std::string(80, 'A'));
  // Only the whole mark is skipped.
  c = collect("\xEF\xBBrhf\nENDCART\n");
  EXPECT_EQ(c.lines[0], padded("\xEF\xBBRHF"));
  // A mark alone counts as a line read, so nlines is 2 where an empty file gives 1.
  EXPECT_EQ(collect(bom).nlines, 2);
  EXPECT_EQ(collect(bom + "\n").nlines, 2);
}

TEST(InputLines, InputWithoutAJobIsRefused) {
  // One newline for each line of the array, so the capacity is used up without an end marker.
  const std::string blanks(225, '\n');
  for (const std::string& text : {std::string(), std::string("ENDCART\n"), std::string("endjob\n"), std::string("\n\n\n"),
                                  std::string(" , \t\n\nENDCART\nRHF\n"), blanks, std::string("\xEF\xBB\xBF")}) {
    static char lines[kMaxInputLines][kInputLineWidth];
    FILE* f = tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    const int32_t n = collect_input_lines(f, lines, kMaxInputLines);
    std::fclose(f);
    // Trapping starts after the collection, so an end caught below comes from require_job_lines.
    ExitTrap trap;
    CapturedOutput out;
    try {
      require_job_lines(lines, n);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 1);
      const auto l = out.lines();
      ASSERT_GE(l.size(), 3u);
      EXPECT_EQ(l[0], "");
      EXPECT_EQ(l[1], "  Unable to find Z-matrix or Cartesian input");
      EXPECT_EQ(l[2], "");
    }
  }
  // Any word that is no end marker is a job for the reader to judge.
  for (const char* text : {"RHF\n", "\n\nH 0 0 0\nENDCART\n"}) {
    static char lines[kMaxInputLines][kInputLineWidth];
    FILE* f = tmpfile();
    std::fputs(text, f);
    std::rewind(f);
    const int32_t n = collect_input_lines(f, lines, kMaxInputLines);
    std::fclose(f);
    // Returning is the whole check here.
    require_job_lines(lines, n);
  }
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
  // Unlike the other refusals, this message starts on the first printed line, with no empty line
  // before it.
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
    // A word that ends the line comes back together with eol, so it is stored before the loop
    // stops.
    if (eol) break;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"C1", "0.0", "1.5", "X"}));
  EXPECT_EQ(eol, 1);
  // At the end of the line pos is back at 1, ready for the next line.
  EXPECT_EQ(pos, 1);
  pos = 1;
  fndkey_(line.data(), pos, len, w, eol);
  // fndkey_ splits at blanks only: the comma stays in the word, and pos 4 is the column just after
  // its three characters.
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
  // Without the handler from f_signal_ this would end the process. raise returns after the handler
  // has run, so the flag can be read at once.
  std::raise(SIGTERM);
  EXPECT_EQ(do_soft_kill_(), 1);
  std::raise(SIGTERM);  // still installed: the process lives on
  EXPECT_EQ(do_soft_kill_(), 1);
}

// The program name at index 0 does not count, which is why Gradfeed.exe directly followed by the
// path gives false. With two path arguments the last one decides, and the argument before it is
// then the other path.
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
  // The arguments outlive the test, so they are emptied for the tests that follow.
  ov::cmdline::set_args({});
}
