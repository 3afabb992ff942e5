// Derivative recurrences against a generic evaluator of the rule written
// here, the worked forms of classes 8 and 13, the last element of class 21,
// the sharing of the siblings, and the derivative identity of the raising
// rule (generic builder of test_rys2d.h) with the coefficient sets formed
// from exponents, centres and roots, and the root sums of real Rys
// integrals against central differences of the oracle's primitive integral.
#include "abinitio/dderiv/drecur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/dderiv/test_components.h"
#include "abinitio/dderiv/test_rys2d.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/rys.h"

namespace {

using ov::dderiv::testing::types;

// NaN spreads through sums and products and compares unequal to everything, itself included, so a
// value that was wrongly read makes the comparison fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The value is exact in binary, so it can be compared with EXPECT_EQ. Random inputs cannot produce
// it: with |g| up to 1.5, coefficients up to 2 and powers up to 2, a result stays within 3 + 4 * 6
// = 27.
constexpr double kSentinel = -777.25;
// Class 21 is the largest, with 3 axes * 5 roots * 81 elements = 1215 values, so every class
// leaves at least one slot after its last value.
constexpr int kRoom = 1216;

// Shape of a class: d holds the number of powers per shell (type + 1), T the elements of one block
// and nr the roots. Blocks run over the roots inside each axis, which gives values() as the whole
// length.
struct Cls {
  int d[4];
  int T, nr;
  int values() const { return 3 * nr * T; }
};

// The root count must follow the same integer division as run in drecur.cpp, or the block offsets
// of test and code part. Class 8 has extents 1, 1, 2, 3, so T = 6, nr = (3 + 1) / 2 + 1 = 3 and 54
// values.
Cls cls_of(int c) {
  const int* t = types(c);
  Cls k{{t[0] + 1, t[1] + 1, t[2] + 1, t[3] + 1}, 1, (t[0] + t[1] + t[2] + t[3] + 1) / 2 + 1};
  k.T = k.d[0] * k.d[1] * k.d[2] * k.d[3];
  return k;
}

// Failure messages print the member as a number, so abcd is 0, abcc 1 and aacd 2.
enum class Member { abcd, abcc, aacd };
constexpr Member kMembers[] = {Member::abcd, Member::abcc, Member::aacd};

// Coefficients by shell i, j, k, l (the sharing applied by the caller of
// the evaluator) for nr roots, and cfac(nr, 3).
struct Coefs {
  // The slots of f follow the shells i, j, k, l, and cfac is indexed by axis * nr + root.
  std::vector<double> cfac, f[4];
};

// The rule written plainly: loops over powers, lowered terms by stride.
std::vector<double> evaluate(Member m, int c, const std::vector<double>& g, const Coefs& k) {
  const Cls K = cls_of(c);
  // Shell l runs fastest and i slowest. For class 21 the strides are 27, 9, 3, 1.
  const int stride[4] = {K.d[3] * K.d[2] * K.d[1], K.d[3] * K.d[2], K.d[3], 1};
  std::vector<double> out(K.values());
  const bool unit = m != Member::abcd;
  for (int ax = 0; ax < 3; ++ax)
    for (int r = 0; r < K.nr; ++r) {
      const int off = (ax * K.nr + r) * K.T;
      // The siblings take element 1 of the x and y blocks as 1 whatever is stored there. The z
      // block is read as stored for every member, since it carries the root weight.
      auto G = [&](int e0) { return (unit && ax < 2 && e0 == 0) ? 1.0 : g[off + e0]; };
      for (int e0 = 0; e0 < K.T; ++e0) {
        double v = k.cfac[ax * K.nr + r] * G(e0);
        for (int s = 0; s < 4; ++s) {
          // The power of shell s is a digit of e0. In class 21, e0 = 50 gives 1, 2, 1, 2, as 27 +
          // 18 + 3 + 2 = 50.
          const int n = e0 / stride[s] % K.d[s];
          // Without the guard a zero power would step into an element of other powers, or before
          // the block.
          if (n > 0) v += n * k.f[s][r] * G(e0 - stride[s]);
        }
        out[off + e0] = v;
      }
    }
  return out;
}

// Calls member m with the per-shell arrays of k (shared arrays taken from k's
// i or k slot) into dg.
void call(Member m, int c, const double* g, double* dg, const Coefs& k) {
  const int32_t ic = c;
  switch (m) {
    case Member::abcd: derivabcd_(g, dg, k.cfac.data(), k.f[0].data(), k.f[1].data(), k.f[2].data(), k.f[3].data(), ic); break;
    // Slot 2 stands for both k and l here, so whatever slot 3 holds has no effect on the result.
    case Member::abcc: derivabcc_(g, dg, k.cfac.data(), k.f[0].data(), k.f[1].data(), k.f[2].data(), ic); break;
    // Slot 0 stands for both i and j, and slot 1 is ignored.
    case Member::aacd: derivaacd_(g, dg, k.cfac.data(), k.f[0].data(), k.f[2].data(), k.f[3].data(), ic); break;
  }
}

// Makes the sharing of m explicit in k (so the evaluator sees it).
Coefs shared(Member m, Coefs k) {
  // The evaluator reads all four slots, while call passes only the shared one. Without this copy
  // the two would use different l coefficients. The argument is taken by value, so the caller's
  // set keeps its own slots.
  if (m == Member::abcc) k.f[3] = k.f[2];
  if (m == Member::aacd) k.f[1] = k.f[0];
  return k;
}

Coefs random_coefs(std::mt19937_64& rng, int nr) {
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  Coefs k;
  k.cfac.resize(3 * nr);
  for (double& v : k.cfac) v = u(rng);
  for (auto& f : k.f) {
    f.resize(nr);
    for (double& v : f) v = u(rng);
  }
  return k;
}

// Element 1 of the x and y blocks is random too, not 1, so a sibling that read it would disagree
// with the evaluator.
std::vector<double> random_g(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<double> g(kRoom);
  for (double& v : g) v = u(rng);
  return g;
}

// Gives the scale for tolerances over the first n values. A single element may be small through
// cancellation, so errors are measured against the largest one.
double block_max(const std::vector<double>& v, int n) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

TEST(drecur, EveryClassAndMemberFollowsTheRuleAndWritesOnlyItsValues) {
  std::mt19937_64 rng(8202);
  for (Member m : kMembers)
    for (int c = 7; c <= 21; ++c) {
      const Cls K = cls_of(c);
      const auto g = random_g(rng);
      const Coefs k = random_coefs(rng, K.nr);
      std::vector<double> dg(kRoom + 1, kSentinel);
      call(m, c, g.data(), dg.data(), k);
      // The member gets the unshared set and the evaluator the shared one, so agreement also shows
      // that the member picks the right slot for each shell.
      const auto want = evaluate(m, c, g, shared(m, k));
      const double tol = 1e-15 * block_max(want, K.values());
      for (int i = 0; i < K.values(); ++i) ASSERT_NEAR(dg[i], want[i], tol) << int(m) << " class " << c << " " << i;
      // The slot just past the class's last value must still hold the sentinel, which catches a
      // write beyond the end.
      EXPECT_EQ(dg[K.values()], kSentinel) << "class " << c;
      // No sentinel may be left among the values, so each of them was written.
      EXPECT_EQ(std::count(dg.begin(), dg.begin() + K.values(), kSentinel), 0);
    }
}

// Which shell arrays a member reads for a class: slot s of Coefs.
bool reads(Member m, const Cls& K, int s) {
  switch (m) {
    case Member::abcd: return K.d[s] > 1;
    // Slot 3 is never passed to this member. Slot 2 serves two shells and is reported as read for
    // every class, so the NaN test does not poison it.
    case Member::abcc: return s == 3 ? false : s == 2 ? true : K.d[s] > 1;
    // Slot 0 serves i and j, so it is read as soon as either of them has a power above zero.
    case Member::aacd: return s == 1 ? false : s == 0 ? (K.d[0] > 1 || K.d[1] > 1) : K.d[s] > 1;
  }
  return true;
}

TEST(drecur, UnreadArraysAndPositionsMayHoldNaN) {
  std::mt19937_64 rng(8203);
  for (Member m : kMembers)
    for (int c = 7; c <= 21; ++c) {
      const Cls K = cls_of(c);
      auto g = random_g(rng);
      const Coefs k = random_coefs(rng, K.nr);
      std::vector<double> ref(kRoom);
      call(m, c, g.data(), ref.data(), k);
      Coefs poisoned = k;
      for (int s = 0; s < 4; ++s) {
        // An array whose shell has only power 0 may hold NaN because run puts 0.0 in its place
        // instead of loading it.
        if (!reads(m, K, s)) std::fill(poisoned.f[s].begin(), poisoned.f[s].end(), kNaN);
        poisoned.f[s].push_back(kNaN);  // one past the roots
      }
      poisoned.cfac.push_back(kNaN);
      // Everything after the class's values is poisoned, so a read with the strides or root count
      // of a larger class would show.
      std::fill(g.begin() + K.values(), g.end(), kNaN);
      // The member abcd is left out because it does read element 1 of every block.
      if (m != Member::abcd)
        for (int ax = 0; ax < 2; ++ax)
          for (int r = 0; r < K.nr; ++r) g[(ax * K.nr + r) * K.T] = kNaN;
      std::vector<double> dg(kRoom);
      call(m, c, g.data(), dg.data(), poisoned);
      // The comparison is exact: the same class and member run on the same values they may read,
      // so poisoning the rest must not change a single bit.
      for (int i = 0; i < K.values(); ++i) ASSERT_EQ(dg[i], ref[i]) << int(m) << " class " << c << " " << i;
    }
}

// One coordinate and root: the block at g with the scalars given.
struct One {
  std::vector<double> g, cfac, fi, fj, fk, fl;
};

TEST(drecur, WorkedFormsOfClasses8And13) {
  std::mt19937_64 rng(8204);
  // Class 8 by derivabcd_, x block of root 1: e = 1 + n_l + 3 n_k.
  {
    const Cls K = cls_of(8);
    const auto g = random_g(rng);
    Coefs k = random_coefs(rng, K.nr);
    std::vector<double> dg(kRoom);
    call(Member::abcd, 8, g.data(), dg.data(), k);
    const double c = k.cfac[0], fk = k.f[2][0], fl = k.f[3][0];
    const double* G = g.data() - 1;  // 1-based
    // The last entry shows the pattern: element 6 = 1 + 2 + 3 * 1 has n_l = 2 and n_k = 1.
    // Lowering k steps back 3 to G[3], and lowering l steps back 1 to G[5] with a doubled
    // coefficient.
    const double want[6] = {c * G[1],
                            c * G[2] + fl * G[1],
                            c * G[3] + (fl + fl) * G[2],
                            c * G[4] + fk * G[1],
                            c * G[5] + fk * G[2] + fl * G[4],
                            c * G[6] + fk * G[3] + (fl + fl) * G[5]};
    for (int e = 0; e < 6; ++e) EXPECT_DOUBLE_EQ(dg[e], want[e]) << e;
  }
  // Class 13 by derivaacd_, x block (unit element 1) and z block of root 1.
  {
    const Cls K = cls_of(13);
    const auto g = random_g(rng);
    Coefs k = random_coefs(rng, K.nr);
    std::vector<double> dg(kRoom);
    call(Member::aacd, 13, g.data(), dg.data(), k);
    // The x and z axes take the two different paths of a sibling, the unit element and the stored
    // one.
    for (int ax : {0, 2}) {
      // The z block of root 1 starts after the six x and y blocks: 2 * 3 * 9 = 54.
      const int off = ax * K.nr * K.T;
      const double c = k.cfac[ax * K.nr], fk = k.f[2][0], fl = k.f[3][0];
      const double* G = g.data() + off - 1;
      const double g1 = ax == 0 ? 1.0 : G[1];
      // Only entries 1, 2 and 4 use g1, because only their sums reach element 1 directly or by
      // lowering one power. Element 9 has both powers at 2 and lowers to 6 and 8.
      const double want[9] = {c * g1,
                              c * G[2] + fl * g1,
                              c * G[3] + (fl + fl) * G[2],
                              c * G[4] + fk * g1,
                              c * G[5] + fk * G[2] + fl * G[4],
                              c * G[6] + fk * G[3] + (fl + fl) * G[5],
                              c * G[7] + (fk + fk) * G[4],
                              c * G[8] + (fk + fk) * G[5] + fl * G[7],
                              c * G[9] + (fk + fk) * G[6] + (fl + fl) * G[8]};
      for (int e = 0; e < 9; ++e) EXPECT_DOUBLE_EQ(dg[off + e], want[e]) << ax << " " << e;
    }
  }
}

TEST(drecur, LastElementOfClass21) {
  std::mt19937_64 rng(8205);
  const Cls K = cls_of(21);
  for (Member m : kMembers) {
    const auto g = random_g(rng);
    // Sharing the set before the call does not change what the member sees, but lets the formula
    // below use one slot per shell for all members.
    const Coefs k = shared(m, random_coefs(rng, K.nr));
    std::vector<double> dg(kRoom);
    call(m, 21, g.data(), dg.data(), k);
    for (int ax = 0; ax < 3; ++ax)
      for (int r = 0; r < K.nr; ++r) {
        const int off = (ax * K.nr + r) * K.T;
        const double* G = g.data() + off - 1;
        auto two = [&](int s) { return k.f[s][r] + k.f[s][r]; };
        // All four powers of element 81 are 2, so every coefficient is doubled, and the strides
        // 27, 9, 3, 1 lead back to elements 54, 72, 78 and 80.
        const double want = k.cfac[ax * K.nr + r] * G[81] + two(0) * G[54] + two(1) * G[72] + two(2) * G[78] +
                            two(3) * G[80];
        // The absolute part of the tolerance keeps the check meaningful when the five products
        // nearly cancel.
        EXPECT_NEAR(dg[off + 80], want, 1e-15 * std::fabs(want) + 1e-15) << int(m) << " " << ax << " " << r;
      }
  }
}

TEST(drecur, StrayClassCodesRunClass7) {
  std::mt19937_64 rng(8206);
  const auto g = random_g(rng);
  // Two roots are what class 7 needs; the stray code itself does not change the number of
  // coefficients read.
  const Coefs k = random_coefs(rng, 2);
  for (Member m : kMembers) {
    std::vector<double> want(kRoom, kSentinel);
    call(m, 7, g.data(), want.data(), k);
    // The codes lie on both sides of the range, with 6 and 22 the nearest outside it.
    for (int c : {0, 6, 22, 25}) {
      std::vector<double> dg(kRoom, kSentinel);
      // Debug builds stop at the assertion; release builds run class 7.
      EXPECT_DEBUG_DEATH(call(m, c, g.data(), dg.data(), k), "d class");
#ifdef NDEBUG
      // A debug build runs the call in a child process, so dg stays unfilled here and can only be
      // compared in a release build. The whole array is compared, sentinels included.
      EXPECT_EQ(dg, want) << c;
      // Class 7 writes 3 * 2 * 3 = 18 values, so index 18 is the first one it must leave.
      EXPECT_EQ(dg[18], kSentinel);
#endif
    }
  }
}

TEST(drecur, SiblingsShareTheirCoefficients) {
  std::mt19937_64 rng(8207);
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    auto g = random_g(rng);
    // The full member reads these elements, so they must hold 1 for it to agree with siblings that
    // assume 1.
    for (int ax = 0; ax < 2; ++ax)
      for (int r = 0; r < K.nr; ++r) g[(ax * K.nr + r) * K.T] = 1.0;
    const Coefs k = random_coefs(rng, K.nr);
    std::vector<double> full(kRoom), cc(kRoom), aa(kRoom);
    call(Member::abcd, c, g.data(), full.data(), shared(Member::abcc, k));
    call(Member::abcc, c, g.data(), cc.data(), k);
    const double tol = 1e-15 * block_max(full, K.values());
    for (int i = 0; i < K.values(); ++i) ASSERT_NEAR(cc[i], full[i], tol) << c << " " << i;
    // The reference is formed anew because this sibling shares i and j instead of k and l. The
    // tolerance from the first reference is kept.
    call(Member::abcd, c, g.data(), full.data(), shared(Member::aacd, k));
    call(Member::aacd, c, g.data(), aa.data(), k);
    for (int i = 0; i < K.values(); ++i) ASSERT_NEAR(aa[i], full[i], tol) << c << " " << i;

    // x/y element 1 is never read by the siblings; z element 1 is.
    for (Member m : {Member::abcc, Member::aacd}) {
      std::vector<double> base(kRoom), other(kRoom);
      call(m, c, g.data(), base.data(), k);
      auto g7 = g;
      for (int ax = 0; ax < 2; ++ax)
        for (int r = 0; r < K.nr; ++r) g7[(ax * K.nr + r) * K.T] = 7.0;
      call(m, c, g7.data(), other.data(), k);
      // Exact equality is required, since changing an element that is never read cannot alter any
      // result.
      EXPECT_EQ(base, other);
      auto gz = g;
      gz[2 * K.nr * K.T] += 0.5;
      call(m, c, gz.data(), other.data(), k);
      // The first z value is cfac times the z element 1 with no lowered term, so the added 0.5
      // must show there.
      EXPECT_NE(other[2 * K.nr * K.T], base[2 * K.nr * K.T]);
    }
  }
}

// ---- The derivative identity of the raising rule ----

using ov::dderiv::testing::Primitive;
using ov::dderiv::testing::Rys2d;
using ov::dderiv::testing::rys_terms;
using ov::dderiv::testing::RysTerms;

Primitive random_primitive(std::mt19937_64& rng) {
  // The exponents stay well above zero because zeta and eta are divisors in the coefficient sets.
  std::uniform_real_distribution<double> a(0.3, 2.5), x(-1.2, 1.2);
  Primitive q;
  for (int s = 0; s < 4; ++s) {
    q.alpha[s] = a(rng);
    for (double& v : q.centre[s]) v = x(rng);
  }
  return q;
}

// The four-array or three-array coefficient set of one atom, per root, from
// the closed forms in the product centres and u_r = 2 rho t2_r.
enum class Atom { i, j, ij, k, l_negated };

// The sets of i, j and ij have equal k and l coefficients and so fit derivabcc_; those of k and
// l_negated have equal i and j coefficients and fit derivaacd_. The ij set is the sum of i and j,
// and l_negated is the sum of i, j and k. The latter is minus the derivative of l, because moving
// all four centres together leaves the integral unchanged.
Coefs coefficient_set(Atom atom, const Primitive& q, const std::vector<double>& t2) {
  const int nr = static_cast<int>(t2.size());
  Coefs k;
  k.cfac.resize(3 * nr);
  for (auto& f : k.f) f.assign(nr, 0.0);
  const double ai = q.alpha[0], aj = q.alpha[1], ak = q.alpha[2], al = q.alpha[3];
  for (int r = 0; r < nr; ++r) {
    const RysTerms R = rys_terms(q, t2[r]);
    const double z = R.zeta, e = R.eta, u = 2 * R.rho * t2[r];
    const double bi = ai / z, bj = aj / z, gk = ak / e, gl = al / e;
    for (int c = 0; c < 3; ++c) {
      // Only cfac depends on the axis, through the differences of centres. The lowering
      // coefficients below depend on the root alone.
      const double QP = R.Q[c] - R.P[c], PAi = R.P[c] - q.centre[0][c];
      const double LK = q.centre[3][c] - q.centre[2][c];
      double v = 0;
      switch (atom) {
        case Atom::i: v = 2 * ai * PAi + bi * u * QP; break;
        // The term 2 * ai * PAi has the opposite sign to that of atom i, so it drops out of the ij
        // set.
        case Atom::j: v = bj * u * QP - 2 * ai * PAi; break;
        case Atom::ij: v = (bi + bj) * u * QP; break;
        case Atom::k: v = (2 * ak * al / e) * LK - u * gk * QP; break;
        case Atom::l_negated: v = u * (bi + bj - gk) * QP + (2 * ak * al / e) * LK; break;
      }
      k.cfac[c * nr + r] = v;
    }
    switch (atom) {
      case Atom::i:
        k.f[0][r] = -bj - bi * u / (2 * z);
        // Adding bi + bj turns the leading -bj of shell i into +bi for shell j, while the
        // root-dependent part stays the same.
        k.f[1][r] = k.f[0][r] + (bi + bj);
        k.f[2][r] = k.f[3][r] = bi * u / (2 * e);
        break;
      case Atom::j:
        k.f[0][r] = bj - bj * u / (2 * z);
        k.f[1][r] = k.f[0][r] - (bi + bj);
        k.f[2][r] = k.f[3][r] = bj * u / (2 * e);
        break;
      case Atom::ij:
        k.f[0][r] = k.f[1][r] = -(bi + bj) * u / (2 * z);
        k.f[2][r] = k.f[3][r] = (bi + bj) * u / (2 * e);
        break;
      case Atom::k:
        k.f[0][r] = k.f[1][r] = u * gk / (2 * z);
        k.f[2][r] = -u * gk / (2 * e) - gl;
        // The ket works like the bra: the leading -gl of shell k becomes +gk for shell l.
        k.f[3][r] = k.f[2][r] + (gk + gl);
        break;
      case Atom::l_negated: {
        // V collects the root-dependent parts of the i, j and k sets, which enter with weights bi,
        // bj and -gk.
        const double V = u * (bi + bj - gk);
        k.f[0][r] = k.f[1][r] = -V / (2 * z);
        k.f[2][r] = V / (2 * e) - gl;
        k.f[3][r] = k.f[2][r] + (gk + gl);
        break;
      }
    }
  }
  return k;
}

// Builders per root and axis, z element 1 = w (x, y: 1).
std::vector<Rys2d> builders(const Primitive& q, const std::vector<double>& t2, const std::vector<double>& w) {
  std::vector<Rys2d> b;
  // Builders are stored with the roots inside each axis, so entry ax * nr + r matches the block
  // order of g2d and can be indexed by block number.
  const int nr = static_cast<int>(t2.size());
  for (int ax = 0; ax < 3; ++ax)
    for (int r = 0; r < nr; ++r) {
      const RysTerms R = rys_terms(q, t2[r]);
      // Only the z builder carries the weight, so a product of the three axes contains it once.
      b.emplace_back(std::array<double, 4>{R.C[0][ax], R.C[1][ax], R.C[2][ax], R.C[3][ax]}, R.B10, R.B01, R.B00,
                     ax == 2 ? w[r] : 1.0);
    }
  return b;
}

std::array<int, 4> powers(const Cls& K, int e0) {
  // Shell i needs no remainder because it runs slowest and its quotient stays below d[0].
  return {e0 / (K.d[3] * K.d[2] * K.d[1]), e0 / (K.d[3] * K.d[2]) % K.d[1], e0 / K.d[3] % K.d[2], e0 % K.d[3]};
}

std::vector<double> g2d_of(const Cls& K, const std::vector<Rys2d>& b) {
  std::vector<double> g(kRoom, 0.0);
  for (int blk = 0; blk < 3 * K.nr; ++blk)
    for (int e0 = 0; e0 < K.T; ++e0) g[blk * K.T + e0] = b[blk].at(powers(K, e0));
  return g;
}

// sum over the shells s on the atom of 2 alpha_s I(n + 1_s) - n_s I(n - 1_s).
std::vector<double> raised(const Cls& K, const std::vector<Rys2d>& b, const Primitive& q,
                           std::initializer_list<int> shells) {
  std::vector<double> out(K.values());
  for (int blk = 0; blk < 3 * K.nr; ++blk)
    for (int e0 = 0; e0 < K.T; ++e0) {
      const auto p = powers(K, e0);
      double v = 0;
      for (int s : shells) {
        auto up = p, dn = p;
        // The raised power may lie one above the class's range, so it comes from the builder and
        // not from g2d. This makes the expected value independent of the recurrence being tested.
        ++up[s];
        v += 2 * q.alpha[s] * b[blk].at(up);
        // At power 0 the lowered term has the factor 0 and its index would be negative, so it is
        // skipped.
        if (p[s] > 0) {
          --dn[s];
          v -= p[s] * b[blk].at(dn);
        }
      }
      out[blk * K.T + e0] = v;
    }
  return out;
}

TEST(drecur, DerivativeIdentityOfTheRaisingRule) {
  std::mt19937_64 rng(8208);
  std::uniform_real_distribution<double> root(0.01, 0.99), weight(0.2, 1.0);
  struct Case {
    Atom atom;
    Member member;
    std::initializer_list<int> shells;
  };
  // Each atom is paired with the member whose sharing its set satisfies. For l_negated the
  // expected value sums shells 0, 1 and 2, which equals minus the derivative of shell l.
  const Case cases[] = {{Atom::i, Member::abcc, {0}},
                        {Atom::j, Member::abcc, {1}},
                        {Atom::ij, Member::abcc, {0, 1}},
                        {Atom::k, Member::aacd, {2}},
                        {Atom::l_negated, Member::aacd, {0, 1, 2}}};
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    for (int trial = 0; trial < 3; ++trial) {
      const Primitive q = random_primitive(rng);
      std::vector<double> t2(K.nr), w(K.nr);
      // Arbitrary roots and weights will do, because the identity holds for each root by itself
      // and not just for their sum.
      for (int r = 0; r < K.nr; ++r) t2[r] = root(rng), w[r] = weight(rng);
      const auto b = builders(q, t2, w);
      const auto g = g2d_of(K, b);
      for (const Case& cs : cases) {
        const Coefs k = coefficient_set(cs.atom, q, t2);
        std::vector<double> dg(kRoom);
        call(cs.member, c, g.data(), dg.data(), k);
        const auto want = raised(K, b, q, cs.shells);
        const double tol = 1e-13 * block_max(want, K.values());
        for (int i = 0; i < K.values(); ++i)
          ASSERT_NEAR(dg[i], want[i], tol) << "class " << c << " atom " << int(cs.atom) << " " << i;
      }
      // derivabcd_ for an atom carrying shells i and k: the two sets summed.
      Coefs ik = coefficient_set(Atom::i, q, t2);
      const Coefs kk = coefficient_set(Atom::k, q, t2);
      // In the summed set i differs from j and k differs from l, so neither sibling could take it
      // and the four-array member is needed. It reads the x and y element 1 from g, where the
      // builders put 1.
      for (size_t n = 0; n < ik.cfac.size(); ++n) ik.cfac[n] += kk.cfac[n];
      for (int s = 0; s < 4; ++s)
        for (int r = 0; r < K.nr; ++r) ik.f[s][r] += kk.f[s][r];
      std::vector<double> dg(kRoom);
      call(Member::abcd, c, g.data(), dg.data(), ik);
      const auto want = raised(K, b, q, {0, 2});
      const double tol = 1e-13 * block_max(want, K.values());
      for (int i = 0; i < K.values(); ++i) ASSERT_NEAR(dg[i], want[i], tol) << "class " << c << " atom ik " << i;
    }
  }
}

TEST(drecur, AtomOfTheBraPairIsTheSumOfItsShells) {
  std::mt19937_64 rng(8209);
  std::uniform_real_distribution<double> root(0.01, 0.99);
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    const Primitive q = random_primitive(rng);
    std::vector<double> t2(K.nr);
    for (double& v : t2) v = root(rng);
    // Random values suffice in place of real integrals: the recurrence is linear in its
    // coefficients, and the ij set is the sum of the other two for any g.
    auto g = random_g(rng);
    std::vector<double> di(kRoom), dj(kRoom), dij(kRoom);
    call(Member::abcc, c, g.data(), di.data(), coefficient_set(Atom::i, q, t2));
    call(Member::abcc, c, g.data(), dj.data(), coefficient_set(Atom::j, q, t2));
    call(Member::abcc, c, g.data(), dij.data(), coefficient_set(Atom::ij, q, t2));
    double m = 0;
    for (int i = 0; i < K.values(); ++i) m = std::max(m, std::fabs(dij[i]));
    // The tolerance scales with the largest element, since di and dj hold parts that cancel in
    // their sum.
    for (int i = 0; i < K.values(); ++i) ASSERT_NEAR(dij[i], di[i] + dj[i], 1e-14 * m) << c << " " << i;
  }
}

// ---- Derivatives of real integrals against the oracle ----

TEST(drecur, RootSumsAreDerivativesOfTheOracleIntegral) {
  vrysinit_();
  std::mt19937_64 rng(8210);
  std::uniform_real_distribution<double> a(0.4, 1.4), x(-0.9, 0.9);
  using ov::dderiv::testing::kCount;
  using ov::dderiv::testing::kExp;
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    const int* ty = types(c);
    Primitive q;
    for (int s = 0; s < 4; ++s) {
      q.alpha[s] = a(rng);
      for (double& v : q.centre[s]) v = x(rng);
    }
    // Roots, weights and the prefactor of the primitive quartet.
    const RysTerms R0 = rys_terms(q, 0.0);
    // These quantities, like P, Q and rho, do not depend on the root, so the terms for t2 = 0
    // serve to obtain them before the roots are known.
    const double zeta = R0.zeta, eta = R0.eta;
    double PQ2 = 0, AB2 = 0, CD2 = 0;
    for (int k = 0; k < 3; ++k) {
      PQ2 += (R0.P[k] - R0.Q[k]) * (R0.P[k] - R0.Q[k]);
      AB2 += (q.centre[0][k] - q.centre[1][k]) * (q.centre[0][k] - q.centre[1][k]);
      CD2 += (q.centre[2][k] - q.centre[3][k]) * (q.centre[2][k] - q.centre[3][k]);
    }
    // 2 pi^(5/2) / (zeta eta sqrt(zeta + eta)) times the two Gaussian products.
    const double Kpre = 2 * std::pow(M_PI, 2.5) / (zeta * eta * std::sqrt(zeta + eta)) *
                        std::exp(-q.alpha[0] * q.alpha[1] / zeta * AB2 - q.alpha[2] * q.alpha[3] / eta * CD2);
    std::vector<double> rw(2 * K.nr);
    // The result holds the nr roots first and their nr weights after them, which the next two
    // lines separate.
    ryscal_(R0.rho * PQ2, rw.data(), K.nr);
    std::vector<double> t2(rw.begin(), rw.begin() + K.nr), w(K.nr);
    // Putting the prefactor into the weights makes the plain root sums complete integrals,
    // comparable with the oracle without further scaling.
    for (int r = 0; r < K.nr; ++r) w[r] = Kpre * rw[K.nr + r];
    const auto g = g2d_of(K, builders(q, t2, w));

    // Derivative arrays of the four centres (the last one negated).
    std::vector<double> D[4];
    for (auto& d : D) d.assign(kRoom, 0.0);
    call(Member::abcc, c, g.data(), D[0].data(), coefficient_set(Atom::i, q, t2));
    call(Member::abcc, c, g.data(), D[1].data(), coefficient_set(Atom::j, q, t2));
    call(Member::aacd, c, g.data(), D[2].data(), coefficient_set(Atom::k, q, t2));
    call(Member::aacd, c, g.data(), D[3].data(), coefficient_set(Atom::l_negated, q, t2));
    // The fourth array holds minus the derivative, so its sign is turned back when the sums are
    // stored.
    const double sign[4] = {1, 1, 1, -1};

    std::vector<double> got, want;
    int comp[4];
    for (comp[0] = 0; comp[0] < kCount[ty[0]]; ++comp[0])
      for (comp[1] = 0; comp[1] < kCount[ty[1]]; ++comp[1])
        for (comp[2] = 0; comp[2] < kCount[ty[2]]; ++comp[2])
          for (comp[3] = 0; comp[3] < kCount[ty[3]]; ++comp[3]) {
            int l[4][3], e0[3];
            for (int s = 0; s < 4; ++s)
              for (int ax = 0; ax < 3; ++ax) l[s][ax] = kExp[ty[s]][comp[s]][ax];
            for (int ax = 0; ax < 3; ++ax)
              e0[ax] = ((l[0][ax] * K.d[1] + l[1][ax]) * K.d[2] + l[2][ax]) * K.d[3] + l[3][ax];
            for (int centre = 0; centre < 4; ++centre)
              for (int ax = 0; ax < 3; ++ax) {
                // The root sum takes the derivative array on the differentiated axis and g on the
                // other two, as the contraction loops do.
                double sum = 0;
                for (int r = 0; r < K.nr; ++r) {
                  double f = 1;
                  for (int b = 0; b < 3; ++b) {
                    const int pos = (b * K.nr + r) * K.T + e0[b];
                    f *= (b == ax) ? D[centre][pos] : g[pos];
                  }
                  sum += f;
                }
                // Central difference (h = 1e-4 bohr) of the oracle's integral.
                constexpr double h = 1e-4;
                long double fd = 0;
                for (int sg : {1, -1}) {
                  Primitive m = q;
                  // Only one coordinate of one centre moves; the copy keeps q unchanged for the
                  // next step.
                  m.centre[centre][ax] += sg * h;
                  fd += sg * ov::oracle::primitive_eri(m.alpha[0], m.centre[0].data(), l[0], m.alpha[1],
                                                       m.centre[1].data(), l[1], m.alpha[2], m.centre[2].data(),
                                                       l[2], m.alpha[3], m.centre[3].data(), l[3]);
                }
                got.push_back(sign[centre] * sum);
                // The error of a central difference falls with h squared, about 1e-8 here, so the
                // check below cannot be as tight as those against the raising rule.
                want.push_back(static_cast<double>(fd / (2 * h)));
              }
          }
    // One scale serves all components, centres and axes of the class, so derivatives that nearly
    // vanish are judged against the largest one.
    double m = 0;
    for (double v : want) m = std::max(m, std::fabs(v));
    for (size_t n = 0; n < got.size(); ++n) ASSERT_NEAR(got[n], want[n], 1e-7 * m) << "class " << c << " " << n;
  }
}

}  // namespace
