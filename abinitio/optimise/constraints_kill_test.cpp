// The termination request during the constrained convergence test (in the
// termination program: the request, once raised, stays raised).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "abinitio/frame/options.h"
#include "abinitio/frame/startup.h"
#include "abinitio/optimise/constraints_check.h"
#include "utils/test_support.h"

namespace {

TEST(Chkcon, TerminationRequestConvergesWithoutAStep) {
  std::vector<double> g(7, 0.05), d(7, 0.1), x(7, 1.0);
  std::vector<int32_t> frozen{1, 1};
  int32_t iopt[kNumOptionWords] = {};
  ChkconArgs a;
  a.nt = 7;
  a.energy = -1.0;
  a.previous = -0.5;
  a.print = 1;
  a.g = g.data();
  a.d = d.data();
  a.x = x.data();
  a.iopt = iopt;
  a.natoms = 2;
  a.frozen = frozen.data();
  set_soft_kill_(15);
  ov::testing::CapturedOutput out;
  chkcon_(a);
  EXPECT_EQ(a.converged, -1);
  EXPECT_EQ(x, std::vector<double>(7, 1.0));
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"", "  Termination request received"}));
}

}  // namespace
