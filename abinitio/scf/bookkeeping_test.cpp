#include "abinitio/scf/bookkeeping.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "abinitio/scf/test_helpers.h"

using scf_testing::exit_code_of;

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

TEST(scf_bookkeeping, PairIndexTables) {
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

TEST(scf_bookkeeping, FunctionCountsAndFirstFunctions) {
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

TEST(scf_bookkeeping, TypeThreeCountedBySetdimRefusedByGadd) {
  const auto info = shells({{3, 0}, {3, 1}, {0, 1}});
  int32_t maxtype = -1, ncart = 0;
  std::vector<int32_t> first(3), count(3);
  setdim_(3, info.data(), maxtype, first.data(), count.data());
  EXPECT_EQ(count, (std::vector<int32_t>{10, 7, 1}));  // the pure mark leaves an s shell alone
  EXPECT_EQ(maxtype, 3);
  std::string text;
  EXPECT_EQ(exit_code_of([&] { gadd_(3, info.data(), ncart, first.data()); }, &text), 3);
  EXPECT_NE(text.find("This shell type is not supported by the selected basis set"),
            std::string::npos);
  const auto bad = shells({{4, 0}});
  EXPECT_EQ(exit_code_of([&] { setdim_(1, bad.data(), maxtype, first.data(), count.data()); }), 3);
}

TEST(scf_bookkeeping, AtomShellTable) {
  // Atom 2 has no shells: its count stays -1 and its first-shell word is left.
  const auto info = shells({{0, 0}, {1, 0}, {2, 0}, {0, 0}}, {1, 1, 3, 3});
  std::vector<int32_t> table(6, 99);
  shlat_(3, 4, info.data(), table.data());
  EXPECT_EQ(table, (std::vector<int32_t>{1, 1, 99, -1, 3, 1}));
}

TEST(scf_bookkeeping, FormsvFlagStartsFalse) {
  init_ovformsv_();
  EXPECT_FALSE(ovformsv.formsv_failed);
}

TEST(scf_enuc, ClosedFormsAndPsi4) {
  const int32_t h2[] = {1, 1};
  const double r_h2[] = {0, 0, 0, 0, 0, 1.4};
  EXPECT_NEAR(enuc_(2, h2, r_h2), 0.714285714285714, 1e-15);  // 1/1.4

  // Water, O (0, 0, 0), H (0, +-0.757, 0.587) angstrom.  At 0.529177249
  // angstrom/bohr the closed form 8/r_OH + 8/r_OH + 1/r_HH gives
  // 9.18825907894027 (evaluated by hand with Python); psi4 1.3.2 converts with
  // its own 0.52917721067 and reports 9.188258413405288 (water_sto3g.txt).
  const int32_t water[] = {8, 1, 1};
  struct Case {
    double bohr_ang, want;
  };
  for (const Case c : {Case{0.529177249, 9.18825907894027}, Case{0.52917721067, 9.188258413405288}}) {
    const double r[] = {0, 0, 0, 0, 0.757 / c.bohr_ang, 0.587 / c.bohr_ang,
                        0, -0.757 / c.bohr_ang, 0.587 / c.bohr_ang};
    EXPECT_NEAR(enuc_(3, water, r), c.want, 1e-9) << c.bohr_ang;
  }

  const int32_t one[] = {92};
  EXPECT_EQ(enuc_(1, one, r_h2), 0.0);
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
    std::string text;
    EXPECT_EQ(exit_code_of([&] { chkshl_(3, 4, shells.data(), 12, 7); }, &text), c.code) << c.what;
    EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << c.what << "\n" << text;
  }
}
