/*
 * Checks the labelled allocator: its byte counters, its failure paths, the scratch space check,
 * the clearing of bytes and the register of job-long blocks. The counters are global, so a test
 * that reads them resets them first. Where the program would end, ExitTrap turns the end into a
 * ProcessEnd exception whose code the test can read, and CapturedOutput collects the message
 * lines.
 */
#include "utils/alloc.h"

#include <gtest/gtest.h>

#include "utils/test_support.h"

using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

// 10 and 20 words make 240 bytes. Giving back the first leaves 160 current, while peak and total
// stay at 240. Selector 7 is none of the three counters and gives 0.
TEST(Memgrab, CountersFollowGrabsAndJunks) {
  ov::alloc::reset_counters();
  double* a = memgrab_(10, "TEST A  ", 1);
  double* b = memgrab_(20, "TEST B  ", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  memjunk_(a, 10);
  EXPECT_EQ(ovmemq_(3), 240);
  EXPECT_EQ(ovmemq_(1), 160);
  EXPECT_EQ(ovmemq_(2), 240);
  EXPECT_EQ(ovmemq_(7), 0);
  memjunk_(b, 20);
  EXPECT_EQ(ovmemq_(1), 0);
  EXPECT_EQ(ovmemq_(2), 240);
}

TEST(Memgrab, ZeroWordsIsNoBlock) {
  ov::alloc::reset_counters();
  EXPECT_EQ(memgrab_(0, "NONE    ", 1), nullptr);
  EXPECT_EQ(ovmemq_(1), 0);
  EXPECT_EQ(ovmemq_(3), 0);
}

TEST(Memgrab, CountsAre64Bit) {
  // 2^28 words are 2 GiB of bytes, past a 32-bit counter.
  ov::alloc::reset_counters();
  const int64_t n = int64_t{1} << 28;
  double* p = memgrab_(n, "BIG     ", 0);
  if (!p) GTEST_SKIP() << "no 2 GiB here";
  EXPECT_EQ(ovmemq_(1), 8 * n);
  memjunk_(p, n);
}

TEST(Memgrab, FailureWithAbortEndsWithCode9) {
  ExitTrap trap;
  CapturedOutput out;
  // The hook makes the request fail before malloc is called, so the outcome does not depend on the
  // memory of the machine.
  ov::alloc::fail_next_allocation();
  try {
    memgrab_(200000000, "OV1 IANZ", 1);
    FAIL() << "returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 9);
  }
  const auto l = out.lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "");
  // The count is printed in a field of 10, so its nine digits get one extra blank in front.
  EXPECT_EQ(l[1], "  Allocation of  200000000 words of memory failed");
  EXPECT_EQ(l[2], "     Requested by OV1 IANZ");
}

TEST(Memgrab, FailureWithoutAbortReturnsNoBlock) {
  ov::alloc::reset_counters();
  ov::alloc::fail_next_allocation();
  EXPECT_EQ(memgrab_(5, "SOFT    ", 0), nullptr);
  // The counters move only after a successful request, so a failed one leaves the total at 0.
  EXPECT_EQ(ovmemq_(3), 0);
  double* p = memgrab_(5, "SOFT    ", 0);  // the hook fails one request only
  EXPECT_NE(p, nullptr);
  memjunk_(p, 5);
}

TEST(Memgrab, ExitCallbackIsUsedFirst) {
  ExitTrap trap;
  CapturedOutput out;
  // Static, because a lambda without captures, as a plain function pointer needs, can still reach
  // it.
  static int seen = 0;
  OVExitFn saved = OVGetExitCB();
  OVSetExitCB([](int code) { seen = code; });  // returns: the process end follows
  ov::alloc::fail_next_allocation();
  try {
    memgrab_(3, "CB      ", 1);
    FAIL() << "returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 9);
  }
  // The call-back is global and must be put back for the tests that follow.
  OVSetExitCB(saved);
  EXPECT_EQ(seen, 9);
}

TEST(Memchk, EnoughReturnsShortEndsWithTheHint) {
  ExitTrap trap;
  CapturedOutput out;
  // A need equal to the limit is enough; one word more, as below, ends the program.
  memchk_(100, 100);
  EXPECT_EQ(out.text(), "");
  try {
    memchk_(101, 100);
    FAIL() << "returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 9);
  }
  const auto l = out.lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[1], "  ***ERROR*** Insufficient scratch space to satisfy extension");
  EXPECT_EQ(l[2], "      to        101 words. Current limit is        100 words.");
  EXPECT_EQ(l[3], "            See EXTRAMEM keyword for more help");
  EXPECT_EQ(l[4], "");
}

TEST(Bzero, ClearsTheBytesGiven) {
  double v[4] = {1, 2, 3, 4};
  // The size is in bytes: 16 clears two doubles and leaves the third alone.
  do_bzero_(16, v);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], 3.0);
  dobzero_(32, v);
  EXPECT_EQ(v[3], 0.0);
}

TEST(Memgrab, JobLongBlocksAreListedByLabelAndReleasedAtTheEnd) {
  ov::alloc::reset_counters();
  double* a = memgrab_(10, "OV2 TEST", 1);
  double* b = memgrab_(6, "OV2 TEST", 1);
  double* c = memgrab_(4, "OV1 X", 1);
  double* labels = memgrab_(2, "OV LABELS", 1);
  // "OV LABS" is close to the label that is held but not equal to it, so this block must not be
  // listed.
  double* other = memgrab_(2, "OV LABS", 1);
  auto held = ov::alloc::held_words();
  EXPECT_EQ(held["OV2 TEST"], 16);
  EXPECT_EQ(held["OV1 X   "], 4);  // labels blank-padded to 8
  EXPECT_EQ(held["OV LABEL"], 2);  // the atom labels, cut to 8 like every label
  EXPECT_EQ(held.count("OV LABS "), 0u);
  memjunk_(other, 2);
  memjunk_(b, 6);
  EXPECT_EQ(ov::alloc::held_words()["OV2 TEST"], 10);
  // 10 words of a, 4 of c and 2 of labels are still out.
  EXPECT_EQ(ovmemq_(1), 8 * 16);
  // The process end gives back what is still held; a later memjunk_ of such a
  // block frees nothing twice.
  ov::alloc::release_held_blocks();
  EXPECT_EQ(ovmemq_(1), 0);
  EXPECT_TRUE(ov::alloc::held_words().empty());
  // The release has counted these blocks off already, so current must stay 0 and not go negative.
  memjunk_(a, 10);
  memjunk_(c, 4);
  memjunk_(labels, 2);
  EXPECT_EQ(ovmemq_(1), 0);
  double* d = memgrab_(3, "OV2 AFTR", 1);  // blocks after the release are held as before
  double* e = memgrab_(2, "SCRATCH ", 1);  // not job-long: its caller's to give back
  auto after = ov::alloc::held_words();
  EXPECT_EQ(after["OV2 AFTR"], 3);
  EXPECT_EQ(after.count("SCRATCH "), 0u);
  memjunk_(d, 3);
  memjunk_(e, 2);
  EXPECT_TRUE(ov::alloc::held_words().empty());
  EXPECT_EQ(ovmemq_(1), 0);
}
