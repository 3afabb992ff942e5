#include "abinitio/symmetry/symorb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/symorb_test_support.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

using symorb_testing::Tables;

struct Table {
  int32_t nirrep = 0, nrows = 0;
  std::vector<double> values;  // nrows x nops
  std::string labels;          // 3 characters each
  double& at(int32_t row, int32_t g) { return values[(row - 1) + nrows * (g - 1)]; }
};

Table real_table(const char* family, int32_t n) {
  Table t;
  int32_t ok = 0, complex_flag = -1;
  t.values.assign(ov::symmetry::kRealTableValues, 0.0);
  t.labels.assign(3 * ov::symmetry::kRealTableLabels, ' ');
  chtabl_(family, n, ok, t.nirrep, t.nrows, complex_flag, t.labels.data(), t.values.data(), 3, 3);
  EXPECT_EQ(ok, 1) << family << n;
  EXPECT_EQ(complex_flag, 0);
  t.labels.resize(3 * static_cast<size_t>(t.nirrep));
  return t;
}

struct Result {
  int32_t nblock = -1, status = -1;
  std::vector<int32_t> cnt, deg;
  std::vector<std::string> labels;
  std::vector<double> U;
};

Result run(const Tables& t, Table table, int32_t lmax = 1) {
  Result r;
  std::vector<int32_t> cnt(kMaxSymBlocks, -1), deg(kMaxSymBlocks, -1);
  std::string lab(3 * kMaxSymBlocks, '?');
  r.U.assign(static_cast<size_t>(t.nbf) * t.nbf, 7.0);
  const int32_t complex_flag = 0;
  SymorbBlocks blocks{r.nblock, cnt.data(), deg.data(), lab.data(), 3, r.U.data(), r.status};
  symorb_({t.nshell,
           t.nbf,
           lmax,
           t.nops,
           t.map.data(),
           t.Rp.data(),
           t.Rd_cart.data(),
           t.Rd_pure.data(),
           t.first.data(),
           t.nfn.data(),
           {table.values.data(), table.nirrep, table.nrows, complex_flag, table.labels.data(), 3}},
          blocks);
  r.nblock = blocks.nblock;
  r.status = blocks.status;
  for (int32_t k = 0; k < r.nblock; ++k) {
    r.cnt.push_back(cnt[k]);
    r.deg.push_back(deg[k]);
    r.labels.push_back(lab.substr(3 * k, 3));
  }
  return r;
}

double u(const Result& r, int32_t nbf, int32_t i, int32_t j) {
  return r.U[(i - 1) + static_cast<size_t>(nbf) * (j - 1)];
}

double max_orthogonality_error(const Result& r, int32_t n) {
  double worst = 0.0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= n; ++k) s += u(r, n, k, i) * u(r, n, k, j);
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

void expect_clean_zeros(const Result& r) {
  for (double x : r.U) EXPECT_TRUE(x == 0.0 || std::fabs(x) >= 1e-8) << x;
}

// Runs fn, which must end the job; returns the exit code and the output.
int32_t exit_code_of(const std::function<void()>& fn, std::string* text) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  int32_t code = -1;
  try {
    fn();
  } catch (const ov::testing::ProcessEnd& e) {
    code = e.code;
  }
  ov::out::flush_unit();
  *text = out.text();
  return code;
}

TEST(Symorb, WaterMinimalBasisInC2v) {
  // O 1s, O 2sp, H 1s, H 1s: functions 1 O1s, 2 O2s, 3-5 O2p, 6 and 7 H1s.
  // The O functions stay on their own; the H pair gives (H1 + H2)/sqrt(2) in
  // A1 and (H1 - H2)/sqrt(2) in B1, B1 being even under the molecular plane
  // x = 0.  Columns in generation order within each block: p before s,
  // s shells before the s part of sp shells.
  const Tables t = symorb_testing::build(symorb_testing::water());
  ASSERT_EQ(t.sym.family, "CNV");
  const Result r = run(t, real_table("CNV", 2));
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.nblock, 3);
  EXPECT_EQ(r.labels, (std::vector<std::string>{"A1 ", "B1 ", "B2 "}));
  EXPECT_EQ(r.cnt, (std::vector<int32_t>{4, 2, 1}));
  EXPECT_EQ(r.deg, (std::vector<int32_t>{1, 1, 1}));
  const double h = 1.0 / std::sqrt(2.0);
  // (basis function, value) of every non-zero element, column by column.
  const std::vector<std::vector<std::pair<int, double>>> want = {
      {{5, 1.0}}, {{1, 1.0}}, {{6, h}, {7, h}}, {{2, 1.0}},  // A1: pz, O1s, H+, O2s
      {{4, 1.0}}, {{6, h}, {7, -h}},                          // B1: py, H-
      {{3, 1.0}}};                                            // B2: px
  for (int32_t j = 1; j <= 7; ++j) {
    std::vector<double> col(7, 0.0);
    for (auto [i, v] : want[j - 1]) col[i - 1] = v;
    for (int32_t i = 1; i <= 7; ++i) EXPECT_NEAR(u(r, 7, i, j), col[i - 1], 1e-15) << i << " " << j;
  }
  EXPECT_LT(max_orthogonality_error(r, 7), 1e-14);
}

TEST(Symorb, DegeneratePairsInC3v) {
  // Ammonia, N 1s, N 2sp, H 1s x 3: A1 = N1s, N2s, N2pz, H sum; E = (N2px,
  // N2py) and the H pair.  Six H in general positions around N, sp shells
  // everywhere: each six-membered s orbit gives A1 + A2 + 2E and the p
  // orbit three regular representations, 3A1 + 3A2 + 6E, so functions of one
  // representation are made several times from one orbit (Gram-Schmidt).
  struct Case {
    const char* name;
    symorb_testing::Molecule mol;
    std::vector<std::string> labels;
    std::vector<int32_t> cnt, deg;
  };
  const Case cases[] = {
      {"ammonia", symorb_testing::ammonia(), {"A1 ", "E  "}, {4, 2}, {1, 2}},
      {"six around N", symorb_testing::six_around_nitrogen(), {"A1 ", "A2 ", "E  "}, {8, 5, 11}, {1, 1, 2}},
  };
  const Table table = real_table("CNV", 3);
  for (const Case& c : cases) {
    const Tables t = symorb_testing::build(c.mol);
    ASSERT_EQ(t.sym.family, "CNV") << c.name;
    ASSERT_EQ(t.nops, 6) << c.name;
    const Result r = run(t, table);
    EXPECT_EQ(r.status, 0) << c.name;
    ASSERT_EQ(r.labels, c.labels) << c.name;
    ASSERT_EQ(r.cnt, c.cnt) << c.name;
    ASSERT_EQ(r.deg, c.deg) << c.name;
    const int32_t n = t.nbf;
    EXPECT_LT(max_orthogonality_error(r, n), 1e-14) << c.name;
    expect_clean_zeros(r);

    // Column ranges: one per one-dimensional block, then the two component
    // runs of the E block, which comes last.
    const int32_t nE = c.cnt.back(), e0 = n - 2 * nE;  // columns before E
    for (int32_t g = 1; g <= t.nops; ++g) {
      const std::vector<double> P = symorb_testing::operation_matrix(t, g);
      auto image = [&](int32_t j) {  // P_g times column j
        std::vector<double> y(n, 0.0);
        for (int32_t i = 1; i <= n; ++i)
          for (int32_t k = 1; k <= n; ++k) y[i - 1] += P[(i - 1) + n * (k - 1)] * u(r, n, k, j);
        return y;
      };
      auto dot = [&](const std::vector<double>& y, int32_t j) {
        double s = 0.0;
        for (int32_t i = 1; i <= n; ++i) s += y[i - 1] * u(r, n, i, j);
        return s;
      };
      // A one-dimensional block's columns take its character.
      for (int32_t j = 1, k = 0, left = c.cnt[0]; j <= e0; ++j, --left) {
        if (left == 0) left = c.cnt[++k];
        const double chi = table.values[k + table.nrows * (g - 1)];
        const std::vector<double> y = image(j);
        for (int32_t i = 1; i <= n; ++i)
          EXPECT_NEAR(y[i - 1], chi * u(r, n, i, j), 1e-13) << c.name << " " << g << " " << j;
      }
      // Each E function and its partner span a space the operation keeps,
      // on which it acts as the representation matrix whose first column the
      // table holds (rows 4 and 5); every pair carries the same matrix.
      for (int32_t f = 1; f <= nE; ++f) {
        const int32_t j1 = e0 + f, j2 = e0 + nE + f;
        const std::vector<double> y1 = image(j1), y2 = image(j2);
        const double m11 = dot(y1, j1), m21 = dot(y1, j2), m12 = dot(y2, j1), m22 = dot(y2, j2);
        double rest = 0.0;
        for (int32_t i = 1; i <= n; ++i) {
          rest = std::max(rest, std::fabs(y1[i - 1] - m11 * u(r, n, i, j1) - m21 * u(r, n, i, j2)));
          rest = std::max(rest, std::fabs(y2[i - 1] - m12 * u(r, n, i, j1) - m22 * u(r, n, i, j2)));
        }
        EXPECT_LT(rest, 1e-13) << c.name << " " << g;
        EXPECT_NEAR(m11, table.values[3 + table.nrows * (g - 1)], 1e-13) << c.name << " " << g;
        EXPECT_NEAR(m21, table.values[4 + table.nrows * (g - 1)], 1e-13) << c.name << " " << g;
        EXPECT_NEAR(m11 + m22, table.values[2 + table.nrows * (g - 1)], 1e-13) << c.name << " " << g;
        EXPECT_NEAR(m11 * m22 - m12 * m21, g <= 3 ? 1.0 : -1.0, 1e-13) << c.name << " " << g;
      }
    }
  }
}

// The C2v table with the A1 row doubled: A1 now claims dimension 2, so the
// table carries two more rows for it (all 1).
Table doctored_c2v(bool with_rows) {
  Table d = real_table("CNV", 2);
  for (int32_t g = 1; g <= 4; ++g) d.at(1, g) = 2.0;
  if (!with_rows) return d;
  Table w = d;
  w.nrows = 6;
  w.values.assign(6 * 4, 1.0);
  for (int32_t row = 1; row <= 4; ++row)
    for (int32_t g = 1; g <= 4; ++g) w.at(row, g) = d.at(row, g);
  return w;
}

TEST(Symorb, NoFunctionLeftForARequestIsAnErrorResult) {
  // The O pz orbit (the third of the sp shell's p part) asks for two A1
  // functions from one function: the second finds no generator.
  const Tables t = symorb_testing::build(symorb_testing::water());
  ov::testing::CapturedOutput out;
  const Result r = run(t, doctored_c2v(true));
  ov::out::flush_unit();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.nblock, 0);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "", "  ***ERROR*** No orthogonal set for ITYPE=  1     IPASS=  2     IGROUP=  3     "
                                 "IRRED=  1     NREPIR=  2     SNORM=0.000E+00"}));
}

TEST(Symorb, InputsThatWouldOverrunAreRefused) {
  const Tables water = symorb_testing::build(symorb_testing::water());
  // One s function, the identity alone, and a table whose one representation
  // claims dimension 2: two columns from one basis function.
  Tables one;
  one.nshell = 1;
  one.nbf = 1;
  one.nops = 1;
  one.map.assign(48, 1);
  one.first = {1};
  one.nfn = {1};
  one.Rp.assign(9, 0.0);
  one.Rd_cart.assign(36, 0.0);
  one.Rd_pure.assign(36, 0.0);
  Table wide;
  wide.nirrep = 1;
  wide.nrows = 3;
  wide.values = {2.0, 1.0, 1.0};
  wide.labels = "A  ";
  Tables bad_map = water;
  bad_map.map[48 * 2 + 1] = 2;  // operation 2 sends the first H shell onto the O sp shell
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"table without the rows of its degenerate representation", [&] { run(water, doctored_c2v(false)); },
       "the character table needs   6 rows, it has   4"},
      {"more columns than basis functions", [&] { run(one, wide, 0); }, "more symmetry-adapted functions"},
      {"image shell of another size", [&] { run(bad_map, real_table("CNV", 2)); }, "maps shell    3 onto shell    2"},
      {"lmax below a shell", [&] { run(water, real_table("CNV", 2), 0); }, "does not fit the basis"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(exit_code_of(c.call, &text), 1) << c.name;
    EXPECT_NE(text.find("***ERROR*** SYMORB"), std::string::npos) << c.name << "\n" << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << "\n" << text;
  }
}

}  // namespace
