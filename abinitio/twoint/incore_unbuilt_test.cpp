// core2e_ relies on the tables of the job set-up: without them the job ends
// instead of yielding zeros.  A binary of its own, since nothing in it may
// build the tables first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/twoint/incore_test_support.h"
#include "utils/test_support.h"

using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

TEST(incoreUnbuilt, CoreEndsTheJobWithoutTheJobStartTables) {
  OVSetExitCB(AbInitioExit);
  const std::vector<ov::oracle::Atom> atoms = ov::twoint::testing::water_g1();
  ov::twoint::testing::IncoreJob job(ov::oracle::make_basis(atoms, ov::oracle::fixture("6-31gs.gbs"), false), atoms);
  struct Case {
    const char* what;
    const char* line;
  };
  // First nothing is built; then the Boys table alone, which the d shells'
  // Rys kernels do not read.
  const Case cases[] = {{"no tables", "  Boys function table used before it was built"},
                        {"Boys table only", "  Rys root and weight tables used before they were built"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "Boys table only") sfsmalli_();
    ExitTrap trap;
    CapturedOutput out;
    try {
      job.core2e();
      ADD_FAILURE() << "core2e_ returned";
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(out.text().find(c.line), std::string::npos) << out.text();
  }
  OVSetExitCB(nullptr);
}
