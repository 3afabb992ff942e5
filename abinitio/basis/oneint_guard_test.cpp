// oneint_ refuses what would read or write outside its arrays, before it
// writes anything.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "abinitio/basis/oneint.h"
#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/exit.h"
#include "utils/test_support.h"
#include "utils/timing.h"

namespace {

using namespace ov::oneint::harness;

// Every argument of oneint_ for water in STO-3G, as vectors a case can spoil.
struct Call {
  // Members initialise in declaration order: the basis is built from z, and shells, first, coef
  // and pairs from the basis, so z and b must stay ahead of them.
  std::vector<int32_t> z = {8, 1, 1};
  std::vector<double> xyz = {0.0, 0.0, 0.2216648745, 0.0, 1.4309006222, -0.8866594981,
                             0.0, -1.4309006222, -0.8866594981};
  BasisArrays b = build_basis("STO-3G", z);
  // Cut to the five words per shell in use, so the span oneint_ gets has exactly the needed
  // length.
  std::vector<int32_t> shells{b.shell_info.begin(), b.shell_info.begin() + 5 * b.nshell};
  std::vector<int32_t> first = first_functions(b.nshell, b.shell_info.data());
  std::vector<double> coef = working_coefficients(b.nprim, b.CXX.data());
  std::vector<int32_t> pairs = pair_index_table(b.nbf);
  int32_t symflag = 0, nops = 1;
  // Every image is shell 1, a valid number, so a case that turns symmetry on meets only the entry
  // it spoiled.
  std::vector<int32_t> images = std::vector<int32_t>(48 * b.nshell, 1);
  // 28 = 7 * 8 / 2 packed elements for 7 functions; the 7.0 is a marker that expect_untouched
  // looks for.
  std::vector<double> S = std::vector<double>(28, 7.0), H = S;
  // Entry k is scratch array 17 + k in the numbering of the refusals.
  std::vector<std::vector<double>> per_atom = std::vector<std::vector<double>>(9, std::vector<double>(3));
  std::vector<double> fboys = std::vector<double>(15);
  std::vector<int32_t> iw = std::vector<int32_t>(6);

  // The spans are made at call time, so an array shortened or altered by a case reaches oneint_
  // with its current size and contents.
  void operator()() {
    auto pa = [&](int k) { return std::span<double>(per_atom[k]); };
    oneint_(0, 3, z, xyz, b.nshell, shells, first, std::span<const double>(b.EXX.data(), b.nprim), coef, b.nbf,
            pairs, {symflag, nops, images}, S, H,
            {pa(0), pa(1), pa(2), pa(3), pa(4), pa(5), pa(6), pa(7), pa(8), fboys, iw});
  }
};

struct Ended {
  // Stays -1 when the call returns normally instead of ending the job.
  int32_t code = -1;
  std::string text;
};
Ended run_to_end(Call& call) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  ov::timing::set_clock([] { return 0.0; });
  Ended e;
  try {
    call();
  } catch (const ov::testing::ProcessEnd& end) {
    e.code = end.code;
  }
  // Placed after the catch so that the fixed clock is removed whether the call returned or ended
  // the job.
  ov::timing::set_clock(nullptr);
  e.text = out.text();
  return e;
}

// Exact comparison is right here: even clearing S or H to zero before a refusal would count as a
// write.
void expect_untouched(const Call& c) {
  for (double v : c.S) EXPECT_EQ(v, 7.0);
  for (double v : c.H) EXPECT_EQ(v, 7.0);
}

// The baseline for the refusals below: the unspoiled arguments pass every check, so each later
// refusal comes from the one thing its case changed.
TEST(OneIntGuards, TheIntactCallRuns) {
  Call c;
  ASSERT_EQ(c.b.nbf, 7);
  ASSERT_EQ(c.b.nshell, 4);  // O s, O sp, H s, H s
  ASSERT_EQ(c.b.nprim, 12);
  EXPECT_EQ(run_to_end(c).code, -1);
  // The first function's overlap with itself is 1 when normalised, which also shows that the 7.0
  // marker was overwritten.
  EXPECT_NEAR(c.S[0], 1.0, 1e-6);
}

TEST(OneIntGuards, ShellOfTypeThreeEndsWithCodeThree) {
  Call c;
  c.shells[5 * 2] = 3;  // the O p shell
  const Ended e = run_to_end(c);
  EXPECT_EQ(e.code, 3);
  EXPECT_NE(e.text.find("shell 3 has type 3"), std::string::npos) << e.text;
  EXPECT_NE(e.text.find("This shell type is not supported by the selected basis set"), std::string::npos);
  expect_untouched(c);
}

TEST(OneIntGuards, MoreThanFortyEightOperations) {
  Call c;
  c.symflag = 1;
  // The image table has 48 entries per shell, so operation 49 of shell 1 would land on index 48,
  // the first entry of shell 2.
  c.nops = 49;
  const Ended e = run_to_end(c);
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.text.find("49 symmetry operations; 1 to 48 are supported"), std::string::npos) << e.text;
  expect_untouched(c);
}

TEST(OneIntGuards, ScratchArrayOneShort) {
  struct Case { int array; const char* text; };  // 17 ... 27
  const Case cases[] = {{17, "scratch array 17 holds 2 entries, 3 needed"},
                        {23, "scratch array 23 holds 2 entries, 3 needed"},
                        {25, "scratch array 25 holds 2 entries, 3 needed"},
                        {26, "scratch array 26 holds 14 entries, 15 needed"},
                        {27, "scratch array 27 holds 5 entries, 6 needed"}};
  for (const Case& k : cases) {
    Call c;
    // Arrays 17 to 25 map to per_atom[0] to per_atom[8]; dropping one of three entries gives the
    // "2 entries, 3 needed" of the message.
    if (k.array <= 25) c.per_atom[k.array - 17].pop_back();
    if (k.array == 26) c.fboys.pop_back();
    if (k.array == 27) c.iw.pop_back();
    const Ended e = run_to_end(c);
    EXPECT_EQ(e.code, 1) << k.array;
    EXPECT_NE(e.text.find(k.text), std::string::npos) << e.text;
    expect_untouched(c);
  }
}

TEST(OneIntGuards, NotANumberCoordinate) {
  Call c;
  // Index 4 = 3 * (2 - 1) + 1 is the y coordinate of atom 2, the atom the message must name.
  c.xyz[4] = std::numeric_limits<double>::quiet_NaN();
  const Ended e = run_to_end(c);
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.text.find("the coordinates of atom 2 are not finite numbers"), std::string::npos) << e.text;
  expect_untouched(c);
}

TEST(OneIntGuards, TablesThatPointOutside) {
  // Most cases go just past a limit: atom 4 of 3, function 8 of 7, packed position 29 of 28. Shell
  // 4 holds the last three of the 12 primitives, so a count of 4 reaches 13. The image case needs
  // nops = 2, because images[1] belongs to operation 2 of shell 1.
  struct Case { const char* what; void (*spoil)(Call&); const char* text; };
  const Case cases[] = {
      {"atom", [](Call& c) { c.shells[5 * 3 + 3] = 4; }, "shell 4 sits on atom 4 of 3"},
      {"primitives", [](Call& c) { c.shells[5 * 3 + 1] = 4; }, "the primitives of shell 4 lie outside"},
      {"functions", [](Call& c) { c.first[3] = 8; }, "the functions of shell 4 lie outside the 7 basis functions"},
      {"pair index", [](Call& c) { c.pairs[3] = 29; }, "the pair-index table holds 29"},
      {"exponent", [](Call& c) { c.b.EXX[0] = -1.0; }, "exponent 1 of shell 1 is not a positive number"},
      {"image", [](Call& c) { c.symflag = 1; c.nops = 2; c.images[1] = 6; }, "the shell-image table holds shell 6"},
  };
  for (const Case& k : cases) {
    // A fresh Call for each case keeps one spoiled entry from causing the next refusal.
    Call c;
    k.spoil(c);
    const Ended e = run_to_end(c);
    EXPECT_EQ(e.code, 1) << k.what;
    EXPECT_NE(e.text.find(k.text), std::string::npos) << k.what << ": " << e.text;
    expect_untouched(c);
  }
}

}  // namespace
