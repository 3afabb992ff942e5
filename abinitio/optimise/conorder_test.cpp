// Reordering of the bordered Hessian's negative modes by multiplier weight.
#include "abinitio/optimise/conorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

// Six unknowns (three coordinates, three multipliers), four non-positive
// modes.  Column e carries its own number in row 1 and the multiplier
// weight w_e in row 4 (as sqrt w_e), so where each column went is visible.
struct Modes {
  std::vector<double> V = std::vector<double>(36, 0.0);
  std::vector<double> b{-4.0, -3.0, -2.0, -1.0, 1.0, 2.0};
  Modes(const std::vector<double>& weights) {
    for (int e = 1; e <= 6; ++e) {
      V[(e - 1) * 6 + 0] = e;
      V[(e - 1) * 6 + 3] = std::sqrt(e <= 4 ? weights[e - 1] : 0.0);
    }
  }
  int at(int position) const { return static_cast<int>(V[(position - 1) * 6]); }
};

TEST(Conorder, HeaviestModesMoveToTheFront) {
  struct Case {
    const char* name;
    std::vector<double> weights;  // of modes 1..4
    std::vector<int> order;       // mode in positions 1..6 afterwards
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      // Weights decreasing in the order of modes 3, 4, 1, 2.
      {"3412", {0.3, 0.1, 0.9, 0.6}, {3, 4, 1, 2, 5, 6},
       {" ** Warning:  Exchanging modes   3 and   1 **", " ** Warning:  Exchanging modes   1 and   2 **",
        " ** Warning:  Exchanging modes   4 and   1 **"}},
      // Modes 1 and 2 are already the heaviest: nothing moves.
      {"2134", {0.6, 0.9, 0.3, 0.1}, {1, 2, 3, 4, 5, 6}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modes m(c.weights);
    std::vector<int32_t> keys(4);
    std::vector<double> w(6);
    ov::testing::CapturedOutput out;
    conorder_(6, 3, 2, 4, keys.data(), w.data(), m.b.data(), m.V.data());
    for (int p = 1; p <= 6; ++p) {
      EXPECT_EQ(m.at(p), c.order[p - 1]) << "position " << p;
      // Each eigenvalue travels with its eigenvector.
      const double own[] = {-4.0, -3.0, -2.0, -1.0, 1.0, 2.0};
      EXPECT_EQ(m.b[p - 1], own[m.at(p) - 1]) << "position " << p;
    }
    std::string want;
    for (const std::string& l : c.warnings) want += l + "\n";
    EXPECT_EQ(out.text(), want);
  }
}

}  // namespace
