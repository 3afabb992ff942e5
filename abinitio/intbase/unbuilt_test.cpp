// Tables read before they are built end the job.  A binary of its own, since
// no test in it may build the tables first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "utils/test_support.h"

using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

// Each reader has to stop with its own message before it stores a result. The cases share out,
// filled with -1.0 beforehand, so a single stray write fails the comparison at the end of its
// case.
TEST(UnbuiltTables, EveryReaderEndsTheJob) {
  std::vector<double> out(20, -1.0);
  const double T[2] = {1.0, 50.0};
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* line;
  };
  const Case cases[] = {
      {"sfsmall_", [&] { sfsmall_(1.0, out.data(), 3); }, "  Boys function table used before it was built"},
      {"ryscal_", [&] { ryscal_(50.0, out.data(), 2); }, "  Rys root and weight tables used before they were built"},
      {"rys_", [&] { rys_(2, T, out.data(), 3); }, "  Rys root and weight tables used before they were built"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExitTrap trap;
    CapturedOutput text;
    // The end of the job arrives as a ProcessEnd exception, so the loop can go on to check the
    // text and then the next reader.
    try {
      c.call();
      // FAIL returns from the test body, so the remaining cases do not run.
      FAIL() << "returned";
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.status, 0xA3000001u);
    }
    EXPECT_NE(text.text().find(c.line), std::string::npos) << text.text();
    EXPECT_NE(text.text().find("  Reason for exit: "), std::string::npos);
    EXPECT_EQ(out, std::vector<double>(20, -1.0));
  }
}
