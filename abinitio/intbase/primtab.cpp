/*
 * Prepares lookup tables for integral evaluation. One part lists the primitives in shell order,
 * tabulates the Gaussian product factor of every primitive pair and derives working coefficients,
 * in storage carved from a work array. The other part is independent of the geometry tables: for
 * each symmetry operation it multiplies per-shell sign rows into one sign per component quartet of
 * every class. Operations are checked in a separate pass first, so a rejected set leaves both sign
 * tables untouched.
 */
#include "abinitio/intbase/primtab.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/quartet.h"
#include "utils/format.h"
#include "utils/output.h"

using ov::intbase::kAllComponents;
using ov::intbase::kClassCount;
using ov::intbase::kClassCounts;
using ov::intbase::kClassStart;
using ov::intbase::kClassTypes;
using ov::intbase::kFirstDClass;

void exgen_(int32_t nshell, const int32_t* shell_info, int32_t ncxx, const double* EXX, const double* CXX,
            int32_t /*natoms*/, const double* coords, double* exponents, int32_t* atoms, int32_t nt,
            double* pair_factors, int32_t* offsets, double* coef) {
  // Shell and word are both 1-based: word(2, 3) reads shell_info[7].
  const auto word = [shell_info](int32_t s, int w) { return shell_info[5 * (s - 1) + (w - 1)]; };
  int64_t g = 0;
  for (int32_t s = 1; s <= nshell; ++s) {
    offsets[s - 1] = static_cast<int32_t>(g);
    // These asserts disappear when NDEBUG is defined, so callers must still size the arrays by the
    // rules they state.
    assert(g + word(s, 2) <= nt && "exgen_: nt is smaller than the shells' primitive count");
    assert(word(s, 3) >= 1 && word(s, 3) + word(s, 2) - 1 <= ncxx && "exgen_: a shell's primitives lie outside EXX");
    for (int32_t k = 1; k <= word(s, 2); ++k) {
      // The shell's first primitive and k both count from 1, hence the 2: first = 3 and k = 1 read
      // EXX[2].
      exponents[g] = EXX[word(s, 3) + k - 2];
      atoms[g] = word(s, 4);
      ++g;
    }
  }

  // E(p, q) at p + nt q (0-based), columns of nt.
  const int64_t ld = nt;
  // The index is 64-bit because nt squared can pass the int32 range: nt = 50000 gives 2.5e9.
  for (int64_t p = 0; p < nt; ++p) pair_factors[p + ld * p] = 1.0;
  for (int64_t p = 0; p + 1 < nt; ++p) {
    const double* rp = coords + 3 * (atoms[p] - 1);
    for (int64_t q = p + 1; q < nt; ++q) {
      const double* rq = coords + 3 * (atoms[q] - 1);
      const double dx = rp[0] - rq[0], dy = rp[1] - rq[1], dz = rp[2] - rq[2];
      const double r2 = dx * dx + dy * dy + dz * dz;
      const double ap = exponents[p], aq = exponents[q];
      // Primitives on one atom have r2 = 0 and give exactly 1. The exponents must be positive, or
      // the division may fail. One value is stored at both positions, so the table is exactly
      // symmetric.
      const double e = std::exp(-ap * aq * r2 / (ap + aq));
      pair_factors[q + ld * p] = e;
      pair_factors[p + ld * q] = e;
    }
  }

  // Unlike the lists above, coef keeps the primitive order of CXX. It must be indexed through a
  // shell's first-primitive word, not through offsets, when the two orders differ.
  ov::basis::working_coefficients(ncxx, CXX, coef);
}

namespace ov::intbase {

PrimitiveTables primitive_tables(const ov::basis::BasisView& b, int32_t natoms, const double* coords,
                                 ov::frame::WorkArray& w) {
  PrimitiveTables t;
  t.nt = b.shell_primitives();
  t.exponents = w.reals(t.nt);
  t.atoms = w.ints(t.nt);
  // Widening before the multiplication keeps the element count from overflowing 32 bits.
  t.pair_factors = w.reals(int64_t{t.nt} * t.nt);
  t.offsets = w.ints(b.nshell);
  t.coef = w.reals(4 * int64_t{b.nprim});
  exgen_(b.nshell, b.shell_info, b.nprim, b.EXX, b.CXX, natoms, coords, t.exponents, t.atoms, t.nt, t.pair_factors,
         t.offsets, t.coef);
  return t;
}

}  // namespace ov::intbase

namespace {

// Element (r, c), 1-based, of an n x n matrix stored by columns.
double at(const double* m, int n, int r, int c) { return m[(r - 1) + n * (c - 1)]; }

// The replicating path maps each basis function to plus or minus itself, so
// only operations with diagonal matrices can be used; anything else, or more
// operations than the tables have room for, stops the job.
[[noreturn]] void stop_bad_operations(int32_t nops, int32_t bad_op) {
  // A positive bad_op is the 1-based number of the operation at fault; 0 means there are too many.
  // The noreturn mark relies on the exit call at the end not returning normally.
  ov::out::write_line("");
  if (bad_op > 0)
    ov::out::write_line("  Symmetry operation" + ov::fmt::I(bad_op, 3) +
                        " has no diagonal matrix; integral replication cannot use it");
  else
    ov::out::write_line("  Integral replication takes at most" + ov::fmt::I(ov::intbase::kMaxSignOperations, 2) +
                        " symmetry operations, found" + ov::fmt::I(nops, 6));
  ov::out::write_line("");
  static const char kReason[] = "Symmetry operations unsuitable for integral replication";
  ovexitsf_(71, kReason, static_cast<int>(sizeof kReason - 1));
}

// Off-diagonal elements this small are rounding noise of a reflection or a
// two-fold rotation about a coordinate axis.
constexpr double kOffDiagonalTolerance = 1e-8;

}  // namespace

void genitr_(int32_t pure, int32_t nops, const double* ops, const double* dops, double* table1, double* table2) {
  if (nops > ov::intbase::kMaxSignOperations) stop_bad_operations(nops, 0);
  for (int32_t t = 1; t <= nops; ++t) {
    const double* r = ops + 9 * (t - 1);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        if (i != j && std::fabs(at(r, 3, i, j)) > kOffDiagonalTolerance) stop_bad_operations(nops, t);
  }

  for (int32_t t = 1; t <= nops; ++t) {
    const double* r = ops + 9 * (t - 1);
    const double* d = dops + 36 * (t - 1);
    // Sign rows by shell type: s, sp (s, x, y, z), d (cartesian or pure).
    double row[3][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
    // Entry 0 is the s component and keeps sign 1; x, y, z take the matrix diagonal.
    for (int i = 1; i <= 3; ++i) row[1][i] = at(r, 3, i, i);
    if (pure != 0) {
      // The index is not shifted here, so entry 0 stays 1 and the sixth diagonal element is
      // unused. The cartesian branch shifts by one and uses all six.
      for (int i = 1; i <= 5; ++i) row[2][i] = at(d, 6, i, i);
    } else {
      for (int i = 1; i <= 6; ++i) row[2][i - 1] = at(d, 6, i, i);
    }

    double* t1 = table1 + static_cast<int64_t>(t - 1) * kAllComponents;
    double* t2 = table2 + static_cast<int64_t>(t - 1) * kAllComponents;
    for (int c = 1; c <= kClassCount; ++c) {
      const auto& ty = kClassTypes[c];
      const auto& n = kClassCounts[c];
      const double* ra = row[ty[0]];
      const double* rb = row[ty[1]];
      const double* rc = row[ty[2]];
      const double* rd = row[ty[3]];
      const bool d_layout = c >= kFirstDClass;
      double* p1 = t1 + kClassStart[c];
      double* p2 = t2 + kClassStart[c];
      for (int a = 0; a < n[0]; ++a)
        for (int b = 0; b < n[1]; ++b)
          for (int k = 0; k < n[2]; ++k)
            for (int l = 0; l < n[3]; ++l) {
              // The signs multiply because an integral over functions that each map to plus or
              // minus themselves changes by the product: for x -> -x, (s s|s p_x) gets -1 and (s
              // s|p_x p_x) gets 1.
              const double s = ra[a] * rb[b] * rc[k] * rd[l];
              p1[((a * n[1] + b) * n[2] + k) * n[3] + l] = s;
              // For counts 1, 4, 1, 6 the quartet b = 1, l = 2 sits at 1*6 + 2 = 8 in table 1 and
              // at 2*4 + 1 = 9 in table 2. Both tables hold the same signs, and a reader must use
              // the table that matches its block layout.
              if (d_layout)
                p2[((l * n[2] + k) * n[1] + b) * n[0] + a] = s;
              else
                p2[((a * n[1] + b) * n[2] + k) * n[3] + l] = s;
            }
    }
  }
}
