// Per-operation symmetry tables: shell map, inverse index, p and d matrices,
// and the stage that carves and fills the tables of one driver call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "utils/format.h"
#include "utils/output.h"

using ov::mat::Sq;
using ov::symmetry::kMaxOps;

namespace {

constexpr int32_t kUnsupportedShellType = 3;

// Type and atom words of shell s (1-based) of the shell records (5 words per
// shell: type, primitives, first primitive, atom, pure mark).
int32_t shell_type(const int32_t* shell_info, int32_t s) { return shell_info[5 * (s - 1)]; }
int32_t shell_atom(const int32_t* shell_info, int32_t s) { return shell_info[5 * (s - 1) + 3]; }

// The system's 14-digit root of 3 and its reciprocal.
constexpr double kSqrt3 = 1.73205080756888;
constexpr double kRecipSqrt3 = 0.5773502691896248;

// Coordinates of the cartesian d components xx, yy, zz, xy, xz, yz.
constexpr int kA[6] = {1, 2, 3, 1, 1, 2};
constexpr int kB[6] = {1, 2, 3, 2, 3, 3};

[[noreturn]] void fail(const std::string& line) {
  ov::out::write_line("");
  ov::out::write_line(line);
  ovexit_(1);
}

// 3 x 3 view of one stored operation, R(r, c) at 3(c-1) + r.
struct Op {
  const double* m;
  double operator()(int r, int c) const { return m[3 * (c - 1) + (r - 1)]; }
};

// Cartesian d matrix of R into d (6 x 6, column order).
void cartesian_d(const Op& R, double* d) {
  const Sq t{d, 6};
  for (int k = 1; k <= 6; ++k) {
    const int c = kA[k - 1], e = kB[k - 1];
    for (int i = 1; i <= 6; ++i) {
      const int a = kA[i - 1], b = kB[i - 1];
      double v = k <= 3 ? R(a, c) * R(b, c) : R(a, c) * R(b, e) + R(a, e) * R(b, c);
      if (i >= 4 && k <= 3) v *= kSqrt3;
      if (i <= 3 && k >= 4) v *= kRecipSqrt3;
      t(i, k) = v;
    }
  }
}

// Pure d matrix of R into the leading 5 x 5 block of d (6 x 6, column order).
// Pure function i is the quadratic form r^T Q_i r; the image of function k,
// f(R^T r), has the form M_k = R Q_k R^T, and since the five Q_i are
// orthogonal under tr(Q_i Q_j) with the common norm 1.5, the coefficient of
// function i in that image is tr(Q_i M_k) / 1.5.
void pure_d(const Op& R, double* d) {
  const double h = kSqrt3 * 0.5;
  double Q[5][3][3] = {};
  Q[0][0][0] = -0.5;
  Q[0][1][1] = -0.5;
  Q[0][2][2] = 1.0;
  Q[1][0][0] = h;
  Q[1][1][1] = -h;
  Q[2][0][1] = Q[2][1][0] = h;
  Q[3][0][2] = Q[3][2][0] = h;
  Q[4][1][2] = Q[4][2][1] = h;
  const Sq u{d, 6};
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) u(i, k) = 0.0;
  for (int k = 0; k < 5; ++k) {
    double M[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c)
          for (int e = 0; e < 3; ++e) s += R(a + 1, c + 1) * Q[k][c][e] * R(b + 1, e + 1);
        M[a][b] = s;
      }
    for (int i = 0; i < 5; ++i) {
      double tr = 0.0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) tr += Q[i][a][b] * M[a][b];
      u(i + 1, k + 1) = tr * (2.0 / 3.0);
    }
  }
}

}  // namespace

void getsymi_(const int32_t& natoms, const int32_t& nops, const int32_t* atom_map_in,
              const double* op_mat, const int32_t& nshell, const int32_t* shell_info,
              int32_t* atom_map_out, int32_t* shell_map, int32_t* inverse, double* pmat,
              double* dmat_cart, double* dmat_pure, int32_t* scratch) {
  using ov::fmt::I;
  if (nops > kMaxOps)
    fail("  ***ERROR*** Too many symmetry operations:" + I(nops, 4) + " (at most" +
         I(kMaxOps, 3) + ")");
  for (int32_t s = 1; s <= nshell; ++s) {
    const int32_t t = shell_type(shell_info, s);
    if (t < 0 || t > 2) ovexit_(kUnsupportedShellType);
  }

  // first(a) = first shell whose atom is a or later, so that an atom without
  // shells gets an empty run; first(natoms + 1) closes the last run.
  int32_t* first = scratch;
  {
    int32_t s = 1;
    for (int32_t a = 1; a <= natoms + 1; ++a) {
      while (s <= nshell && shell_atom(shell_info, s) < a) ++s;
      first[a - 1] = s;
    }
  }
  auto nsh = [&](int32_t a) { return first[a] - first[a - 1]; };

  const Sq amap_in{atom_map_in, kMaxOps};
  const Sq smap{shell_map, kMaxOps};
  for (int32_t g = 1; g <= nops; ++g)
    for (int32_t h = 1; h <= natoms; ++h) {
      const int32_t img = amap_in(g, h);
      if (img < 1 || img > natoms)
        fail("  ***ERROR*** Symmetry operation" + I(g, 3) + " maps atom" + I(h, 5) +
             " onto atom" + I(img, 5) + ", which does not exist");
      if (nsh(img) != nsh(h))
        fail("  ***ERROR*** Atom" + I(h, 5) + " and its image" + I(img, 5) +
             " under symmetry operation" + I(g, 3) + " have different numbers of shells");
      for (int32_t t = 0; t < nsh(h); ++t) smap(g, first[h - 1] + t) = first[img - 1] + t;
    }

  for (int32_t l = 1; l <= nops; ++l) {
    const Op Rl{op_mat + 9 * (l - 1)};
    int32_t found = 0;
    for (int32_t j = 1; j <= nops && found == 0; ++j) {
      const Op Rj{op_mat + 9 * (j - 1)};
      double tr = 0.0;
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) tr += Rj(r, c) * Rl(c, r);
      if (std::abs(tr - 3.0) <= 1e-4) found = j;
    }
    if (found == 0)
      fail("  ***ERROR*** No inverse operation has been found for symmetry operation" + I(l, 3));
    inverse[l - 1] = found;
  }

  for (int32_t g = 1; g <= nops; ++g) {
    const Op R{op_mat + 9 * (g - 1)};
    cartesian_d(R, dmat_cart + 36 * (g - 1));
    pure_d(R, dmat_pure + 36 * (g - 1));
  }

  const Sq amap_out{atom_map_out, kMaxOps};
  for (int32_t h = 1; h <= natoms; ++h)
    for (int32_t g = 1; g <= nops; ++g) amap_out(g, h) = amap_in(g, h);
  for (int64_t w = 0; w < 9 * static_cast<int64_t>(nops); ++w) pmat[w] = op_mat[w];
}

namespace ov::symmetry {

void identity_operation(SymmetryTables& t, int32_t natoms) {
  t.nunique = 1;
  std::fill(t.umap, t.umap + int64_t{kMaxOps} * natoms, 0);
  for (int32_t i = 1; i <= natoms; ++i) t.umap[int64_t{kMaxOps} * (i - 1)] = i;
  std::fill(t.uops, t.uops + 9, 0.0);
  t.uops[0] = t.uops[4] = t.uops[8] = 1.0;
}

void operation_tables(SymmetryTables& t, int32_t natoms, int32_t nshell, const int32_t* shell_info, int32_t nops,
                      const int32_t* map, const double* ops) {
  getsymi_(natoms, nops, map, ops, nshell, shell_info, t.amap, t.smap, t.inverse, t.pmat, t.dmat,
           t.dmat + 36 * int64_t{nops}, t.scratch);
}

SymmetryTables symmetry_tables(const SymmetryRequest& r, ov::frame::WorkArray& w) {
  const int64_t ops = kMaxOps;
  SymmetryTables t;
  t.umap = w.ints(ops * r.natoms);
  t.uops = w.reals(9 * ops + 1);
  int32_t ok = 0, nirrep = 0, nrows = 0, complex_flag = 0;
  double chars[kRealTableValues] = {};
  char irlabels[3 * kRealTableLabels];
  std::memset(irlabels, ' ', sizeof irlabels);
  if (r.use_sym) {
    unqops_(r.restrict_diag ? 1 : 0, r.nops, r.natoms, r.atom_map, r.op_mat, t.nunique, t.umap, t.uops);
    chtabl_(r.group, r.axis_order, ok, nirrep, nrows, complex_flag, irlabels, chars, 3, 3);
    t.sao = ok == 1 && !r.formsv_failed;
  } else {
    identity_operation(t, r.natoms);
  }
  t.amap = w.ints(ops * r.natoms);
  t.smap = w.ints(ops * r.nshell);
  if (t.sao) t.U = w.reals(int64_t{r.nbf} * r.nbf + 1);
  t.inverse = w.ints(ops);
  t.pmat = w.reals(9 * ops + 1);
  t.dmat = w.reals(72 * ops + 1);
  t.scratch = w.ints(int64_t{r.natoms} + 1);
  if (t.sao) {
    operation_tables(t, r.natoms, r.nshell, r.shell_info, r.nops, r.atom_map, r.op_mat);
    char blklab[3 * kMaxSymBlocks];
    SymorbBlocks blocks{0, t.cnt, t.deg, blklab, 3, t.U, 0};
    symorb_({r.nshell,
             r.nbf,
             r.maxtype,
             r.nops,
             t.smap,
             t.pmat,
             t.dmat,
             t.dmat + 36 * int64_t{r.nops},
             r.first,
             r.count,
             {chars, nirrep, nrows, complex_flag, irlabels, 3}},
            blocks);
    t.sao = blocks.status == 0 && blocks.nblock > 0;
    t.nrep = t.sao ? blocks.nblock : 1;
  }
  operation_tables(t, r.natoms, r.nshell, r.shell_info, t.nunique, t.umap, t.uops);
  return t;
}

}  // namespace ov::symmetry
