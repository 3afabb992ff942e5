/*
 * Checks how the search ends: the choice of the reason text, the reason table, the printed lines
 * and the process status. The exit routine is tested twice, once under a trap that turns the
 * process end into an exception and once in a child process that really ends.
 */
#include "conformers/torsifind/exit.h"

#include <gtest/gtest.h>

#include "conformers/torsifind/services.h"
#include "conformers/torsifind/test_helpers.h"
#include "utils/test_support.h"

namespace ov::torsifind {
namespace {

// 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds, printed as 001:02:05.5.
double fakeClock() { return 3725.5; }

TEST(ConformerExit, ReasonRule) {
  EXPECT_EQ(exitReason(0, nullptr, 0), "Successful completion");
  EXPECT_EQ(exitReason(4, nullptr, 0), "Invalid option, see output file. <4>");
  EXPECT_EQ(exitReason(7, nullptr, 0), "No Message Returned <7>");
  EXPECT_EQ(exitReason(-1, nullptr, 0), "No Message Returned <-1>");  // the end row is no reason
  EXPECT_EQ(exitReason(12, nullptr, 0), "Out of Memory. <12>");
  EXPECT_EQ(exitReason(1, "No flexible bonds in molecule.", -1), "No flexible bonds in molecule.");
  EXPECT_EQ(exitReason(1, "No flexible bonds", 2), "No");
  EXPECT_EQ(exitReason(0, "Done", 0), "Done");
}

// Counts up to the end row as a caller would, so a row added to or taken from the table shows up
// here.
TEST(ConformerExit, ReasonTableEndsWithMinusOne) {
  int rows = 0;
  const ExitReason* r = exitReasonTable();
  while (r[rows].code != -1) ++rows;
  EXPECT_EQ(rows, 8);
  EXPECT_STREQ(r[rows].text, "");
  EXPECT_STREQ(r[5].text, "Bad paramater file, check installation.");
}

TEST(ConformerExit, PrintsReasonAndTimesThenEnds) {
  ov::testing::ExitTrap trap;
  testing::Capture out;
  setClockHook(fakeClock);
  // The trap throws ProcessEnd where the process would end, so the code and the tagged status can
  // both be read and the clock hook can be restored afterwards.
  try {
    conformerExit(1, "No flexible bonds in molecule.", -1);
    FAIL() << "conformerExit returned";
  } catch (const ov::testing::ProcessEnd& end) {
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.status, 0xA7000001u);
  }
  setClockHook(nullptr);
  EXPECT_EQ(out.text(),
            "\n  Reason for exit: No flexible bonds in molecule.\n"
            "  Conformer Program CPU Time : 001:02:05.5\n"
            "  Conformer Program Wall Time: 001:02:05.5\n");
}

// The parent sees the low eight bits of an exit status, so the tagged 0xA700000C arrives as 12.
TEST(ConformerExit, ProgramEndsWithTheFullStatus) {
  // A real process end, through the status record.
  EXPECT_EXIT(
      {
        unsetenv("ORVANE_STATUS_FILE");
        conformerExit(12, "Unable to create scratch memory for list", -1);
      },
      ::testing::ExitedWithCode(12), "");
}

TEST(ConformerExit, Banner) {
  EXPECT_EQ(bannerLine("MONTECARLO"),
            "Orvane 'Zenith CONFORMER (MONTECARLO) PROGRAM: (PC/x86)  PC/x86       116");
  testing::Capture out;
  printBanner("SYSTEMATIC");
  EXPECT_EQ(out.text(), bannerLine("SYSTEMATIC") + "\n\n Job run on machine: " + machineName() + "\n\n");
}

}  // namespace
}  // namespace ov::torsifind
