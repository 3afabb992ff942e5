/*
 * Checks the printed reason, the time lines and the exit status for table codes, explicit texts
 * and the call-back. Most tests go through run_to_end, where the end of the process arrives as a
 * ProcessEnd exception, so many ends can run in one process. The reason buffer therefore carries
 * over from one run to the next. The death tests end a real child process instead.
 */
#include "abinitio/frame/exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "utils/test_support.h"
#include "utils/timing.h"

using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

namespace {
double zero_clock() { return 0.0; }

struct Ended {
  int32_t code;
  uint32_t status;
  std::vector<std::string> lines;
};

// Runs f with a clock fixed at zero, so the time lines are the same on every run. If f returns
// normally, code stays -1 and status 0, which the callers' comparisons then reject.
template <class F>
Ended run_to_end(F f) {
  ExitTrap trap;
  CapturedOutput out;
  ov::timing::set_clock(zero_clock);
  Ended r{-1, 0, {}};
  try {
    f();
  } catch (const ProcessEnd& e) {
    r.code = e.code;
    r.status = e.status;
  }
  ov::timing::set_clock(nullptr);
  r.lines = out.lines();
  return r;
}
}  // namespace

TEST(ExitRoutine, ReasonLineTimesAndStatus) {
  struct Case { int32_t code; const char* reason; uint32_t status; };
  // The status is the code OR-ed with 0xA3000000: 107 is 0x6B and gives 0xA300006B. For -5,
  // 0xFFFFFFFB already has the tag bits set and stays as it is. 108 is one past the last table
  // row.
  const Case cases[] = {
      {0, "Successful completion", 0xA3000000u},
      {1, "No error text returned (see output file for details)", 0xA3000001u},
      {9, "Insufficient memory available", 0xA3000009u},
      {14, "User Termination", 0xA300000Eu},
      {86, "Number of shells exceeds maximium allowed", 0xA3000056u},
      {107, "No Beta MOs found in archive", 0xA300006Bu},
      {108, "Error Occurred, see output for details", 0xA300006Cu},
      {-5, "Error Occurred, see output for details", 0xFFFFFFFBu},
  };
  for (const Case& c : cases) {
    const Ended e = run_to_end([&] { ovexit_(c.code); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.status, c.status) << c.code;
    ASSERT_EQ(e.lines.size(), 4u);
    EXPECT_EQ(e.lines[0], std::string("  Reason for exit: ") + c.reason);
    EXPECT_EQ(e.lines[1], "  Fast HF Program CPU Time :   0:00:00.0");
    EXPECT_EQ(e.lines[2], "  Fast HF Program Wall Time:   0:00:00.0");
    EXPECT_EQ(e.lines[3], "");
  }
}

TEST(ExitRoutine, ExplicitTexts) {
  Ended e = run_to_end([] { ovexits_(3, "Hello World", 5); });
  EXPECT_EQ(e.lines[0], "  Reason for exit: Hello");
  // Depends on the call before it: length 0 copies nothing, so "Hello" is still in the buffer.
  e = run_to_end([] { ovexits_(3, "", 0); });
  EXPECT_EQ(e.lines[0], "  Reason for exit: Hello");
  e = run_to_end([] { ovexits_(4, "Whole text", -1); });
  EXPECT_EQ(e.lines[0], "  Reason for exit: Whole text");
  // 28 is the full length of this text, so nothing is cut off.
  e = run_to_end([] { ovexitsf_(99, "HF unable to open input file", 28); });
  EXPECT_EQ(e.lines[0], "  Reason for exit: HF unable to open input file");
  EXPECT_EQ(e.status, 0xA3000063u);
  const std::string longer(400, 'r');
  e = run_to_end([&] { ovexits_(5, longer.c_str(), -1); });
  // The 400 characters are cut to the buffer's 255.
  EXPECT_EQ(e.lines[0], "  Reason for exit: " + std::string(255, 'r'));
}

TEST(ExitRoutine, CallbackEndsTheEngine) {
  const Ended e = run_to_end([] { AbInitioExit(22); });
  EXPECT_EQ(e.code, 22);
  EXPECT_EQ(e.lines[0], "  Reason for exit: SCF failed to converge");
}

TEST(ExitTable, RowsInCodeOrderAndEnded) {
  int n = 0;
  while (ErrStringArray[n].code >= 0) {
    EXPECT_EQ(ErrStringArray[n].code, n);
    EXPECT_NE(std::string(ErrStringArray[n].text), "");
    ++n;
  }
  // The loop stops on the end row, so n is both the number of rows and the index of that row.
  EXPECT_EQ(n, 108);
  EXPECT_EQ(ErrStringArray[n].code, -1);
  EXPECT_STREQ(exit_reason_text(2), "Geometry Optimization Ran Out Of Cycles");
}

TEST(JobStatus, MapsToExitCode) {
  struct Case { int32_t status; bool kill; int32_t code; };
  const Case cases[] = {{0, false, 0},  {99, false, 0},  {-99, false, 2}, {-29, false, 29},
                        {-22, false, 22}, {5, false, 5}, {0, true, 14},   {99, true, 14},
                        {-29, true, 14}};
  for (const Case& c : cases)
    EXPECT_EQ(job_status_exit_code(c.status, c.kill), c.code) << c.status << " " << c.kill;
}

TEST(ExitRoutineDeathTest, NothingCopiedYetGivesNoMessageReturned) {
  // A fresh process (threadsafe style re-runs the binary), so no earlier test
  // has filled the reason buffer.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child sends its output to stderr because EXPECT_EXIT matches its pattern against that
  // stream only.
  EXPECT_EXIT(
      {
        OVSetOutputCB([](const char* t) { std::fputs(t, stderr); });
        ovexits_(3, nullptr, 0);
      },
      ::testing::ExitedWithCode(3), "  Reason for exit: No Message Returned\n");
}

TEST(ExitRoutineDeathTest, RealEndExitsWithTheLowBits) {
  // 300 does not fit in eight bits; the expected exit code is 255, not its low byte 44, while 9
  // comes through unchanged.
  EXPECT_EXIT(ovexit_(300), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(ovexit_(9), ::testing::ExitedWithCode(9), "");
}
