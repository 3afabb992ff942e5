// The termination request during the constrained convergence test (in the
// termination program: the request, once raised, stays raised).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abinitio/frame/startup.h"
#include "abinitio/optimise/constraints_check.h"
#include "abinitio/optimise/testing/constraint_cycle.h"
#include "utils/test_support.h"

namespace {

TEST(Chkcon, TerminationRequestConvergesWithoutAStep) {
  ov::opt::testing::Cycle f;
  ChkconArgs a = f.args();
  a.print = 1;
  set_soft_kill_(15);
  ov::testing::CapturedOutput out;
  chkcon_(a);
  EXPECT_EQ(a.converged, -1);
  EXPECT_EQ(f.x, ov::opt::testing::Cycle().x);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"", "  Termination request received"}));
}

}  // namespace
