// Orbital symmetry labels: ratios of image coefficients to a reference
// coefficient, rounded and matched against the integer character tables.
#include "abinitio/symmetry/symlabel.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/opcheck.h"
#include "utils/format.h"

namespace {

using ov::symmetry::kCharRows;
using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

constexpr double kSqrt3 = 1.73205080756888;
constexpr double kInvSqrt3 = 0.5773502691896248;
constexpr double kHalfSqrt3 = 0.86602540378444;
constexpr double kRefMin = 0.1;     // smallest reference coefficient
constexpr double kImageMin = 1e-6;  // smaller image values give a ratio 0

std::string name3(const char* s, int len) {
  std::string r(3, ' ');
  for (int i = 0; i < 3 && i < len; ++i) r[i] = s[i];
  return r;
}

// Groups with degenerate representations and their row in the correction
// table, in row order.
struct CorrectionKey {
  const char* family;
  int32_t n;
};
constexpr CorrectionKey kCorrectionRows[26] = {
    {"CNV", 3}, {"CNV", 4}, {"CNV", 5}, {"CNV", 6}, {"DNH", 3}, {"DNH", 4}, {"DNH", 5},
    {"DNH", 6}, {"DN ", 3}, {"DN ", 4}, {"DN ", 5}, {"DN ", 6}, {"CN ", 3}, {"CN ", 4},
    {"CN ", 5}, {"CN ", 6}, {"DND", 2}, {"DND", 3}, {"DND", 4}, {"DND", 5}, {"DND", 6},
    {"CNH", 3}, {"CNH", 4}, {"CNH", 5}, {"CNH", 6}, {"TD ", 3}};

// Td classes as operation_classes numbers them: E 1, C3 2, C2 3, S4 4, sd 5.
// Class-sum weights, and the weights of the two tetrahedral passes (a
// negative entry -w divides by w; the identity's entry is the value it is
// set to).
constexpr int32_t kTdWeight[6] = {0, 2, 1, 2, 1, 1};
constexpr int32_t kTdPassT[6] = {0, 3, 1, -2, -2, -2};
constexpr int32_t kTdPassE[6] = {0, 2, -4, -3, 1, 1};

// Operation classes of a correction row's group, with a check that the
// ratios do not outnumber its operations.
int32_t row_classes(int32_t row, int32_t nops, int32_t* cls) {
  if (row < 1 || row > 26) ov::symmetry::refuse_symmetry_input("Orbital labels: no correction row for the group");
  const CorrectionKey& key = kCorrectionRows[row - 1];
  const int32_t h = ov::symmetry::operation_classes(key.family, key.n, cls);
  if (nops > h)
    ov::symmetry::refuse_symmetry_input(("Number of symmetry operations" + ov::fmt::I(nops, 4) +
                                         " exceeds the order" + ov::fmt::I(h, 4) + " of group " + key.family)
                                            .c_str());
  return h;
}

double scaled(double x, int32_t w) { return w < 0 ? x / static_cast<double>(-w) : x * static_cast<double>(w); }

// What a basis function is: its atom, its position on the atom (1-based), and
// its kind with its index q in the p triple or d set.
enum class Kind { s, p, dcart, dpure };
struct Function {
  int32_t atom;
  int32_t pos;
  Kind kind;
  int32_t q;
};

}  // namespace

namespace ov::symmetry {

void d_function_matrix(const double* w, int32_t pure, double* T) {
  static const int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  auto W = [w](int r, int c) { return w[3 * r + c]; };
  // M(q, m): the coefficient of product m in the image of product q
  // (products xx, yy, zz, xy, xz, yz without normalisation).
  double M[6][6];
  for (int q = 0; q < 6; ++q)
    for (int m = 0; m < 6; ++m) {
      const int a = kPair[q][0], b = kPair[q][1], c1 = kPair[m][0], c2 = kPair[m][1];
      M[q][m] = c1 == c2 ? W(c1, a) * W(c1, b) : W(c1, a) * W(c2, b) + W(c2, a) * W(c1, b);
    }
  if (!pure) {
    // Mixed functions carry sqrt 3 more than the squares.
    for (int q = 0; q < 6; ++q)
      for (int m = 0; m < 6; ++m) {
        const bool row_mixed = q >= 3, col_mixed = m >= 3;
        double t = M[q][m];
        if (row_mixed && !col_mixed) t *= kSqrt3;
        if (!row_mixed && col_mixed) t *= kInvSqrt3;
        T[q + 6 * m] = t;
      }
    return;
  }
  // Pure functions in products (rows), and back: a traceless combination a
  // of products is sum t_m (pure m) with t1 = a_zz - (a_xx + a_yy)/2 scaled
  // by 2/3, t2 = (a_xx - a_yy)/sqrt 3, t3..t5 = a_xy, a_xz, a_yz over sqrt 3.
  const double S[5][6] = {{-0.5, -0.5, 1, 0, 0, 0},
                          {kHalfSqrt3, -kHalfSqrt3, 0, 0, 0, 0},
                          {0, 0, 0, kSqrt3, 0, 0},
                          {0, 0, 0, 0, kSqrt3, 0},
                          {0, 0, 0, 0, 0, kSqrt3}};
  for (int q = 0; q < 5; ++q) {
    double a[6] = {0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
      if (S[q][k] != 0.0)
        for (int l = 0; l < 6; ++l) a[l] += S[q][k] * M[k][l];
    const double t[5] = {(a[2] - 0.5 * (a[0] + a[1])) * (2.0 / 3.0), (a[0] - a[1]) * kInvSqrt3, a[3] * kInvSqrt3,
                         a[4] * kInvSqrt3, a[5] * kInvSqrt3};
    for (int m = 0; m < 5; ++m) T[q + 5 * m] = t[m];
  }
}

}  // namespace ov::symmetry

int32_t do_corr_(const char* group, const int32_t& n, int group_len) {
  const std::string g = name3(group, group_len);
  for (int32_t r = 0; r < 26; ++r)
    if (g == kCorrectionRows[r].family && n == kCorrectionRows[r].n) return r + 1;
  return 0;
}

void do_sym_cor_(const int32_t& row, const int32_t& nops, double* chi) {
  int32_t cls[kMaxOps];
  const int32_t h = row_classes(row, nops, cls);
  const bool td = row == 26;
  int32_t rep[kMaxOps], size[kMaxOps + 1] = {};
  for (int32_t j = 0; j < h; ++j) ++size[cls[j]];
  for (int32_t j = 0; j < nops; ++j) {
    rep[j] = j;
    for (int32_t i = 0; i < j; ++i)
      if (cls[i] == cls[j]) {
        rep[j] = i;
        break;
      }
  }
  for (int32_t j = 0; j < nops; ++j)
    if (rep[j] != j) chi[rep[j]] += chi[j];
  for (int32_t j = 0; j < nops; ++j)
    if (rep[j] != j) chi[j] = chi[rep[j]];
  for (int32_t j = 0; j < nops; ++j) {
    const int32_t w = td ? kTdWeight[cls[j]] : (size[cls[j]] == 1 ? 2 : 1);
    chi[j] *= static_cast<double>(w);
  }
}

void cnv_sym_int_(const int32_t& nops, const double* chi, int32_t* column) {
  for (int32_t j = 0; j < nops; ++j) {
    // Fortran NINT; ratios of coefficients stay far inside the int range,
    // and anything beyond it cannot match a character anyway.
    const double x = std::fmax(-1e9, std::fmin(1e9, chi[j]));
    column[j] = static_cast<int32_t>(std::lround(x));
  }
}

int32_t get_sym_lab_(const int32_t& nops, const int32_t& nirrep, const int32_t* table, const int32_t* column) {
  for (int32_t i = 0; i < nirrep; ++i) {
    bool same = true;
    for (int32_t j = 0; j < nops && same; ++j) same = table[i + kCharRows * j] == column[j];
    if (same) return i + 1;
  }
  return 0;
}

int32_t sym_td_cor_(const int32_t& nops, const int32_t& nirrep, const int32_t* table, const double* chi,
                    int32_t* column) {
  int32_t cls[kMaxOps];
  row_classes(26, nops, cls);
  double x[kMaxOps];
  for (const int32_t* pass : {kTdPassT, kTdPassE}) {
    x[0] = static_cast<double>(pass[1]);
    for (int32_t j = 1; j < nops; ++j) x[j] = scaled(chi[j], pass[cls[j]]);
    cnv_sym_int_(nops, x, column);
    if (const int32_t i = get_sym_lab_(nops, nirrep, table, column)) return i;
  }
  return 0;
}

void getsyml_(const int32_t& natoms, const int32_t& nbf, const int32_t& nshell, const int32_t* shell_info,
              const int32_t& nops, const char* group, const int32_t& n, const int32_t* atmap, const double* ops,
              int32_t* first_fn, int32_t* work, const double* C, char* labels, int group_len, int /*labels_len*/) {
  const std::string g = name3(group, group_len);
  auto set_label = [labels](int32_t k, const char* text) { std::memcpy(labels + 3 * (k - 1), text, 3); };
  if (g == "C1 ") {
    for (int32_t k = 1; k <= nbf; ++k) set_label(k, " A ");
    return;
  }
  for (int32_t k = 1; k <= nbf; ++k) set_label(k, "???");
  int32_t ok = 0, nirrep = 0;
  char irrep_labels[3 * kCharRows];
  int32_t table[kCharRows * kMaxOps];
  fillchar_(g.c_str(), n, nops, ok, nirrep, irrep_labels, table, 3, 3);
  if (!ok) return;
  ov::symmetry::require_atom_map(nops, natoms, atmap);

  // The functions of the basis, and each atom's first function and shells.
  std::vector<Function> fn;
  fn.reserve(static_cast<size_t>(nbf > 0 ? nbf : 0));
  std::vector<int32_t> first_shell(static_cast<size_t>(natoms), 0), shell_count(static_cast<size_t>(natoms), 0);
  for (int32_t a = 0; a < natoms; ++a) first_fn[a] = 0;
  for (int32_t s = 1; s <= nshell; ++s) {
    const int32_t* rec = shell_info + 5 * (s - 1);
    const int32_t type = rec[0], atom = rec[3], pure = rec[4];
    if (atom < 1 || atom > natoms || type < 0 || type > 2)
      ov::symmetry::refuse_symmetry_input(("Orbital labels: shell" + ov::fmt::I(s, 6) + " has type" +
                                           ov::fmt::I(type, 4) + " on atom" + ov::fmt::I(atom, 6))
                                              .c_str());
    if (first_shell[atom - 1] == 0) {
      first_shell[atom - 1] = s;
      first_fn[atom - 1] = static_cast<int32_t>(fn.size()) + 1;
    } else if (shell_info[5 * (s - 2) + 3] != atom) {
      ov::symmetry::refuse_symmetry_input("Orbital labels: the shells of an atom are not consecutive");
    }
    ++shell_count[atom - 1];
    const auto push = [&](Kind kind, int32_t q) {
      const int32_t index = static_cast<int32_t>(fn.size()) + 1;
      fn.push_back({atom, index - first_fn[atom - 1] + 1, kind, q});
    };
    if (type == 0) {
      push(Kind::s, 0);
    } else if (type == 1) {
      if (!pure) push(Kind::s, 0);
      for (int32_t q = 1; q <= 3; ++q) push(Kind::p, q);
    } else {
      const int32_t nd = pure ? 5 : 6;
      for (int32_t q = 1; q <= nd; ++q) push(pure ? Kind::dpure : Kind::dcart, q);
    }
  }
  if (static_cast<int64_t>(fn.size()) != nbf)
    ov::symmetry::refuse_symmetry_input(("Orbital labels: the shells hold" +
                                         ov::fmt::I(static_cast<int64_t>(fn.size()), 8) + " functions, not" +
                                         ov::fmt::I(nbf, 8))
                                            .c_str());
  // Equivalent atoms must carry the same shells for image functions to exist.
  for (int32_t a = 1; a <= natoms; ++a)
    for (int32_t k = 1; k <= nops; ++k) {
      const int32_t b = atmap[map_at(k, a)];
      bool same = shell_count[a - 1] == shell_count[b - 1];
      for (int32_t i = 0; same && i < shell_count[a - 1]; ++i) {
        const int32_t* sa = shell_info + 5 * (first_shell[a - 1] + i - 1);
        const int32_t* sb = shell_info + 5 * (first_shell[b - 1] + i - 1);
        same = sa[0] == sb[0] && sa[4] == sb[4];
      }
      if (!same)
        ov::symmetry::refuse_symmetry_input(("Orbital labels: operation" + ov::fmt::I(k, 3) + " carries atom" +
                                             ov::fmt::I(a, 6) + " onto atom" + ov::fmt::I(b, 6) +
                                             " with other shells")
                                                .c_str());
    }

  // d matrices of every operation, each kind built when first needed.
  std::vector<double> dcart, dpure;
  const int32_t row = do_corr_(g.c_str(), n, 3);
  const bool td = g == "TD ";
  double chi[kMaxOps];
  for (int32_t k = 1; k <= nbf; ++k) {
    const double* c = C + static_cast<int64_t>(nbf) * (k - 1);
    int32_t ref = 0;
    for (int32_t i = 1; i <= nbf && ref == 0; ++i)
      if (std::fabs(c[i - 1]) >= kRefMin) ref = i;
    if (ref == 0) continue;
    const Function& f = fn[ref - 1];
    const double cref = c[ref - 1];
    const double* T = nullptr;
    int32_t ncomp = 1, ld = 0;
    if (f.kind == Kind::p) {
      ncomp = 3;
    } else if (f.kind == Kind::dcart || f.kind == Kind::dpure) {
      const bool pure = f.kind == Kind::dpure;
      std::vector<double>& mats = pure ? dpure : dcart;
      ld = pure ? 5 : 6;
      if (mats.empty()) {
        mats.resize(static_cast<size_t>(ld * ld * nops));
        // Built for the inverse operation W^T and read transposed: column q
        // of T(W^T) turns the coefficients into coefficient q of the image
        // under W^T, as W^T does for p functions.  For the orthonormal pure
        // set this is T(W) read by rows; the Cartesian set is not
        // orthonormal, and T(W) read by rows gives no image coefficient
        // when W mixes the axes.
        for (int32_t j = 1; j <= nops; ++j) {
          const double* w = ops + op_at(j);
          const double wt[9] = {w[0], w[3], w[6], w[1], w[4], w[7], w[2], w[5], w[8]};
          ov::symmetry::d_function_matrix(wt, pure, mats.data() + ld * ld * (j - 1));
        }
      }
      T = mats.data();
      ncomp = ld;
    }
    for (int32_t j = 1; j <= nops; ++j) {
      const int32_t image = atmap[map_at(j, f.atom)];
      // Function m (1-based) of the reference shell's image on the image atom.
      const double* block = c + (first_fn[image - 1] + f.pos - f.q - 1);
      double v = 0.0;
      if (f.kind == Kind::s) {
        v = c[first_fn[image - 1] + f.pos - 2];
      } else if (f.kind == Kind::p) {
        const double* w = ops + op_at(j);
        for (int32_t m = 1; m <= 3; ++m) v += w[3 * (m - 1) + (f.q - 1)] * block[m - 1];
      } else {
        const double* t = T + ld * ld * (j - 1);
        for (int32_t m = 1; m <= ncomp; ++m) v += t[(m - 1) + ld * (f.q - 1)] * block[m - 1];
      }
      chi[j - 1] = std::fabs(v) > kImageMin ? v / cref : 0.0;
    }
    bool degenerate = false;
    int32_t* column = work + static_cast<int64_t>(nops) * (k - 1);
    cnv_sym_int_(nops, chi, column);
    for (int32_t j = 0; j < nops; ++j) degenerate = degenerate || std::abs(column[j]) != 1;
    bool corrected = false;
    if (row > 0 && degenerate) {
      do_sym_cor_(row, nops, chi);
      corrected = true;
    }
    cnv_sym_int_(nops, chi, column);
    int32_t match = get_sym_lab_(nops, nirrep, table, column);
    if (!match && td && corrected) match = sym_td_cor_(nops, nirrep, table, chi, column);
    if (!match && !corrected && row > 0) {
      do_sym_cor_(row, nops, chi);
      cnv_sym_int_(nops, chi, column);
      match = get_sym_lab_(nops, nirrep, table, column);
      if (!match && td) match = sym_td_cor_(nops, nirrep, table, chi, column);
    }
    if (match) std::memcpy(labels + 3 * (k - 1), irrep_labels + 3 * (match - 1), 3);
  }
}
