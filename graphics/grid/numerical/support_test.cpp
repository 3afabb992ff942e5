/*
 * Checks byte reversal directly and the reporting routines through run_captured, whose result
 * tells whether the call ended the run, with which code and status, and what went to each stream.
 * Fatal paths can thus be examined while the test carries on.
 */
#include "graphics/grid/numerical/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "graphics/grid/numerical/test_support.h"

namespace ov::graphics::grid {
namespace {

using testing::run_captured;

TEST(NumericalSupport, SwapTurnsBigEndianIntoHostOrder) {
  // Most significant byte first, 0x012C is 300. This expectation needs a little-endian host, while
  // reversing 0x01020304 gives 0x04030201 on either kind.
  const unsigned char bytes[4] = {0x00, 0x00, 0x01, 0x2C};
  int32_t v[2];
  std::memcpy(&v[0], bytes, 4);
  v[1] = 0x01020304;
  swap_int32(v, 2);
  EXPECT_EQ(v[0], 300);
  EXPECT_EQ(v[1], 0x04030201);
  swap_int32(v, 0);
  swap_int32(v, -3);
  EXPECT_EQ(v[0], 300);

  // 1.5 is 3F F8 00 00 00 00 00 00 most significant byte first.
  const unsigned char real_bytes[8] = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0};
  double d;
  std::memcpy(&d, real_bytes, 8);
  swap_real64(&d, 1);
  EXPECT_EQ(d, 1.5);
  swap_real64(&d, 0);
  EXPECT_EQ(d, 1.5);
}

TEST(NumericalSupport, FatalWritesBothStreamsAndEndsWithCodeTwo) {
  ::ov::graphics::testing::reset_graphics_state();
  const testing::CaughtRun run = run_captured([] { dft_fatal("check basis sets"); });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.status, 0xA5000002u);
  const std::string line = "\n Error: check basis sets ... exit to system ...\n";
  // Searching backwards from position 0 makes this a prefix test: standard output goes on with the
  // exit report, while standard error must hold the line and nothing else.
  EXPECT_EQ(run.out.rfind(line, 0), 0u) << run.out;
  EXPECT_NE(run.out.find("  Reason for exit: No Message Returned\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, line);
}

TEST(NumericalSupport, WarningWritesBothStreamsAndGoesOn) {
  const testing::CaughtRun run = run_captured([] { dft_warning("odd record"); });
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(run.out, "\n Warning: odd record!\n");
  EXPECT_EQ(run.err, "\n Warning: odd record!\n");
}

TEST(NumericalSupport, OpenAndReadEndTheRunWhenTheyFail) {
  testing::CaughtRun run = run_captured([] { open_or_fail("/nonexistent/DFT99.ovp", "rb", "read"); });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find(" Error: cannot open /nonexistent/DFT99.ovp to read ... exit"), std::string::npos);

  const std::string path = ::testing::TempDir() + "/three_bytes";
  FILE* w = std::fopen(path.c_str(), "wb");
  std::fwrite("abc", 1, 3, w);
  std::fclose(w);
  FILE* f = open_or_fail(path.c_str(), "rb", "read");
  char buffer[4] = {};
  // The file has three bytes, so this read takes two and the next finds only one of the two it
  // asks for.
  EXPECT_EQ(read_or_fail(buffer, 1, 2, f, "first read"), 2u);
  run = run_captured([&] { read_or_fail(buffer, 1, 2, f, "second read"); });
  ASSERT_TRUE(run.ended);
  EXPECT_NE(run.out.find(" Error: second read ... exit"), std::string::npos);
  close_if_open(f);
  close_if_open(nullptr);
}

TEST(NumericalSupport, AllocationFailureNamesTheSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer aborts on an impossible allocation";
#else
  // The value is positive, so it passes the sign check and malloc itself has to refuse it.
  const int64_t huge = std::numeric_limits<int64_t>::max() / 2;
  testing::CaughtRun run = run_captured([&] { malloc1(huge); });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0xA5000002u);
  EXPECT_EQ(run.out.rfind("NULL value is returned by malloc(" + std::to_string(huge) +
                              ")\n Error: in malloc1 ... exit to system ...\n",
                          0),
            0u)
      << run.out;
  // Four times 2^62 - 1 is 2^64 - 4, which still fits a 64-bit size_t, so the refusal is due to
  // the size and not to an overflowing product.
  run = run_captured([&] { calloc1(huge, 4); });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.out.rfind("NULL value is returned by calloc(" + std::to_string(huge) +
                              ",4)\n Error: in calloc1 ... exit to system ...\n",
                          0),
            0u)
      << run.out;
  // 16 items of 2 bytes make the 32 bytes checked below.
  auto* zeros = static_cast<unsigned char*>(calloc1(16, 2));
  for (int k = 0; k < 32; ++k) EXPECT_EQ(zeros[k], 0);
  std::free(zeros);
#endif
}

}  // namespace
}  // namespace ov::graphics::grid
