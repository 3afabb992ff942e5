// The density-factor lists against factors formed here from the whole
// density matrices: routing, weights under shell coincidences, thresholds,
// open shell, xfac, and the walk of the planar lists.
#include "abinitio/dderiv/dfactors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "abinitio/dderiv/dfactors_test_support.h"
#include "abinitio/dderiv/dtrans.h"

namespace {

using namespace ov::dderiv;
using namespace ov::dderiv::testing;

std::array<int, 4> components(const Quartet& q, const DList& l, int e) {
  return decode(q.cls, l.x[e], l.y[e], l.z[e], l.sp[e]);
}

// Every entry holds the factor of its components, and the entry indices are
// those of its components.
void expect_factors(const Quartet& q, const DList& l, const char* what) {
  for (int e = 0; e < l.count; ++e) {
    const auto c = components(q, l, e);
    const Ref r = reference(q.cls, c.data());
    EXPECT_EQ(l.x[e], r.x);
    const double G = q.expected(c);
    EXPECT_NEAR(l.factor[e], G, 1e-15 * q.scale(c)) << what << " entry " << e;
  }
}

void run2c(const Quartet& q, Lists& L, int irot = 0, const double* trns = nullptr) {
  formd2c_(q.factor_quartet(irot, trns), q.densities(), *L.l1, *L.l2, *L.l3, L.dfmax);
}
void run3c(const Quartet& q, Lists& L, int irot = 0, const double* trns = nullptr) {
  formd3c_(q.factor_quartet(irot, trns), q.densities(), tables().planar.columns(), *L.l1, *L.l2, L.dfmax);
}
void run4c(const Quartet& q, Lists& L) {
  formd4c_(q.factor_quartet(), q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
}

TEST(dfactors_formd2c, Class7RoutesTheDComponentsByParity) {
  Quartet q(7, 1, 1, 1);
  q.random_densities(1, false);
  Lists L;
  run2c(q, L);
  const DList* lists[3] = {L.l1.get(), L.l2.get(), L.l3.get()};
  // xy never; xz only dlist1; yz only dlist2; xx, yy, zz only dlist3.
  int seen[7] = {};
  for (int k = 0; k < 3; ++k)
    for (int e = 0; e < lists[k]->count; ++e) {
      const int d = components(q, *lists[k], e)[3];
      ++seen[d];
      EXPECT_NE(d, 4);
      if (d == 5) { EXPECT_EQ(k, 0); }
      if (d == 6) { EXPECT_EQ(k, 1); }
      if (d <= 3) { EXPECT_EQ(k, 2); }
      EXPECT_EQ(lists[k]->sp[e], 1);  // no sp shell
    }
  for (int d : {1, 2, 3, 5, 6}) EXPECT_EQ(seen[d], 1) << d;
  for (int k = 0; k < 3; ++k) expect_factors(q, *lists[k], "class 7");
}

TEST(dfactors_formd2c, WeightsUnderShellCoincidences) {
  // (sp sp|d d) with one shell in the bra and one in the ket.
  {
    Quartet q(17, 0, 0, 1);
    q.random_densities(2, false);
    Lists L;
    run2c(q, L);
    int checked = 0;
    for (DList* l : {L.l1.get(), L.l2.get(), L.l3.get()}) {
      expect_factors(q, *l, "bra and ket alike");
      for (int e = 0; e < l->count; ++e) {
        const auto c = components(q, *l, e);
        EXPECT_LE(c[1], c[0]);
        EXPECT_LE(c[3], c[2]);
        const double N2 = norm(2, c[2]) * norm(2, c[3]);
        const double P = q.gamma(q.function(0, c[0]), q.function(1, c[1]), q.function(2, c[2]), q.function(3, c[3]));
        if (c[0] == c[1] && c[2] == c[3]) {  // (i i|k k): N_i^2 N_k^2
          EXPECT_NEAR(l->factor[e], P * N2, 1e-14 * std::fabs(P * N2));
          ++checked;
        } else if (c[0] > c[1] && c[2] == c[3]) {  // (i j|k k), i > j: 2 N_i N_j N_k^2
          EXPECT_NEAR(l->factor[e], 2.0 * P * N2, 1e-14 * std::fabs(P * N2));
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 20);
  }
  // (d d|d d) with the bra pair of shells equal to the ket pair.
  {
    Quartet q(21, 1, 1, 0);
    q.random_densities(3, false);
    Lists L;
    run2c(q, L);
    int same = 0, before = 0;
    for (DList* l : {L.l1.get(), L.l2.get(), L.l3.get()}) {
      expect_factors(q, *l, "bra pair equal to ket pair");
      for (int e = 0; e < l->count; ++e) {
        const auto c = components(q, *l, e);
        ASSERT_TRUE(c[2] < c[0] || (c[2] == c[0] && c[3] <= c[1]));
        const double N = norm(2, c[0]) * norm(2, c[1]) * norm(2, c[2]) * norm(2, c[3]);
        const double P = q.gamma(q.function(0, c[0]), q.function(1, c[1]), q.function(2, c[2]), q.function(3, c[3]));
        if (c[2] == c[0] && c[3] == c[1]) {  // (i j|i j): 2 N_i^2 N_j^2
          EXPECT_NEAR(l->factor[e], 2.0 * P * N, 1e-14 * std::fabs(P * N));
          ++same;
        } else {  // (k, l) before (i, j): 4 N_i N_j N_k N_l
          EXPECT_NEAR(l->factor[e], 4.0 * P * N, 1e-14 * std::fabs(P * N));
          ++before;
        }
      }
    }
    EXPECT_GT(same, 10);
    EXPECT_GT(before, 100);
  }
}

TEST(dfactors_formd2c, ZeroDensityFilesNothing) {
  Quartet q(21, 1, 1, 1);
  Lists L;
  L.l1->count = L.l2->count = L.l3->count = 99;
  run2c(q, L);
  EXPECT_EQ(L.l1->count, 0);
  EXPECT_EQ(L.l2->count, 0);
  EXPECT_EQ(L.l3->count, 0);
  EXPECT_EQ(L.dfmax, 0.0);
  Lists M;
  run3c(q, M);
  EXPECT_EQ(M.l1->count + M.l2->count, 0);
  EXPECT_EQ(M.dfmax, 0.0);
  Lists N;
  run4c(q, N);
  EXPECT_EQ(N.l1->count, 0);
  EXPECT_EQ(N.dfmax, 0.0);
}

// xfac = 0, four shells (s s|s d), P(s1, s2) = 1 and P(s3, xx) = x / 4: the
// one non-zero factor of the four-shell weight 4 is x.
struct ThresholdCase {
  double g;
  bool kept2c, kept3c, kept4c;
};

TEST(dfactors, Thresholds) {
  for (const ThresholdCase& tc : {ThresholdCase{1e-6, false, false, true}, ThresholdCase{1.000001e-6, true, true, true}}) {
    Quartet q(7, 1, 1, 1);
    q.xfac = 0.0;
    auto set = [&](int m, int n, double v) {
      q.d1[(m - 1) + q.nbf * (n - 1)] = v;
      q.d1[(n - 1) + q.nbf * (m - 1)] = v;
    };
    set(q.function(0, 1), q.function(1, 1), 1.0);
    set(q.function(2, 1), q.function(3, 1), tc.g / 4);
    Lists A, B, C;
    run2c(q, A);
    run3c(q, B);
    run4c(q, C);
    EXPECT_EQ(A.l3->count, tc.kept2c ? 1 : 0) << tc.g;
    EXPECT_EQ(B.l2->count, tc.kept3c ? 1 : 0) << tc.g;
    EXPECT_EQ(C.l1->count, tc.kept4c ? 1 : 0) << tc.g;
    EXPECT_EQ(A.l1->count + A.l2->count + B.l1->count, 0);
    if (tc.kept4c) {
      EXPECT_EQ(C.l1->factor[0], tc.g);
      EXPECT_EQ(C.dfmax, tc.g);
    }
    if (tc.kept2c) { EXPECT_EQ(A.dfmax, tc.g); }
  }
  EXPECT_EQ(kCut4c, 9.999999974752427e-7);
}

TEST(dfactors_formd3c, OneShellInPositionsOneAndTwo) {
  Quartet q(17, 0, 1, 1);
  q.random_densities(4, false);
  Lists L;
  run3c(q, L);
  int diagonal = 0;
  for (DList* l : {L.l1.get(), L.l2.get()}) {
    expect_factors(q, *l, "b1 = 0");
    for (int e = 0; e < l->count; ++e) {
      const auto c = components(q, *l, e);
      ASSERT_LE(c[1], c[0]);
      if (c[0] != c[1]) continue;
      // m = n: half of the four-shell weight, 2 N (l != s, pairs differ).
      const double P = q.gamma(q.function(0, c[0]), q.function(1, c[1]), q.function(2, c[2]), q.function(3, c[3]));
      const double N = norm(2, c[2]) * norm(2, c[3]);
      EXPECT_NEAR(l->factor[e], 2.0 * P * N, 1e-14 * std::fabs(P * N));
      ++diagonal;
    }
  }
  EXPECT_EQ(diagonal, 4 * 36);
  // Odd summed y exponents in dlist1, even in dlist2.
  for (int e = 0; e < L.l1->count; ++e) EXPECT_EQ(reference(17, components(q, *L.l1, e).data()).sy % 2, 1);
  for (int e = 0; e < L.l2->count; ++e) EXPECT_EQ(reference(17, components(q, *L.l2, e).data()).sy % 2, 0);
}

// With every density element 1 and xfac 0 nothing is cut, so the lists hold
// the whole block; the walk must end where the next generated block starts.
TEST(dfactors_formd3c, RunningPositionsEndAtTheNextBlocks) {
  const PlanarTables& p = tables().planar;
  auto next_start = [](const int32_t* starts, int32_t s, int32_t total) {
    int32_t best = total + 1;
    for (int i = 0; i < kStartEntries; ++i)
      if (starts[i] > s && starts[i] < best) best = starts[i];
    return best;
  };
  int blocks = 0;
  for (int cls = 7; cls <= 21; ++cls)
    for (int b1 = 0; b1 <= 1; ++b1)
      for (int b2 = 0; b2 <= 1; ++b2)
        for (int b3 = 0; b3 <= 1; ++b3) {
          if (!pattern_allowed(cls, b1, b2, b3) || !pattern_possible(b1, b2, b3)) continue;
          Quartet q(cls, b1, b2, b3);
          std::fill(q.d1.begin(), q.d1.end(), 1.0);
          q.xfac = 0.0;
          Lists L;
          run3c(q, L);
          const int slot = start_slot(pattern(b1, b2, b3), cls);
          const int so = p.start_odd[slot], se = p.start_even[slot], sa = p.start_all[slot];
          EXPECT_EQ(so + L.l1->count, next_start(p.start_odd.data(), so, kOddEntries)) << cls << "/" << slot;
          EXPECT_EQ(se + L.l2->count, next_start(p.start_even.data(), se, kEvenEntries)) << cls << "/" << slot;
          EXPECT_EQ(sa + L.l1->count + L.l2->count, next_start(p.start_all.data(), sa, kParEntries)) << cls;
          for (int e = 0; e < L.l1->count; ++e) ASSERT_EQ(L.l1->x[e], p.ox[so - 1 + e]);
          for (int e = 0; e < L.l2->count; ++e) ASSERT_EQ(L.l2->y[e], p.ey[se - 1 + e]);
          // The distinct quartets, each once.
          EXPECT_EQ(static_cast<size_t>(L.l1->count + L.l2->count), q.unique_quartets().size()) << cls;
          expect_factors(q, *L.l1, "all ones");
          expect_factors(q, *L.l2, "all ones");
          ++blocks;
        }
  EXPECT_EQ(blocks, 35);  // the 37 generated blocks less (dd|dd) q = 2 and 3, which no shells can show
}

// Open shell with Pa = Pb = P/2 against the closed shell with P, for the
// three routines, several classes and coincidences, xfac 1 and 0.3; and xfac
// 0 leaves the Coulomb product alone.
TEST(dfactors, OpenShellHalvesAndXfac) {
  struct Case {
    int cls, b1, b2, b3;
  };
  for (const Case& c : {Case{7, 1, 1, 1}, Case{12, 0, 1, 1}, Case{17, 0, 0, 1}, Case{18, 1, 1, 0}, Case{21, 0, 0, 0},
                        Case{21, 1, 1, 1}, Case{20, 1, 0, 1}})
    for (double xfac : {1.0, 0.3, 0.0}) {
      Quartet closed(c.cls, c.b1, c.b2, c.b3), open(c.cls, c.b1, c.b2, c.b3);
      closed.random_densities(100 + c.cls, false);
      closed.xfac = open.xfac = xfac;
      open.open = true;
      for (size_t i = 0; i < closed.d1.size(); ++i) open.d1[i] = open.d2[i] = closed.d1[i] / 2;
      const bool four = c.b1 && c.b2 && c.b3;
      for (int routine = 2; routine <= (four ? 4 : 3); ++routine) {
        Lists A, B;
        if (routine == 2) run2c(closed, A), run2c(open, B);
        if (routine == 3) run3c(closed, A), run3c(open, B);
        if (routine == 4) run4c(closed, A), run4c(open, B);
        const int nl = routine == 2 ? 3 : routine == 3 ? 2 : 1;
        DList* la[3] = {A.l1.get(), A.l2.get(), A.l3.get()};
        DList* lb[3] = {B.l1.get(), B.l2.get(), B.l3.get()};
        for (int k = 0; k < nl; ++k) {
          ASSERT_EQ(la[k]->count, lb[k]->count) << c.cls << " routine " << routine;
          for (int e = 0; e < la[k]->count; ++e) {
            ASSERT_EQ(la[k]->x[e], lb[k]->x[e]);
            ASSERT_EQ(la[k]->y[e], lb[k]->y[e]);
            ASSERT_EQ(la[k]->z[e], lb[k]->z[e]);
            ASSERT_EQ(la[k]->sp[e], lb[k]->sp[e]);
            EXPECT_NEAR(la[k]->factor[e], lb[k]->factor[e], 1e-15 * std::fabs(la[k]->factor[e]));
          }
          expect_factors(closed, *la[k], "closed");
          expect_factors(open, *lb[k], "open");
          if (xfac == 0.0)
            for (int e = 0; e < la[k]->count; ++e) {
              const auto cc = components(closed, *la[k], e);
              const int m = closed.function(0, cc[0]), n = closed.function(1, cc[1]);
              const int l = closed.function(2, cc[2]), s = closed.function(3, cc[3]);
              const double coulomb = closed.P1(m, n) * closed.P1(l, s);
              EXPECT_NEAR(la[k]->factor[e] / closed.expected(cc) * closed.gamma(m, n, l, s), coulomb,
                          1e-14 * std::fabs(coulomb));
            }
        }
        EXPECT_EQ(A.dfmax, B.dfmax);
      }
    }
}

// With rmat the identity and bit 0 of irot set the lists are those of bit 0
// clear; formd3c_ leaves dlist3 and formd4c_ dlist2 and dlist3 as they were.
TEST(dfactors, IdentityRotationAndUnwrittenLists) {
  const double I3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double trns[kTrnsSize];
  gettrns_(I3, trns);
  for (int cls : {9, 14, 21}) {
    Quartet q(cls, 1, 1, 1);
    q.random_densities(cls, true);
    Lists A, B;
    run2c(q, A, 0);
    run2c(q, B, -1, trns);
    DList* la[3] = {A.l1.get(), A.l2.get(), A.l3.get()};
    DList* lb[3] = {B.l1.get(), B.l2.get(), B.l3.get()};
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(la[k]->count, lb[k]->count);
      for (int e = 0; e < la[k]->count; ++e) EXPECT_EQ(la[k]->factor[e], lb[k]->factor[e]);
    }
    Lists C, D;
    run3c(q, C, 0);
    C.l3->count = 7;
    C.l3->factor[0] = 42.0;
    run3c(q, D, -1, trns);
    ASSERT_EQ(C.l1->count, D.l1->count);
    ASSERT_EQ(C.l2->count, D.l2->count);
    for (int e = 0; e < C.l2->count; ++e) EXPECT_EQ(C.l2->factor[e], D.l2->factor[e]);
    run3c(q, C, 0);
    EXPECT_EQ(C.l3->count, 7);
    EXPECT_EQ(C.l3->factor[0], 42.0);
    run4c(q, C);
    EXPECT_EQ(C.l2->count, D.l2->count);
    EXPECT_EQ(C.l3->count, 7);
  }
}

}  // namespace
