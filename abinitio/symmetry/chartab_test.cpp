// The built-in character tables on the operation lists the point-group
// detection writes.  References: the character tables of Cotton, Chemical
// Applications of Group Theory (Appendix), through the properties they
// satisfy: orthogonality of the rows, one-dimensional representations
// multiplying like the operations, a degenerate E_m pair having the
// character 2 cos(m phi) on an operation that turns the xy plane by phi and
// 0 on one that reflects it, conjugate operations sharing their characters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/tables_test_support.h"

namespace {

using ov::symmetry::kCharRows;
using ov::symmetry::kMaxOps;
using ov::symmetry::SymmetryResult;
namespace tmol = ov::symmetry::testmol;

struct Table {
  int32_t ok = -1, nirrep = -1;
  std::vector<std::string> labels;
  std::vector<int32_t> t = std::vector<int32_t>(kCharRows * kMaxOps, 77);
  int32_t at(int32_t i, int32_t k) const { return t[(i - 1) + kCharRows * (k - 1)]; }
};

Table integer_table(const std::string& group, int32_t n, int32_t nops) {
  Table r;
  char labels[3 * kCharRows];
  std::fill(std::begin(labels), std::end(labels), '#');
  fillchar_(group.c_str(), n, nops, r.ok, r.nirrep, labels, r.t.data(), 3, 3);
  for (int32_t i = 0; r.ok && i < r.nirrep; ++i) r.labels.emplace_back(labels + 3 * i, 3);
  return r;
}

struct Group {
  std::string family;
  int32_t n;
  int32_t h;  // operations of the full group
};

std::vector<Group> covered_axial_groups() {
  std::vector<Group> g;
  for (int32_t n = 2; n <= 6; ++n) {
    g.push_back({"CN ", n, n});
    g.push_back({"DN ", n, 2 * n});
    g.push_back({"CNV", n, 2 * n});
    g.push_back({"CNH", n, 2 * n});
    g.push_back({"DNH", n, 4 * n});
    g.push_back({"DND", n, 4 * n});
  }
  for (int32_t n = 2; n <= 4; ++n) g.push_back({"S2N", n, 2 * n});
  g.push_back({"CS ", 1, 2});
  g.push_back({"CI ", 1, 2});
  return g;
}

// Tables holding rounded irrational characters.
bool rounded_table(const Group& g) {
  return g.n == 5 || (g.family == "DND" && (g.n == 4 || g.n == 6)) || (g.family == "S2N" && g.n == 4);
}

// The main axis of the group: the axis of operation 2, a rotation by 2 pi/n
// (the axis relabelling of the detection may have put it on x or y).  From
// (W + W^T)/2 - cos(phi) I = (1 - cos(phi)) u u^T.
void main_axis(const SymmetryResult& r, double u[3]) {
  const double c = (r.w(2, 1, 1) + r.w(2, 2, 2) + r.w(2, 3, 3) - 1) / 2;
  double m[3][3];
  int best = 0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) m[a][b] = (r.w(2, a + 1, b + 1) + r.w(2, b + 1, a + 1)) / 2 - (a == b ? c : 0.0);
    if (m[a][a] > m[best][best]) best = a;
  }
  const double l = std::sqrt(m[0][best] * m[0][best] + m[1][best] * m[1][best] + m[2][best] * m[2][best]);
  for (int a = 0; a < 3; ++a) u[a] = m[a][best] / l;
}

// Character of the representation labelled `label` (a two-dimensional E_m)
// under operation k, from the textbook forms: (x + iy)^m-like pairs about the
// main axis, with the parity under the horizontal plane for ' and ", under
// the inversion for g and u.
double exact_e_character(const std::string& label, const SymmetryResult& r, int32_t k) {
  const int32_t m = std::isdigit(static_cast<unsigned char>(label[1])) ? label[1] - '0' : 1;
  const char kind = label.find('\'') != std::string::npos   ? '\''
                    : label.find('"') != std::string::npos  ? '"'
                    : label.find('g') != std::string::npos  ? 'g'
                    : label.find('u') != std::string::npos  ? 'u'
                                                            : ' ';
  // A right-handed frame e1, e2, e3 = the main axis; w = the operation in it.
  double e[3][3];
  main_axis(r, e[2]);
  const int t = std::fabs(e[2][0]) < 0.9 ? 0 : 1;
  double d = e[2][t];
  for (int a = 0; a < 3; ++a) e[0][a] = (a == t ? 1.0 : 0.0) - d * e[2][a];
  d = std::sqrt(e[0][0] * e[0][0] + e[0][1] * e[0][1] + e[0][2] * e[0][2]);
  for (int a = 0; a < 3; ++a) e[0][a] /= d;
  e[1][0] = e[2][1] * e[0][2] - e[2][2] * e[0][1];
  e[1][1] = e[2][2] * e[0][0] - e[2][0] * e[0][2];
  e[1][2] = e[2][0] * e[0][1] - e[2][1] * e[0][0];
  double w[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double s = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += e[a][i] * r.w(k, i + 1, j + 1) * e[b][j];
      w[a][b] = s;
    }
  const double det = w[0][0] * (w[1][1] * w[2][2] - w[1][2] * w[2][1]) -
                     w[0][1] * (w[1][0] * w[2][2] - w[1][2] * w[2][0]) +
                     w[0][2] * (w[1][0] * w[2][1] - w[1][1] * w[2][0]);
  // g and u: characters of the proper part det * W, signed by det for u.
  const double s = (kind == 'g' || kind == 'u') ? det : 1.0;
  const double xx = s * w[0][0], xy = s * w[0][1], yx = s * w[1][0], yy = s * w[1][1];
  const double block_det = xx * yy - xy * yx;
  double chi = block_det > 0 ? 2.0 * std::cos(m * std::atan2(yx, xx)) : 0.0;
  if (kind == '"') chi *= w[2][2];
  if (kind == 'u') chi *= det;
  return chi;
}

TEST(Fillchar, TablesOnTheOperationListsOfTheirGroups) {
  for (const Group& g : covered_axial_groups()) {
    SCOPED_TRACE(g.family + " n = " + std::to_string(g.n));
    const SymmetryResult r = tmol::symmetry_of(tmol::model(g.family, g.n));
    ASSERT_EQ(r.family, g.family);
    ASSERT_EQ(r.n, g.n);
    ASSERT_EQ(r.nops, g.h);
    const Table t = integer_table(g.family, g.n, r.nops);
    ASSERT_EQ(t.ok, 1);
    ASSERT_GE(t.nirrep, 2);

    for (int32_t i = 1; i <= t.nirrep; ++i) {
      // The dimension under the identity (2 for a merged complex pair).
      const int32_t d = t.at(i, 1);
      ASSERT_TRUE(d == 1 || d == 2) << t.labels[i - 1];
      if (d == 1) {
        // One-dimensional representations multiply like the operations.
        for (int32_t k = 1; k <= r.nops; ++k)
          for (int32_t l = 1; l <= r.nops; ++l) {
            double w[9];
            tmol::product(r, k, l, w);
            const int32_t kl = tmol::find_operation(r, w);
            ASSERT_GT(kl, 0);
            EXPECT_EQ(t.at(i, k) * t.at(i, l), t.at(i, kl)) << t.labels[i - 1] << " ops " << k << " " << l;
          }
      } else {
        for (int32_t k = 1; k <= r.nops; ++k)
          EXPECT_EQ(t.at(i, k), std::lround(exact_e_character(t.labels[i - 1], r, k)))
              << t.labels[i - 1] << " op " << k;
      }
    }
    if (rounded_table(g)) continue;
    for (int32_t i = 1; i <= t.nirrep; ++i)
      for (int32_t j = 1; j <= t.nirrep; ++j) {
        int32_t s = 0;
        for (int32_t k = 1; k <= r.nops; ++k) s += t.at(i, k) * t.at(j, k);
        if (i != j)
          EXPECT_EQ(s, 0) << t.labels[i - 1] << " . " << t.labels[j - 1];
        else
          EXPECT_TRUE(s == g.h || s == 2 * g.h) << t.labels[i - 1] << " " << s;
      }
  }
}

TEST(Fillchar, RoundedIrrationalCharacters) {
  // 2 cos 72 = 0.618 -> 1, 2 cos 144 = -1.618 -> -2 (C5v E1, E2 under
  // C(+-1), C(+-2)); sqrt 2 -> 1 (S8 E1 under P(+-1)); sqrt 3 -> 2 (D6d E1
  // under P(+-1)).  Columns: C(+1) is operation 2, C(+2) operation 3; the
  // first P operation follows the rotations (and for D6d the 12 U and D).
  const Table c5v = integer_table("CNV", 5, 10);
  EXPECT_EQ(c5v.labels[2], "E1 ");
  EXPECT_EQ(c5v.at(3, 2), 1);
  EXPECT_EQ(c5v.at(3, 3), -2);
  EXPECT_EQ(c5v.at(4, 2), -2);
  EXPECT_EQ(c5v.at(4, 3), 1);
  const Table s8 = integer_table("S2N", 4, 8);
  EXPECT_EQ(s8.labels[2], "E1 ");
  EXPECT_EQ(s8.at(3, 5), 1);
  const Table d6d = integer_table("DND", 6, 24);
  EXPECT_EQ(d6d.labels[4], "E1 ");
  EXPECT_EQ(d6d.at(5, 6 + 12 + 1), 2);
  // A fivefold group without vertical planes has the same E1 and E2.
  const Table c5 = integer_table("CN ", 5, 5);
  const Table c5h = integer_table("CNH", 5, 10);
  for (int32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(c5.at(2, k), c5v.at(3, k));
    EXPECT_EQ(c5.at(3, k), c5v.at(4, k));
    EXPECT_EQ(c5h.at(2, k), c5v.at(3, k));
  }
}

TEST(Fillchar, ConjugateOperationsShareTheirCharacters) {
  struct Case {
    const char* name;
    tmol::Mol mol;
    const char* family;
  } cases[] = {{"NH3", tmol::ammonia(), "CNV"},
               {"allene", tmol::allene(), "DND"},
               {"ethane", tmol::ethane(), "DND"},
               {"benzene", tmol::benzene(), "DNH"},
               {"CH4", tmol::methane(), "TD "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SymmetryResult r = tmol::symmetry_of(c.mol);
    ASSERT_EQ(r.family, c.family);
    const Table t = integer_table(r.family, r.n, r.nops);
    ASSERT_EQ(t.ok, 1);
    for (int32_t g = 1; g <= r.nops; ++g)
      for (int32_t h = 1; h <= r.nops; ++h) {
        // W_h W_g W_h^T.
        double hg[9], w[9];
        tmol::product(r, h, g, hg);
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) {
            double s = 0;
            for (int c2 = 0; c2 < 3; ++c2) s += hg[3 * a + c2] * r.w(h, b + 1, c2 + 1);
            w[3 * a + b] = s;
          }
        const int32_t k = tmol::find_operation(r, w);
        ASSERT_GT(k, 0);
        for (int32_t i = 1; i <= t.nirrep; ++i) EXPECT_EQ(t.at(i, g), t.at(i, k)) << t.labels[i - 1];
      }
  }
}

TEST(Fillchar, TetrahedralTableOnMethane) {
  const SymmetryResult r = tmol::symmetry_of(tmol::methane());
  const Table t = integer_table("TD ", 3, r.nops);
  ASSERT_EQ(t.nirrep, 5);
  EXPECT_EQ(t.labels, (std::vector<std::string>{"A1 ", "A2 ", "E  ", "T1 ", "T2 "}));
  // T2 is the representation of x, y, z: its character is the trace of W.
  for (int32_t k = 1; k <= r.nops; ++k)
    EXPECT_EQ(t.at(5, k), std::lround(r.w(k, 1, 1) + r.w(k, 2, 2) + r.w(k, 3, 3))) << "op " << k;
  for (int32_t i = 1; i <= 5; ++i)
    for (int32_t j = 1; j <= 5; ++j) {
      int32_t s = 0;
      for (int32_t k = 1; k <= 24; ++k) s += t.at(i, k) * t.at(j, k);
      EXPECT_EQ(s, i == j ? 24 : 0);
    }
}

TEST(Fillchar, WaterAndTheLabelConvention) {
  // B1 is +1 on the plane x = 0 (operation 3), the molecular plane of water.
  const SymmetryResult r = tmol::symmetry_of(tmol::water());
  ASSERT_EQ(r.family, "CNV");
  EXPECT_EQ(r.w(3, 1, 1), -1.0);
  const Table t = integer_table("CNV", 2, 4);
  EXPECT_EQ(t.labels, (std::vector<std::string>{"A1 ", "A2 ", "B1 ", "B2 "}));
  EXPECT_EQ(t.at(3, 3), 1);
  EXPECT_EQ(t.at(3, 4), -1);
}

TEST(Fillchar, LinearOperationLists) {
  const Table dih = integer_table("DIH", 1, 4);
  EXPECT_EQ(dih.labels, (std::vector<std::string>{"Sg+", "Sg-", "Pig", "Dg ", "Su+", "Su-", "Piu", "Du "}));
  for (int32_t k : {1, 3, 4}) EXPECT_EQ(dih.at(5, k), dih.at(6, k));
  EXPECT_EQ(dih.at(5, 2), 1);
  EXPECT_EQ(dih.at(6, 2), -1);
  const Table civ = integer_table("CIV", 1, 5);
  EXPECT_EQ(civ.labels[3], "E1y");
  EXPECT_EQ(civ.labels[4], "E1x");
  // E1x is odd under the plane that reverses x (operation 4), E1y even.
  EXPECT_EQ(civ.at(5, 4), -1);
  EXPECT_EQ(civ.at(4, 4), 1);
}

TEST(Fillchar, UncoveredGroupsWriteNothing) {
  struct Case {
    const char* group;
    int32_t n;
  } cases[] = {{"C1 ", 1}, {"CN ", 1}, {"CN ", 7}, {"DNH", 7}, {"S2N", 5}, {"TH ", 2},
               {"OH ", 4}, {"O  ", 4}, {"T  ", 3}, {"IH ", 5}, {"KH ", 1}, {"XYZ", 2}};
  for (const Case& c : cases) {
    const Table t = integer_table(c.group, c.n, 2);
    EXPECT_EQ(t.ok, 0) << c.group << c.n;
    EXPECT_EQ(t.nirrep, -1);
    for (int32_t v : t.t) ASSERT_EQ(v, 77);
  }
}

TEST(Fillchar, OnlyTheAskedColumnsAndTheGroupsRowsAreWritten) {
  const Table t = integer_table("CNV", 3, 4);
  ASSERT_EQ(t.nirrep, 3);
  for (int32_t i = 1; i <= kCharRows; ++i)
    for (int32_t k = 1; k <= kMaxOps; ++k)
      if (i > 3 || k > 4) {
        ASSERT_EQ(t.at(i, k), 77) << i << " " << k;
      }
  EXPECT_EQ(t.at(3, 4), 0);
}

// The end of the job with code 1 and the message, nothing written.
void expect_refused(const std::string& group, int32_t n, int32_t nops, const std::string& message) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  Table t;
  char labels[3 * kCharRows];
  try {
    fillchar_(group.c_str(), n, nops, t.ok, t.nirrep, labels, t.t.data(), 3, 3);
    ADD_FAILURE() << "fillchar_ returned for nops " << nops;
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(t.ok, -1);
  for (int32_t v : t.t) ASSERT_EQ(v, 77);
  EXPECT_NE(out.text().find(message), std::string::npos) << out.text();
}

TEST(Fillchar, OperationCountsBeyondTheTablesEndTheJob) {
  expect_refused("CNV", 2, 49, "  Number of symmetry operations    49 exceeds maximum allowed  48");
  expect_refused("CNV", 2, 5, "  Number of symmetry operations   5 exceeds the order   4 of group CNV");
  expect_refused("DIH", 1, 5, "exceeds the order   4 of group DIH");
}

// ---- real tables ----

struct RealTable {
  int32_t ok = -1, nirrep = -1, nrows = -1, cplx = -1;
  std::vector<std::string> labels;
  std::vector<double> v = std::vector<double>(ov::symmetry::kRealTableValues, 7.5);
  double at(int32_t row, int32_t k) const { return v[(row - 1) + nrows * (k - 1)]; }
};

RealTable real_table(const std::string& group, int32_t n) {
  RealTable r;
  char labels[3 * ov::symmetry::kRealTableLabels];
  chtabl_(group.c_str(), n, r.ok, r.nirrep, r.nrows, r.cplx, labels, r.v.data(), 3, 3);
  for (int32_t i = 0; r.ok && i < r.nirrep; ++i) r.labels.emplace_back(labels + 3 * i, 3);
  return r;
}

TEST(Chtabl, OneDimensionalGroupsCarryTheIntegerCharacters) {
  struct Case {
    const char* family;
    int32_t n;
    std::vector<std::string> labels;
  } cases[] = {
      {"CS ", 1, {"A' ", "A\" "}},
      {"CI ", 1, {"AG ", "AU "}},
      {"CN ", 2, {"A  ", "B  "}},
      {"CNV", 2, {"A1 ", "A2 ", "B1 ", "B2 "}},
      {"CNH", 2, {"AG ", "BG ", "AU ", "BU "}},
      {"DN ", 2, {"A  ", "B1 ", "B2 ", "B3 "}},
      {"DNH", 2, {"AG ", "B1G", "B2G", "B3G", "AU ", "B1U", "B2U", "B3U"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const SymmetryResult r = tmol::symmetry_of(tmol::model(c.family, c.n));
    const RealTable rt = real_table(c.family, c.n);
    const Table it = integer_table(c.family, c.n, r.nops);
    ASSERT_EQ(rt.ok, 1);
    EXPECT_EQ(rt.cplx, 0);
    EXPECT_EQ(rt.labels, c.labels);
    ASSERT_EQ(rt.nirrep, it.nirrep);
    EXPECT_EQ(rt.nrows, rt.nirrep);
    for (int32_t i = 1; i <= rt.nirrep; ++i)
      for (int32_t k = 1; k <= r.nops; ++k) EXPECT_EQ(rt.at(i, k), static_cast<double>(it.at(i, k)));
    for (size_t i = static_cast<size_t>(rt.nrows * r.nops); i < rt.v.size(); ++i) ASSERT_EQ(rt.v[i], 7.5);
  }
}

// The E matrices completed from their first rows, [[a, b], [-b, a]] for an
// operation that turns the xy plane and [[a, b], [b, -a]] for one that
// reflects it, multiply like the operations R_k = R_g R_h (R = W^T).
TEST(Chtabl, DegenerateRowsFormARepresentation) {
  struct Case {
    const char* family;
    tmol::Mol mol;
  } cases[] = {{"CNV", tmol::ammonia()}, {"DN ", tmol::model("DN ", 3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const SymmetryResult r = tmol::symmetry_of(c.mol);
    ASSERT_EQ(r.family, c.family);
    ASSERT_EQ(r.nops, 6);
    const RealTable t = real_table(c.family, 3);
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.nirrep, 3);
    EXPECT_EQ(t.nrows, 5);
    EXPECT_EQ(t.labels, (std::vector<std::string>{"A1 ", "A2 ", "E  "}));
    auto D = [&](int32_t k, double d[2][2]) {
      const double a = t.at(4, k), b = t.at(5, k);
      // The xy block of R_k is that of W_k transposed: same determinant.
      const double det = r.w(k, 1, 1) * r.w(k, 2, 2) - r.w(k, 1, 2) * r.w(k, 2, 1);
      d[0][0] = a;
      d[0][1] = b;
      d[1][0] = det > 0 ? -b : b;
      d[1][1] = det > 0 ? a : -a;
    };
    for (int32_t g = 1; g <= 6; ++g) {
      double dg[2][2];
      D(g, dg);
      EXPECT_NEAR(dg[0][0] + dg[1][1], t.at(3, g), 1e-12) << "trace of op " << g;
      for (int32_t h = 1; h <= 6; ++h) {
        // R_g R_h = (W_h W_g)^T.
        double w[9];
        tmol::product(r, h, g, w);
        const int32_t k = tmol::find_operation(r, w);
        ASSERT_GT(k, 0);
        double dh[2][2], dk[2][2];
        D(h, dh);
        D(k, dk);
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(dg[i][0] * dh[0][j] + dg[i][1] * dh[1][j], dk[i][j], 1e-12) << g << " " << h;
      }
    }
  }
}

TEST(Chtabl, GroupsWithoutARealTable) {
  struct Case {
    const char* group;
    int32_t n;
  } cases[] = {{"CNH", 3}, {"DNH", 3}, {"DND", 2}, {"DND", 3}, {"C1 ", 1}, {"CN ", 3},
               {"CNV", 4}, {"CN ", 7}, {"TD ", 3}, {"OH ", 4}, {"CIV", 1}, {"DIH", 1}};
  for (const Case& c : cases) {
    const RealTable t = real_table(c.group, c.n);
    EXPECT_EQ(t.ok, 0) << c.group << c.n;
    EXPECT_EQ(t.nirrep, -1);
    for (double v : t.v) ASSERT_EQ(v, 7.5);
  }
}

TEST(Movec, CopiesWholeLabels) {
  const char src[] = "A1 A2 E  ";
  char dst[] = "#########!";
  movec_(2, src, dst, 3, 3);
  EXPECT_EQ(std::string(dst), "A1 A2 ###!");
  movec_(0, src, dst, 3, 3);
  EXPECT_EQ(std::string(dst), "A1 A2 ###!");
}

}  // namespace
