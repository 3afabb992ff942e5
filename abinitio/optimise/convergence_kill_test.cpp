// The termination request during the convergence test (its own program: the
// request, once raised, stays raised for the process).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "abinitio/frame/startup.h"
#include "abinitio/optimise/convergence.h"
#include "utils/test_support.h"

namespace {

// Raises the termination request before a cycle that meets no criterion, then checks that chkcvng_
// reports convergence, keeps the coordinates and prints the message followed by the closing box.
TEST(Chkcvng, TerminationRequestConvergesWithoutMoving) {
  reset_chkcvng_();
  std::vector<int32_t> Z{8, 1}, frozen{1, 1};
  // Gradient 0.05 and summed steps of 0.2 bohr per axis (measure 0.12) exceed the default
  // tolerances, so only the request can cause convergence.
  std::vector<double> xyz{0, 0, 0, 0, 0, 1.8}, g(6, 0.05), step(6, 0.1), xnew(6, 0.0);
  int32_t iopt[kNumOptionWords] = {};
  ChkcvngArgs a;
  a.natoms = 2;
  a.Z = Z.data();
  a.n = 6;
  a.dE = 0.1;
  // The closing box needs a print level above 1.
  a.print = 2;
  a.xyz = xyz.data();
  a.g = g.data();
  a.step = step.data();
  a.xnew = xnew.data();
  a.iopt = iopt;
  a.frozen = frozen.data();
  set_soft_kill_(15);
  ov::testing::CapturedOutput out;
  chkcvng_(a);
  EXPECT_EQ(a.converged, -1);
  EXPECT_EQ(xyz, (std::vector<double>{0, 0, 0, 0, 0, 1.8}));
  const auto lines = out.lines();
  const auto at = std::find(lines.begin(), lines.end(), "  Termination request received");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at - 1), "");
  EXPECT_NE(std::find(at, lines.end(), " **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **"), lines.end());
}

}  // namespace
