// Its own program: the tables must never have been built in this process.
#include <gtest/gtest.h>

#include "abinitio/basis/tables.h"
#include "utils/test_support.h"

TEST(OneIntBoysTables, UseBeforeBuildingEndsTheJob) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  const double t = 1.0;
  double f[5] = {-7, -7, -7, -7, -7};
  int32_t iw[2];
  int32_t code = -1;
  try {
    ryspol_(&t, f, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, iw);
  } catch (const ov::testing::ProcessEnd& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.text().find("Boys-function tables used before they were built"), std::string::npos);
  EXPECT_EQ(f[0], -7.0);
}
