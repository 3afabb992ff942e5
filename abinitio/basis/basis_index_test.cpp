#include "abinitio/basis/basis_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "abinitio/basis/basis_test_support.h"

using ov::basis::testing::Ended;
using ov::basis::testing::run_to_end;

namespace {

// Shell records: type, primitives, first primitive, atom, pure flag.
std::vector<int32_t> shells(std::initializer_list<std::array<int32_t, 2>> type_pure,
                            std::initializer_list<int32_t> atoms = {}) {
  std::vector<int32_t> info;
  auto atom = atoms.begin();
  int32_t prim = 1;
  for (const auto& tp : type_pure) {
    const int32_t a = atom != atoms.end() ? *atom++ : 1;
    info.insert(info.end(), {tp[0], 3, prim, a, tp[1]});
    prim += 3;
  }
  return info;
}

}  // namespace

TEST(basis_index, PairIndexTables) {
  struct Case {
    int32_t n;
    std::vector<int32_t> ia, rows, cols;
  };
  const Case cases[] = {
      {1, {1}, {1}, {1}},
      {3, {1, 2, 4, 2, 3, 5, 4, 5, 6}, {1, 2, 2, 3, 3, 3}, {1, 1, 2, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    const int32_t npair = c.n * (c.n + 1) / 2;
    std::vector<int32_t> ia(c.n * c.n, -7), lists(2 * npair, -7), g(c.n * c.n, -7);
    get1a_(c.n, npair, ia.data(), lists.data());
    getg1a_(c.n, g.data());
    EXPECT_EQ(ia, c.ia) << c.n;
    EXPECT_EQ(g, c.ia) << c.n;
    EXPECT_EQ(std::vector<int32_t>(lists.begin(), lists.begin() + npair), c.rows) << c.n;
    EXPECT_EQ(std::vector<int32_t>(lists.begin() + npair, lists.end()), c.cols) << c.n;
  }
}

TEST(basis_index, FunctionCountsAndFirstFunctions) {
  // s, sp, d, pure d, pure sp.
  const auto info = shells({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}});
  int32_t maxtype = -1, ncart = -1;
  std::vector<int32_t> first(5), count(5), firstcart(5);
  setdim_(5, info.data(), maxtype, first.data(), count.data());
  EXPECT_EQ(count, (std::vector<int32_t>{1, 4, 6, 5, 3}));
  EXPECT_EQ(first, (std::vector<int32_t>{1, 2, 6, 12, 17}));
  EXPECT_EQ(maxtype, 2);
  gadd_(5, info.data(), ncart, firstcart.data());
  EXPECT_EQ(ncart, 21);
  EXPECT_EQ(firstcart, (std::vector<int32_t>{1, 2, 6, 12, 18}));
}

TEST(basis_index, TypeThreeCountedBySetdimRefusedByGadd) {
  const auto info = shells({{3, 0}, {3, 1}, {0, 1}});
  int32_t maxtype = -1, ncart = 0;
  std::vector<int32_t> first(3), count(3);
  setdim_(3, info.data(), maxtype, first.data(), count.data());
  EXPECT_EQ(count, (std::vector<int32_t>{10, 7, 1}));  // the pure mark leaves an s shell alone
  EXPECT_EQ(maxtype, 3);
  const Ended refused = run_to_end([&] { gadd_(3, info.data(), ncart, first.data()); });
  EXPECT_EQ(refused.code, 3);
  bool said = false;
  for (const auto& line : refused.lines)
    said = said || line.find("This shell type is not supported by the selected basis set") != std::string::npos;
  EXPECT_TRUE(said);
  const auto bad = shells({{4, 0}});
  EXPECT_EQ(run_to_end([&] { setdim_(1, bad.data(), maxtype, first.data(), count.data()); }).code, 3);
}

TEST(basis_index, AtomShellTable) {
  // Atom 2 has no shells: its count stays -1 and its first-shell word is left.
  const auto info = shells({{0, 0}, {1, 0}, {2, 0}, {0, 0}}, {1, 1, 3, 3});
  std::vector<int32_t> table(6, 99);
  shlat_(3, 4, info.data(), table.data());
  EXPECT_EQ(table, (std::vector<int32_t>{1, 1, 99, -1, 3, 1}));
}

TEST(basis_index, StageCarvesTheTablesOfTheRoutines) {
  // s and sp on atom 1, pure d on atom 2: 1 + 4 + 5 functions.
  const auto info = shells({{0, 0}, {1, 0}, {2, 1}}, {1, 1, 2});
  const ov::basis::BasisView b{3, 9, 10, info.data(), nullptr, nullptr};
  EXPECT_TRUE(b.pure_d());
  EXPECT_EQ(b.shell_primitives(), 9);
  std::vector<double> words(200, 0.0);
  ov::frame::WorkArray w(words.data(), static_cast<int64_t>(words.size()));
  const ov::basis::BasisIndex x = ov::basis::basis_index(b, 2, w);
  EXPECT_EQ(x.maxtype, 2);
  EXPECT_EQ(std::vector<int32_t>(x.first, x.first + 3), (std::vector<int32_t>{1, 2, 6}));
  EXPECT_EQ(std::vector<int32_t>(x.count, x.count + 3), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_EQ(x.ia[9 + 10 * 9], 55);  // (10, 10)
  EXPECT_EQ(x.ia[3 + 10 * 1], x.ia[1 + 10 * 3]);
  EXPECT_EQ(x.lists[54], 10);
  EXPECT_EQ(x.lists[55 + 54], 10);
  EXPECT_EQ(std::vector<int32_t>(x.atom_shells, x.atom_shells + 4), (std::vector<int32_t>{1, 1, 3, 0}));
  // Regions one after another: 3 + 3 shells, 100 pair entries, 110 list
  // entries, 4 atom entries, each n/2 + 1 words.
  EXPECT_EQ(w.mark(), 2 + 2 + 51 + 56 + 3);
}

TEST(basis_index, WorkingCoefficients) {
  // s, p, d, spare of two primitives: slot 1 takes the d coefficient, slot 4
  // the larger magnitude of slots 1 and 2.
  const double cxx[8] = {0.5, -2.0, 0.25, 0.0, -1.0, 0.5, -0.5, 0.0};
  double coef[8] = {};
  ov::basis::working_coefficients(2, cxx, coef);
  const double want[8] = {0.75, -2.0, 0.25, 2.0, -1.5, 0.5, -0.5, 1.5};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(coef[k], want[k]) << k;
}

// The shell records are checked before any table is built from them; each
// bad record of a water STO-3G basis ends the job with a line naming it.
TEST(Bookkeeping, ShellRecordsAreCheckedBeforeUse) {
  const std::vector<int32_t> water = {0, 3, 1, 1, 0, 1, 3, 4, 1, 0, 0, 3, 7, 2, 0, 0, 3, 10, 3, 0};
  chkshl_(3, 4, water.data(), 12, 7);  // a sound basis passes
  struct Case {
    const char* what;
    int word;  // 0-based word of the first record
    int32_t value;
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {"first primitive 0", 2, 0, 1, "  ***ERROR*** Shell 1 of 4 names primitives 0 to 2 of 12"},
      {"first primitive 999", 2, 999, 1, "  ***ERROR*** Shell 1 of 4 names primitives 999 to 1001 of 12"},
      {"negative primitive count", 1, -3, 1, "  ***ERROR*** Shell 1 of 4 names primitives 1 to -3 of 12"},
      {"atom 0", 3, 0, 1, "  ***ERROR*** Shell 1 of 4 sits on atom 0 of 3"},
      {"atom 999", 3, 999, 1, "  ***ERROR*** Shell 1 of 4 sits on atom 999 of 3"},
      {"type 3", 0, 3, 3, "  ***ERROR*** Shell 1 of 4 has type 3; only s, sp and d shells are supported"},
      {"functions not nbf", 4, 1, 1, "  ***ERROR*** The shells hold 6 basis functions, not 7"},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> shells = water;
    if (std::string(c.what) == "functions not nbf") shells[5 + c.word] = c.value;  // the sp shell made p
    else shells[c.word] = c.value;
    const Ended e = run_to_end([&] { chkshl_(3, 4, shells.data(), 12, 7); });
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_NE(std::find(e.lines.begin(), e.lines.end(), c.line), e.lines.end()) << c.what;
  }
}
