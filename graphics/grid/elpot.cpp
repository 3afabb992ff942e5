// Electrostatic potential on points: wave function and atomic charges.
#include "graphics/grid/elpot.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "abinitio/basis/basis.h"
#include "graphics/common/exit.h"
#include "graphics/common/text.h"
#include "graphics/grid/boys.h"
#include "graphics/grid/components.h"
#include "graphics/grid/gaussian.h"
#include "graphics/grid/polpot.h"

namespace ov::graphics {

namespace {

using namespace components;

constexpr int kCodeLimits = 12;
// This is compared with the largest of a primitive pair's four weights before the density is
// applied, so it is an absolute cutoff that ignores how large the density block is.
constexpr float kPairScreen = 1e-6f;
// Batch scratch of the layout: T row, Boys rows, evaluator rows.
constexpr int64_t kTRow = kBatchPoints, kBoysRowsWords = 5 * kBatchPoints, kEvaluatorWords = 7 * kBatchPoints;
// The evaluator calls use three integer rows at offsets 0, 1 and 2 batches. The second real
// pointer starts at row 1, so three real rows are reserved behind it.
constexpr int kEvaluatorIntRows = 3, kEvaluatorRealRows = 4;

// Functions of a shell in the Cartesian numbering.
int cartesian_functions(int kind) {
  // Kind 1 counts 4 because it is numbered as an L shell, s followed by x, y, z, even when the
  // shell has only the p part. Kinds outside 0..3 take no room.
  static constexpr int kCount[] = {1, 4, 6, 10};
  return kind >= 0 && kind <= 3 ? kCount[kind] : 0;
}

// A shell record is five ints: kind, primitive count, first primitive (1-based), atom (1-based)
// and the pure flag in slot 4. One flagged shell is enough to send the whole molecule through the
// Cartesian tables.
bool any_pure(int32_t shell_count, const int32_t* shells) {
  for (int32_t s = 0; s < shell_count; ++s)
    if (shells[5 * s + 4] != 0) return true;
  return false;
}

// Hermite R_tuv(P - C) at order 0 as polynomials: for t + u + v <= 4 the
// integer coefficient of (-2g)^m F_m (P - C)^(a, b, c), built once by the
// recurrence R^(n)_(t+1)uv = t R^(n+1)_(t-1)uv + X_PC R^(n+1)_tuv.
struct hermite_polynomials {
  // coef[t][u][v][m][a][b][c]
  double coef[5][5][5][5][5][5][5] = {};
  // Works upward in L = t + u + v, since a level at order n needs levels L-1 and L-2 at order n+1.
  // For t = 2 the result is X^2 at m = 2 plus 1 at m = 1, because R_200 = X R^(1)_100 + R^(1)_000.
  hermite_polynomials() {
    // r[n][t][u][v] as [m][a][b][c]; n + t + u + v <= 4.
    static double r[5][5][5][5][5][5][5][5];
    // The steps below add into r, so it must start at zero. It holds 5^8 doubles, about 3 MB,
    // which is why it is static and not on the stack.
    std::memset(r, 0, sizeof r);
    for (int L = 0; L <= 4; ++L)
      for (int n = 0; n + L <= 4; ++n)
        for (int t = 0; t <= L; ++t)
          for (int u = 0; u + t <= L; ++u) {
            const int v = L - t - u;
            auto& out = r[n][t][u][v];
            if (L == 0) {
              // The order n becomes the index m here. The factor (-2g)^m is left out, so the table
              // holds for every exponent and the caller multiplies the factor in.
              out[n][0][0][0] = 1;
              continue;
            }
            // Step down along the first axis with a positive index.
            int axis = t > 0 ? 0 : u > 0 ? 1 : 2;
            int idx[3] = {t, u, v};
            // Example: (t, u, v) = (0, 3, 1) steps along axis 1 with k = 2, so it reads (0, 2, 1)
            // times X and 2 times (0, 1, 1).
            const int k = idx[axis] - 1;  // R_(k+1) = k R_(k-1) + X R_k
            int lower[3] = {t, u, v};
            lower[axis] = k;
            const auto& one = r[n + 1][lower[0]][lower[1]][lower[2]];
            for (int m = 0; m < 5; ++m)
              for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                  for (int c = 0; c < 4; ++c) {
                    // The source has total index at most 3, so its powers stay below 4 and the
                    // raised power still fits the five places of its axis.
                    const double x = one[m][a][b][c];
                    if (x == 0) continue;
                    int e[3] = {a, b, c};
                    ++e[axis];
                    out[m][e[0]][e[1]][e[2]] += x;
                  }
            if (k >= 1) {
              lower[axis] = k - 1;
              const auto& two = r[n + 1][lower[0]][lower[1]][lower[2]];
              for (int m = 0; m < 5; ++m)
                for (int a = 0; a < 5; ++a)
                  for (int b = 0; b < 5; ++b)
                    for (int c = 0; c < 5; ++c) out[m][a][b][c] += k * two[m][a][b][c];
            }
          }
    // Only order n = 0 is needed afterwards; the higher orders were steps on the way.
    std::memcpy(coef, r[0], sizeof coef);
  }
};
const hermite_polynomials& hermite() {
  // Built on the first call and shared from then on; initialization of a local static is
  // thread-safe in C++.
  static const hermite_polynomials h;
  return h;
}

// The record's monomials of a class: (m, a, b, c) per entry.
struct record_entry {
  int m, a, b, c;
};
struct record_layout {
  std::vector<record_entry> entries[7];
  record_layout() {
    // The order of these entries is the order of Q, written by hermite_pair_coefficients and read
    // by add_pair_potential, so both must use this one list. Class 0 stays empty.
    for (int cls = 1; cls <= 6; ++cls) {
      const int K = boys_orders_of_class(cls) - 1;
      for (int m = 0; m <= K; ++m)
        for (int deg = m; deg >= std::max(0, 2 * m - K); --deg)
          for (int a = deg; a >= 0; --a)
            for (int b = deg - a; b >= 0; --b) entries[cls].push_back({m, a, b, deg - a - b});
    }
  }
};
const record_layout& layout() {
  static const record_layout l;
  return l;
}

void end_insufficient() {
  static const char kText[] = "Insufficient workspace";
  // The length passed leaves out the terminating null.
  graphics_exit_sf(&kCodeLimits, kText, static_cast<int>(sizeof kText - 1));
}

}  // namespace

// The pattern has all exponent bits set and a nonzero fraction, so it is a NaN. Callers can find
// marked points with isnan, but never by comparing for equality.
float missing_value() { return std::bit_cast<float>(0x7FF00000u); }

int pair_record_length(int pair_class) {
  return pair_class >= 1 && pair_class <= 6 ? static_cast<int>(layout().entries[pair_class].size()) : 0;
}

// The sums must follow the way elpot_on_points cuts up the workspace: two shell tables, the square
// pair table, then the evaluator rows. Any change there must be made here too.
elpot_layout elpot_layout_of(int32_t shell_count, const int32_t* shells, int32_t basis_count) {
  elpot_layout l;
  l.ints = 2 * int64_t{shell_count} + int64_t{basis_count} * basis_count + kEvaluatorIntRows * kBatchPoints;
  l.reals = kTRow + kBoysRowsWords + kEvaluatorRealRows * kBatchPoints;
  if (any_pure(shell_count, shells)) {
    int64_t nc = 0;
    for (int32_t s = 0; s < shell_count; ++s) nc += cartesian_functions(shells[5 * s]);
    // Pure shells need a second set of tables in the Cartesian numbering. A single pure d shell
    // has nc = 6, which adds 1 + 36 ints and 21 reals for the packed density.
    l.ints += shell_count + nc * nc;
    l.reals += nc * (nc + 1) / 2;
  }
  static_assert(kEvaluatorIntRows + kEvaluatorRealRows == kEvaluatorWords / kBatchPoints);
  return l;
}

int64_t elpot_driver_words(int32_t basis_count, int32_t shell_count) {
  const int64_t n = basis_count;
  // Computed in 64 bits because the squared terms outgrow 32 bits for large bases. With 10
  // functions and 4 shells the sum is 330 + 12 + 410 + 11664 = 12416.
  return n * (n + 1) / 2 * 6 + 3 * int64_t{shell_count} + n * (4 * n + 1) + 11664;
}

// Offsets are 1-based and follow from running sums, so shells must be listed in the order of their
// functions in the density. Readers subtract 1 before indexing.
void shell_function_offsets(const int32_t* shell_count, const int32_t* shells, int32_t* first, int32_t* counts) {
  int32_t next = 1;
  for (int32_t s = 0; s < *shell_count; ++s) {
    first[s] = next;
    counts[s] = ov::basis::functions_per_shell(shells[5 * s], shells[5 * s + 4]);
    next += counts[s];
  }
}

// Fills both halves of the square, so a lookup needs no ordering of its two indices. The pair (3,
// 2) gets 3 * 2 / 2 + 2 = 5 at both places, a 1-based position in the packed triangle.
void pair_index_tables(const int32_t* n, int32_t* pair_index) {
  const int64_t size = *n;
  for (int64_t i = 1; i <= size; ++i)
    for (int64_t j = 1; j <= i; ++j) {
      const auto p = static_cast<int32_t>(i * (i - 1) / 2 + j);
      pair_index[(i - 1) * size + (j - 1)] = p;
      pair_index[(j - 1) * size + (i - 1)] = p;
    }
}

// Same running sum as shell_function_offsets but with Cartesian counts. f shells take their 10
// places here although the kernel skips them, so later shells keep consistent numbers.
void cartesian_offsets(const int32_t* shell_count, const int32_t* shells, int32_t* nc, int32_t* first_cartesian) {
  int32_t next = 1;
  for (int32_t s = 0; s < *shell_count; ++s) {
    first_cartesian[s] = next;
    next += cartesian_functions(shells[5 * s]);
  }
  *nc = next - 1;
}

// C = A B for square matrices stored by columns. C is cleared before A and B are read, so it must
// not overlap either one.
void matmul_nn(const int32_t* n, float* C, const float* A, const float* B) {
  const int N = *n;
  const int bytes = static_cast<int>(sizeof(float)) * N * N;
  zero_bytes_f(&bytes, C);
  for (int j = 0; j < N; ++j)
    for (int k = 0; k < N; ++k)
      for (int i = 0; i < N; ++i) C[j * N + i] += A[k * N + i] * B[j * N + k];
}

// C = A^T B with the same storage and the same ban on overlap; each element is the dot product of
// a column of A with a column of B.
void matmul_tn(const int32_t* n, float* C, const float* A, const float* B) {
  const int N = *n;
  const int bytes = static_cast<int>(sizeof(float)) * N * N;
  zero_bytes_f(&bytes, C);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i)
      for (int k = 0; k < N; ++k) C[j * N + i] += A[i * N + k] * B[j * N + k];
}

// Turns each pure block S into M^T S M, so that contracting the result with Cartesian functions
// gives the same electron density as the pure block with pure functions. Shells that are already
// Cartesian are only copied to their new numbers.
void cartesian_density(const int32_t* shell_count, const int32_t* shells, const int32_t* nbf,
                       const int32_t* pair_index, const int32_t* first, const float* density, const int32_t* nc,
                       const int32_t* cartesian_pair_index, const int32_t* first_cartesian, float* cart_density) {
  // M by columns (6 x 6, pure rows 0..4, Cartesian columns 0..5).
  static const std::array<float, 36> M = [] {
    std::array<float, 36> m{};
    auto at = [&](int r, int c) -> float& { return m[c * 6 + r]; };
    // Row 0 is z^2 - (x^2 + y^2) / 2 and row 1 is (x^2 - y^2) times sqrt(3) / 2; the other three
    // pure functions are single Cartesian products. Row 5 stays zero, so the full 6 x 6 products
    // add nothing from it.
    at(0, 0) = -0.5f, at(0, 1) = -0.5f, at(0, 2) = 1.0f;
    at(1, 0) = 0.8660254f, at(1, 1) = -0.8660254f;
    at(2, 3) = at(3, 4) = at(4, 5) = 1.0f;
    return m;
  }();
  const int32_t n = *nbf, ncart = *nc;
  const int64_t packed = int64_t{ncart} * (ncart + 1) / 2;
  // Blocks skipped below, such as those with f shells, keep this zero.
  std::fill(cart_density, cart_density + packed, 0.0f);
  const int six = 6;
  for (int32_t i = 0; i < *shell_count; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      // Row shell: the lower kind, on equal kinds the lower number.
      int32_t r = j, c = i;
      if (shells[5 * i] < shells[5 * j]) std::swap(r, c);
      const int kr = shells[5 * r], kc = shells[5 * c];
      if (kr > 2 || kc > 2) continue;  // f shells are not evaluated
      const int pr = shells[5 * r + 4] != 0, pc = shells[5 * c + 4] != 0;
      const int nr = ov::basis::functions_per_shell(kr, pr), ncol = ov::basis::functions_per_shell(kc, pc);
      std::array<float, 36> S{}, T{};  // by columns
      for (int a = 0; a < nr; ++a)
        for (int b = 0; b < ncol; ++b) {
          const int32_t fa = first[r] + a, fb = first[c] + b;
          // Functions numbered past the basis have no density element; their place in the block
          // stays zero.
          if (fa > n || fb > n) continue;
          S[b * 6 + a] = density[pair_index[int64_t{fa - 1} * n + (fb - 1)] - 1];
        }
      // A p shell moves to the x, y, z places of an L shell.
      if (kr == 1 && pr) {
        for (int b = 0; b < 6; ++b) {
          // Runs from the top down so that no value is overwritten before it has moved. The three
          // p rows go from 0..2 to 1..3, and row 0, the s place, is cleared.
          for (int a = 3; a >= 1; --a) S[b * 6 + a] = S[b * 6 + a - 1];
          S[b * 6] = 0.0f;
        }
      }
      if (kc == 1 && pc) {
        // The same move for columns, again from the last one down.
        for (int b = 3; b >= 1; --b)
          for (int a = 0; a < 6; ++a) S[b * 6 + a] = S[(b - 1) * 6 + a];
        for (int a = 0; a < 6; ++a) S[a] = 0.0f;
      }
      if (kc == 2 && pc) {  // S M
        // The product goes to T first because matmul_nn clears its output before reading the
        // inputs.
        matmul_nn(&six, T.data(), S.data(), M.data());
        S = T;
      }
      if (kr == 2 && pr) {  // M^T S
        matmul_tn(&six, T.data(), M.data(), S.data());
        S = T;
      }
      const int cr = cartesian_functions(kr), cc = cartesian_functions(kc);
      for (int a = 0; a < cr; ++a)
        for (int b = 0; b < cc; ++b) {
          const int32_t fa = first_cartesian[r] + a, fb = first_cartesian[c] + b;
          // In a diagonal block (a, b) and (b, a) share one packed slot. Assigning instead of
          // adding keeps that element from being counted twice.
          cart_density[cartesian_pair_index[int64_t{fa - 1} * ncart + (fb - 1)] - 1] = S[b * 6 + a];
        }
    }
}

// Does all work of a primitive pair that does not depend on the point. The density block is folded
// into Hermite coefficients, which are then expanded into one number per record entry, so that
// each point only needs powers and Boys values.
void hermite_pair_coefficients(const float* w, float two_gamma, const float* h, const float* PA, const float* PB,
                               int pair_class, const float* G, float* Q) {
  // The pair's shells from its class: (low kind, high kind).
  static constexpr int kKinds[7][2] = {{0, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  const int ka = kKinds[pair_class][0], kb = kKinds[pair_class][1];
  double E[3][3][3][5];
  // Filled up to power 2 on both centers whatever the class; lower classes read only the part they
  // need.
  for (int x = 0; x < 3; ++x) axis_factors(PA[x], PB[x], h[0], 2, 2, E[x]);
  // Hermite coefficients c_tuv of the whole block.
  double ct[5][5][5] = {};
  for (int u = component_begin(ka); u < component_end(ka); ++u)
    for (int v = component_begin(kb); v < component_end(kb); ++v) {
      const float g = G[u * 10 + v];
      if (g == 0.0f) continue;
      // The index follows the caller's order of w: 0 for no p coefficient, 1 for the second shell
      // only, 2 for the first only, 3 for both. A p component on the first shell against s on the
      // second takes w[2].
      const int which = (uses_p_coefficient(u) ? 2 : 0) + (uses_p_coefficient(v) ? 1 : 0);
      const double gw = double{g} * w[which];
      const int* pu = kPowers[u];
      const int* pv = kPowers[v];
      for (int t = 0; t <= pu[0] + pv[0]; ++t)
        for (int s = 0; s <= pu[1] + pv[1]; ++s)
          for (int q = 0; q <= pu[2] + pv[2]; ++q)
            ct[t][s][q] += gw * E[0][pu[0]][pv[0]][t] * E[1][pu[1]][pv[1]][s] * E[2][pu[2]][pv[2]][q];
    }
  const hermite_polynomials& hp = hermite();
  const std::vector<record_entry>& entries = layout().entries[pair_class];
  const int K = boys_orders_of_class(pair_class) - 1;
  double scale[5];
  scale[0] = 1;
  // Supplies the (-2g)^m left out of the polynomial table, two_gamma being 2g.
  for (int m = 1; m < 5; ++m) scale[m] = scale[m - 1] * -double{two_gamma};
  for (size_t e = 0; e < entries.size(); ++e) {
    const record_entry& r = entries[e];
    double sum = 0;
    for (int t = 0; t <= K; ++t)
      for (int s = 0; s + t <= K; ++s)
        for (int q = 0; q + s + t <= K; ++q)
          if (ct[t][s][q] != 0) sum += ct[t][s][q] * hp.coef[t][s][q][r.m][r.a][r.b][r.c];
    // (P - C)^k = (-d)^k.
    const int sign = (r.a + r.b + r.c) % 2 ? -1 : 1;
    // The sign is merged in here because add_pair_potential uses powers of d = point - P, while
    // the table is written in P - C. Rounding to float comes last, after the double sum.
    Q[e] = static_cast<float>(sum * scale[r.m] * sign);
  }
}

// Adds to values, so calls for successive primitive pairs accumulate. Q and boys_rows must belong
// to the same pair and class.
void add_pair_potential(int pair_class, int batch_count, const float* px, const float* py, const float* pz,
                        float* values, const float* boys_rows, float Px, float Py, float Pz, const float* Q) {
  const std::vector<record_entry>& entries = layout().entries[pair_class];
  for (int i = 0; i < batch_count; ++i) {
    const double d[3] = {double{px[i]} - Px, double{py[i]} - Py, double{pz[i]} - Pz};
    double pw[3][5];
    for (int x = 0; x < 3; ++x) {
      pw[x][0] = 1;
      for (int k = 1; k < 5; ++k) pw[x][k] = pw[x][k - 1] * d[x];
    }
    double sum = 0;
    for (size_t e = 0; e < entries.size(); ++e) {
      const record_entry& r = entries[e];
      // Boys rows lie batch_count apart, not kBatchPoints, so a short last batch is packed
      // tighter. An entry (2, 1, 1, 0) multiplies row 2 by dx dy.
      sum += double{Q[e]} * boys_rows[r.m * batch_count + i] * pw[0][r.a] * pw[1][r.b] * pw[2][r.c];
    }
    values[i] = static_cast<float>(values[i] + sum);
  }
}

// Handles one batch, which must fit the scratch rows. Shells are expected in the Cartesian
// numbering, with pair_index and density to match. Results are added to values in atomic units;
// the caller converts them.
void electron_potential_on_points(const float* atom_xyz, const int32_t* shell_count, const int32_t* shells,
                                  const float* exponents, const float* coefficients,
                                  const int32_t* first_cartesian, const int32_t* nc, const int32_t* pair_index,
                                  const float* density, const float* charge_scale, const int32_t* batch_count,
                                  const float* px, const float* py, const float* pz, float* values, float* t_row,
                                  float* boys_rows, int32_t* evaluator_ints, float* evaluator_reals,
                                  const int32_t* semiempirical_code) {
  const int n = *batch_count;
  if (n < 1) return;
  const int64_t ncart = *nc;
  for (int32_t i = 0; i < *shell_count; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      const int32_t* si = shells + 5 * i;
      const int32_t* sj = shells + 5 * j;
      // With any code other than -1, only shell pairs on the same atom contribute.
      if (*semiempirical_code != -1 && si[3] != sj[3]) continue;
      if (si[0] > 2 || sj[0] > 2 || si[0] < 0 || sj[0] < 0) continue;
      // a: the lower kind; on equal kinds the outer shell.
      int32_t a = i, b = j;
      // The class table lists the lower kind first, so the shells are swapped to match; everything
      // below uses a and b, not i and j.
      if (sj[0] < si[0]) std::swap(a, b);
      const int32_t* sa = shells + 5 * a;
      const int32_t* sb = shells + 5 * b;
      const int pair_class = pair_class_of(sa[0], sb[0]);
      const float* A = atom_xyz + 3 * (sa[3] - 1);
      const float* B = atom_xyz + 3 * (sb[3] - 1);
      const float AB2 = (A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]);
      // Density block over components.
      float G[100] = {};
      const int ca0 = component_begin(sa[0]), ca1 = component_end(sa[0]);
      const int cb0 = component_begin(sb[0]), cb1 = component_end(sb[0]);
      auto function_of = [&](int32_t shell, int comp) {
        // Components are numbered across all kinds, so the start of the shell's kind is taken off
        // to get the place within the shell.
        return first_cartesian[shell] + comp - component_begin(shells[5 * shell]);
      };
      for (int u = ca0; u < ca1; ++u)
        for (int v = cb0; v < cb1; ++v) {
          const int64_t fu = function_of(a, u), fv = function_of(b, v);
          const float p = density[pair_index[(fu - 1) * ncart + (fv - 1)] - 1];
          // The shell loop visits each pair once, so off-diagonal blocks count double for the
          // symmetric density. A block of a shell with itself already holds both (u, v) and (v, u)
          // and keeps the factor 1.
          G[u * 10 + v] = (a == b ? 1.0f : 2.0f) * p * kComponentNorm[u] * kComponentNorm[v];
        }
      // Large enough for the longest record, 46 entries at K = 4.
      float Q[46];
      for (int32_t p = 0; p < sa[1]; ++p) {
        const int64_t ip = sa[2] - 1 + p;
        const float alpha = exponents[ip];
        // Slots 0 and 2 are summed into one coefficient for the components that do not use the p
        // coefficient of slot 1, which avoids a branch on the shell kind.
        const float s_p = coefficients[4 * ip] + coefficients[4 * ip + 2], p_p = coefficients[4 * ip + 1];
        for (int32_t q = 0; q < sb[1]; ++q) {
          const int64_t iq = sb[2] - 1 + q;
          const float beta = exponents[iq];
          const float s_q = coefficients[4 * iq] + coefficients[4 * iq + 2], p_q = coefficients[4 * iq + 1];
          const float gamma = alpha + beta;
          float P[3], PA[3], PB[3];
          for (int x = 0; x < 3; ++x) {
            P[x] = (alpha * A[x] + beta * B[x]) / gamma;
            PA[x] = P[x] - A[x];
            PB[x] = P[x] - B[x];
          }
          // The product of two Gaussians is one Gaussian at P times this factor, which shrinks as
          // the centers move apart and equals 1 when they coincide.
          const float K = std::exp(-alpha * beta * AB2 / gamma);
          // The minus sign is the negative charge of the electrons; 2 pi / gamma is the usual
          // factor of a Coulomb integral over a Gaussian of exponent gamma.
          const float prefactor = -(kTwoPi * *charge_scale / gamma) * K;
          const float w[4] = {s_p * s_q * prefactor, s_p * p_q * prefactor, p_p * s_q * prefactor,
                              p_p * p_q * prefactor};
          float largest = 0;
          for (float x : w) largest = std::max(largest, std::fabs(x));
          // Skipping here saves both the coefficient build and the Boys evaluation for the whole
          // batch.
          if (largest <= kPairScreen) continue;
          const float h[3] = {0.5f / gamma, 0.25f / (gamma * gamma), 0.75f / (gamma * gamma)};
          hermite_pair_coefficients(w, 2.0f * gamma, h, PA, PB, pair_class, G, Q);
          for (int k = 0; k < n; ++k) {
            const float dx = px[k] - P[0], dy = py[k] - P[1], dz = pz[k] - P[2];
            // The Boys argument T = gamma |r - P|^2, never negative for positive exponents.
            t_row[k] = gamma * (dx * dx + dy * dy + dz * dz);
          }
          boys_on_points(t_row, boys_rows, &pair_class, &n, evaluator_ints, evaluator_ints + kBatchPoints,
                         evaluator_reals, evaluator_reals + kBatchPoints, evaluator_ints + 2 * kBatchPoints);
          add_pair_potential(pair_class, n, px, py, pz, values, boys_rows, P[0], P[1], P[2], Q);
        }
      }
    }
}

// Adds the parts chosen by potential_kind in atomic units, then converts the totals once at the
// end. Values present on entry are added to and converted as well, so they must be in atomic units
// too.
void elpot_on_points(const int32_t* atom_count, const int32_t* nuclear_charges, const float* atom_xyz,
                     const int32_t* basis_count, const int32_t* shell_count, const int32_t* shells,
                     const float* exponents, const float* coefficients, elpot_workspace* workspace,
                     const int64_t* workspace_size, const float* density, const float* charge_scale,
                     const int32_t* point_count, const float* px, const float* py, const float* pz, float* values,
                     const int32_t* semiempirical_code, const int32_t* potential_kind, const float* mo_coefficients,
                     const float* orbital_energies, const int32_t* occupied_count) {
  const int32_t nshell = *shell_count, nbf = *basis_count;
  const bool pure = any_pure(nshell, shells);
  const elpot_layout need = elpot_layout_of(nshell, shells, nbf);
  // Checks both the stated size and the real lengths of the two arrays before any table is
  // written, since the pointers below are cut from them without further checks.
  if (*workspace_size < need.words() || static_cast<int64_t>(workspace->ints.size()) < need.ints ||
      static_cast<int64_t>(workspace->reals.size()) < need.reals)
    end_insufficient();

  int32_t* first = workspace->ints.data();
  int32_t* counts = first + nshell;
  int32_t* pairs = counts + nshell;
  int32_t* next_int = pairs + int64_t{nbf} * nbf;
  float* next_real = workspace->reals.data();
  shell_function_offsets(shell_count, shells, first, counts);
  pair_index_tables(basis_count, pairs);

  // The electronic kernel works in the Cartesian numbering.
  const int32_t* cfirst = first;
  // Without pure shells both numberings agree, so the kernel reads the molecule's own tables and
  // density and no copy is made.
  const int32_t* cpairs = pairs;
  const float* cdensity = density;
  int32_t nc = nbf;
  if (pure) {
    int32_t* first_cart = next_int;
    // Sets nc, which the sizes of all following pieces depend on, so it must run before they are
    // placed.
    cartesian_offsets(shell_count, shells, &nc, first_cart);
    int32_t* cart_pairs = first_cart + nshell;
    next_int = cart_pairs + int64_t{nc} * nc;
    pair_index_tables(&nc, cart_pairs);
    float* cart = next_real;
    next_real += int64_t{nc} * (nc + 1) / 2;
    cartesian_density(shell_count, shells, basis_count, pairs, first, density, &nc, cart_pairs, first_cart, cart);
    cfirst = first_cart;
    cpairs = cart_pairs;
    cdensity = cart;
  }
  // The batch scratch starts behind the Cartesian density if there is one, otherwise at the start
  // of the reals.
  float* t_row = next_real;
  float* boys_rows = t_row + kTRow;
  float* eval_reals = boys_rows + kBoysRowsWords;
  int32_t* eval_ints = next_int;

  const int32_t total = *point_count;
  const int32_t kind = *potential_kind;
  if (kind == kPotentialElectrostatic || kind == kPotentialBoth) {
    for (int32_t start = 0; start < total; start += kBatchPoints) {
      // The last batch may be short: two and a half batches of points give two full counts and one
      // half count.
      const int32_t count = std::min<int32_t>(kBatchPoints, total - start);
      electron_potential_on_points(atom_xyz, shell_count, shells, exponents, coefficients, cfirst, &nc, cpairs,
                                   cdensity, charge_scale, &count, px + start, py + start, pz + start,
                                   values + start, t_row, boys_rows, eval_ints, eval_reals, semiempirical_code);
    }
  }
  // The polarization kernel works in the molecule's own basis.
  if (kind == kPotentialPolarization || kind == kPotentialBoth) {
    const int32_t pure_switch = pure ? 1 : 0;
    for (int32_t start = 0; start < total; start += kBatchPoints) {
      const int32_t count = std::min<int32_t>(kBatchPoints, total - start);
      // Gets first and the original basis count, not the Cartesian tables, together with a switch
      // that tells it whether pure shells occur.
      polarization_potential_on_points(atom_xyz, shell_count, shells, exponents, coefficients, first, basis_count,
                                       &count, px + start, py + start, pz + start, values + start,
                                       semiempirical_code, &pure_switch, mo_coefficients, orbital_energies,
                                       occupied_count);
    }
  }
  if (kind != kPotentialPolarization) {
    for (int32_t p = 0; p < total; ++p) {
      double sum = 0;
      bool on_nucleus = false;
      for (int32_t a = 0; a < *atom_count; ++a) {
        const double dx = double{px[p]} - atom_xyz[3 * a], dy = double{py[p]} - atom_xyz[3 * a + 1],
                     dz = double{pz[p]} - atom_xyz[3 * a + 2];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Stops before the division by a vanishing distance; the remaining atoms no longer matter
        // because the point is marked as missing.
        if (d < kNucleusGuard) {
          on_nucleus = true;
          break;
        }
        sum += double{*charge_scale} * nuclear_charges[a] / d;
      }
      // The marker replaces the electronic part as well, and this must follow the kernels, which
      // add to values.
      values[p] = on_nucleus ? missing_value() : static_cast<float>(values[p] + sum);
    }
  }
  for (int32_t p = 0; p < total; ++p)
    if (!std::isnan(values[p])) values[p] *= kHartreeToKcal;
}

// Point charges take the place of the wave function here. The sum starts from the value already
// stored, which must be in atomic units because it is converted with the rest.
void charge_potential_on_points(const int32_t* atom_count, const float* atom_xyz, const float* charges,
                                const float* charge_scale, const int32_t* point_count, const float* px,
                                const float* py, const float* pz, float* values) {
  const bool unscaled = *charge_scale == 1.0f;
  for (int32_t p = 0; p < *point_count; ++p) {
    float sum = values[p];
    for (int32_t a = 0; a < *atom_count; ++a) {
      const float dx = px[p] - atom_xyz[3 * a], dy = py[p] - atom_xyz[3 * a + 1], dz = pz[p] - atom_xyz[3 * a + 2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d < kNucleusGuard) {
        // Discards everything summed so far for this point, including its incoming value.
        sum = missing_value();
        break;
      }
      sum += (unscaled ? charges[a] : *charge_scale * charges[a]) / d;
    }
    values[p] = sum;
  }
  for (int32_t p = 0; p < *point_count; ++p)
    if (!std::isnan(values[p])) values[p] *= kHartreeToKcal;
}

// Gathers the gradient and the potential together, then replaces the gradient by its unit
// direction and the potential by a signed gradient length. All four arrays are added to, so their
// incoming contents count.
void charge_potential_gradient_on_points(const int32_t* atom_count, const float* atom_xyz, const float* charges,
                                         const float* charge_scale, const int32_t* point_count, const float* px,
                                         const float* py, const float* pz, float* gx, float* gy, float* gz,
                                         float* values) {
  for (int32_t p = 0; p < *point_count; ++p) {
    bool on_atom = false;
    for (int32_t a = 0; a < *atom_count; ++a) {
      const float w = *charge_scale * charges[a];
      // The vector points from the grid point to the atom, which makes w D / d^3 the gradient of w
      // / d with respect to the point without an extra minus sign.
      const float Dx = atom_xyz[3 * a] - px[p], Dy = atom_xyz[3 * a + 1] - py[p], Dz = atom_xyz[3 * a + 2] - pz[p];
      const float d = std::sqrt(Dx * Dx + Dy * Dy + Dz * Dz);
      if (d < kNucleusGuard) {
        on_atom = true;
        break;
      }
      const float d3 = d * d * d;
      gx[p] += w * Dx / d3;
      gy[p] += w * Dy / d3;
      gz[p] += w * Dz / d3;
      values[p] += w / d;
    }
    if (on_atom) {
      // Overwrites the partial sums that atoms earlier in the list have already added.
      gx[p] = gy[p] = gz[p] = values[p] = missing_value();
      continue;
    }
    const float L = std::sqrt(gx[p] * gx[p] + gy[p] * gy[p] + gz[p] * gz[p]);
    if (L > 0) {
      gx[p] /= L;
      gy[p] /= L;
      gz[p] /= L;
    } else {
      // A vanishing gradient has no direction; zeros avoid a division by zero.
      gx[p] = gy[p] = gz[p] = 0.0f;
    }
    // The potential is used only for its sign. From zeroed arrays, a scaled charge of +1 at
    // distance 2 along x gives gx = 2 / 8 = 0.25 and potential 0.5, so the direction is (1, 0, 0)
    // and the value -0.25 kHartreeToKcal.
    values[p] = values[p] > 0 ? -kHartreeToKcal * L : kHartreeToKcal * L;
  }
}

}  // namespace ov::graphics
