#include "outside/backends/standin.h"

#include <gtest/gtest.h>

using ov::outside::parse_standin_line;

TEST(Standin, KeywordWordsBecomeItsPlan) {
  auto p = parse_standin_line("standin exit=A3000009 SLEEP=2 SPIN=300");
  EXPECT_TRUE(p.standin);
  EXPECT_EQ(p.exit, 0xA3000009u);
  EXPECT_EQ(p.sleep_s, 2);
  EXPECT_EQ(p.spin_ms, 300);
  EXPECT_FALSE(p.signal);
  EXPECT_FALSE(p.raw);
  p = parse_standin_line("STANDIN SIGNAL=9 RAW=0\r");
  EXPECT_EQ(p.signal, 9);
  EXPECT_EQ(p.raw, 0);
  // Words that are not whole numbers are not read; without STANDIN it refuses.
  p = parse_standin_line("OPT EXIT=zz SLEEP=-1 SPIN=3x");
  EXPECT_FALSE(p.standin);
  EXPECT_EQ(p.exit, 0u);
  EXPECT_EQ(p.sleep_s, 0);
  EXPECT_EQ(p.spin_ms, 0);
}
