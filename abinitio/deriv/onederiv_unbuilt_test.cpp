// Its own program: the Rys tables and the scratch arrays of the one-electron
// gradient must not exist yet in this process.
#include <gtest/gtest.h>

#include <string>

#include "abinitio/deriv/onederiv.h"
#include "utils/alloc.h"
#include "utils/test_support.h"

namespace {

// Checks that the one-electron gradient ends the job when its tables or scratch arrays are absent
// or cannot be allocated. A callable is run with the exit trapped and the output captured, and
// comes back as an exit code and the printed text, with -1 for a callable that simply returned.
// The output arrays are filled beforehand, so a write made before the end would show.
template <class F>
std::pair<int32_t, std::string> end_of(F f) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  int32_t code = -1;
  try {
    f();
  } catch (const ov::testing::ProcessEnd& e) {
    code = e.code;
  }
  return {code, out.text()};
}

TEST(OneDerivUnbuilt, RysBeforeTheTablesEndsTheJob) {
  const double x = 1.0;
  double r[5] = {-7, -7, -7, -7, -7}, w[5] = {-7, -7, -7, -7, -7};
  const auto [code, text] = end_of([&] { rysg_(1, &x, r, w, 3); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("Rys tables of the one-electron derivatives used before they were built"), std::string::npos)
      << text;
  // Untouched entries sum to -7 + -7 = -14.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r[i] + w[i], -14.0);
}

TEST(OneDerivUnbuilt, GradientBeforeTheScratchEndsTheJob) {
  const double z = 1.0, xyz[3] = {0, 0, 0};
  double g[3] = {-5, -5, -5};
  OnedrvArgs a;
  a.natoms = 1;
  a.charges = &z;
  a.coords = xyz;
  a.gradient = g;
  const auto [code, text] = end_of([&] { onedrv_(a); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("the scratch arrays are used before they were set up"), std::string::npos) << text;
  for (double v : g) EXPECT_EQ(v, -5.0);
}

TEST(OneDerivUnbuilt, FailedScratchAllocationEndsWithCode9) {
  // Armed before the call, so the failure falls inside onedrv_0_.
  ov::alloc::fail_next_allocation();
  const auto [code, text] = end_of([] { onedrv_0_(4); });
  EXPECT_EQ(code, 9);
  EXPECT_NE(text.find("Requested by ONEDRV"), std::string::npos) << text;
}

}  // namespace
