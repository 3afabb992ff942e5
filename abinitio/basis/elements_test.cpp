/*
 * Checks the element-data routines by their results and by the way they end the job. Lookups calls
 * them directly and reads the shared arrays after a call; Stops runs each bad request through
 * run_to_end, which turns the end of the job into an exit code and captured lines to compare.
 */
#include "abinitio/basis/elements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "abinitio/basis/basis_test_support.h"

using ov::basis::testing::Ended;
using ov::basis::testing::run_to_end;

namespace {
// At namespace scope, so the lambdas in Stops can use them without a capture. A successful lookup
// overwrites them, so its values must be checked before the next one.
double e[kMaxShellPrimitives], cs[kMaxShellPrimitives], cp[kMaxShellPrimitives], cd[kMaxShellPrimitives];
}

TEST(ElementData, Lookups) {
  // 3-21G C valence: inner 3.66498, 0.770545, outer 0.195857 (3-21g.gbs).
  ASSERT_EQ(e321_(6, "2SP   ", e, cs, cp, cd), 3);
  EXPECT_NEAR(e[0], 3.66498, 1e-6);
  EXPECT_NEAR(e[2], 0.195857, 1e-7);
  EXPECT_EQ(cd[0], 0.0);
  // "3SPD" is the sp part of the 3SP shell.
  ASSERT_EQ(esto_(31, "3SPD", e, cs, cp, cd), 3);
  EXPECT_NEAR(e[0], 12.6150552, 1e-5);
  EXPECT_NE(cp[0], 0.0);
  // Six primitives fill the arrays completely, as kMaxShellPrimitives is 6.
  ASSERT_EQ(e631_(11, "2SP", e, cs, cp, cd), 6);
  EXPECT_EQ(e631_(19, "1S", e, cs, cp, cd), 0);
  // Scale factors are all in the tables already; the STO-3G* d exponents
  // and the polarisation exponents are the engine's single-precision values.
  EXPECT_EQ(fsto_(6, 2), 1.0);
  // Compared exactly: the plain double 0.09 in place of the widened float would fail.
  EXPECT_EQ(fsto_(11, 15), static_cast<double>(0.09f));
  EXPECT_EQ(fsto_(17, 15), static_cast<double>(0.39f));
  EXPECT_EQ(f631_(1, "1S'"), 1.0);
  EXPECT_EQ(f631_(6, "2SP\""), 1.0);
  EXPECT_EQ(f631_(6, "PD"), static_cast<double>(0.8f));
}

TEST(ElementData, Stops) {
  struct Case {
    std::function<void()> call;
    const char* line;
  };
  // The three esto_ cases reach the three stops of lookup: 3D is a known label that carbon has no
  // shell for, 6SP is an unknown label, and 54 is past the last element.
  const Case cases[] = {
      {[] { esto_(6, "3D", e, cs, cp, cd); }, "   ***ERROR*** Shell type 3D     not presently defined for STO-3G basis sets"},
      {[] { esto_(6, "6SP", e, cs, cp, cd); }, "   ***ERROR*** Shell type 6SP    not presently defined for STO-3G basis sets"},
      {[] { esto_(54, "1S", e, cs, cp, cd); }, "   ***ERROR*** STO-3G basis set not available for atomic number 54"},
      {[] { fsto_(55, 1); }, "   ***ERROR*** STO-3G basis set not available for atomic number 55"},
      {[] { e321_(6, "4D", e, cs, cp, cd); }, "  Shell type 4D     not presently defined for main-group 3-21G basis sets"},
      {[] { e321_(26, "1S", e, cs, cp, cd); },
       "  Main-group 3-21G library does not contain basis set for atomic number 26"},
      {[] { e321tm_(6, "1S", e, cs, cp, cd); },
       "  Transition metal 3-21G library does not contain basis set for atomic number  6"},
      {[] { e321tm_(26, "5S", e, cs, cp, cd); },
       "  Shell type 5S     not presently defined for transition metal 3-21G basis sets"},
      {[] { e631_(6, "4D", e, cs, cp, cd); }, "  Shell type 4D     not presently defined for 6-31G basis sets"},
      {[] { f631_(6, "XX"); }, "  ***ERROR*** Shell type XX     not presently defined for 6-31G basis sets"},
      {[] { f631_(19, "1S'"); }, "  ***ERROR*** 6-31G library does not contain basis set for atomic number 19"},
      {[] { f631_(1, "1S"); },
       "  ***ERROR*** Requested shell type not defined for 6-31G basis sets with atomic number 1"},
  };
  for (const Case& c : cases) {
    const Ended r = run_to_end(c.call);
    EXPECT_EQ(r.code, 1) << c.line;
    // Guards the indexing below; output after the third line is allowed. A code of -1 above would
    // mean that the call returned instead of stopping.
    ASSERT_GE(r.lines.size(), 3u) << c.line;
    EXPECT_EQ(r.lines[0], "");
    EXPECT_EQ(r.lines[1], c.line);
    EXPECT_EQ(r.lines[2], "");
  }
}
