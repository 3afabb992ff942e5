// Polarization potential on points: the integral matrix of 1/|r - C| per
// point and its occupied-virtual sum.
#include "graphics/grid/polpot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/grid/boys.h"
#include "graphics/grid/components.h"

namespace ov::graphics {

namespace {

using namespace components;

constexpr int kCodeMemory = 2;

// The pure d transformation over components 5..10: kU[i][k] is the
// coefficient of Cartesian component 5 + k in new function 5 + i.  Row 0 is
// the spherical (r2) part a pure shell drops; rows 1..5 are z2, x2-y2, xy,
// xz, yz with the Cartesian normalisation (sqrt3 on xy, xz, yz) folded in.
constexpr float kU[6][6] = {
    {0.4472136f, 0.4472136f, 0.4472136f, 0, 0, 0}, {-0.5f, -0.5f, 1.0f, 0, 0, 0},
    {0.8660254f, -0.8660254f, 0, 0, 0, 0},         {0, 0, 0, kSqrt3, 0, 0},
    {0, 0, 0, 0, kSqrt3, 0},                       {0, 0, 0, 0, 0, kSqrt3},
};

// Highest angular momentum of a shell kind (an L shell reaches p).
int top_momentum(int kind) { return kind == 0 ? 0 : kind == 1 ? 1 : 2; }

// The components a shell contributes to V, in the order of its functions
// (for a pure d shell, the transformed functions 6..10); returns the count.
int contributed_components(int kind, int pure, int* out) {
  int n = 0;
  if (kind == 0) {
    out[n++] = 0;
  } else if (kind == 1) {
    for (int c = pure ? 1 : 0; c < 4; ++c) out[n++] = c;
  } else if (kind == 2) {
    for (int c = pure ? 5 : 4; c < 10; ++c) out[n++] = c;
  }
  return n;
}

// The program-wide scratch: V by columns and W = V C_occ (nbf x nocc).
struct polarization_scratch {
  std::vector<float> V;
  std::vector<long double> W;
};
polarization_scratch& scratch() {
  static polarization_scratch s;
  return s;
}

// J's rows (the b shell) or columns (the a shell) turned into the shell's
// functions: U^T on the row side or U on the column side of a pure d shell,
// the component norms otherwise.
void finish_side(double* J, int kind, int pure, bool rows) {
  const int begin = component_begin(kind), end = component_end(kind);
  auto at = [&](int s, int other) -> double& { return rows ? J[s * 10 + other] : J[other * 10 + s]; };
  if (kind == 2 && pure) {
    for (int other = 0; other < 10; ++other) {
      double t[6];
      for (int i = 0; i < 6; ++i) {
        t[i] = 0;
        for (int k = 0; k < 6; ++k) t[i] += double{kU[i][k]} * at(4 + k, other);
      }
      for (int i = 0; i < 6; ++i) at(4 + i, other) = t[i];
    }
    return;
  }
  for (int s = begin; s < end; ++s)
    for (int other = 0; other < 10; ++other) at(s, other) *= kComponentNorm[s];
}

}  // namespace

void polarization_integral_matrix(const float* atom_xyz, int32_t shell_count, const int32_t* shells,
                                  const float* exponents, const float* coefficients, const int32_t* first,
                                  int64_t nbf, int32_t semiempirical_code, const float* C, float* V) {
  std::fill(V, V + nbf * nbf, 0.0f);
  for (int32_t i = 0; i < shell_count; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      const int32_t* si = shells + 5 * i;
      const int32_t* sj = shells + 5 * j;
      if (semiempirical_code != -1 && si[3] != sj[3]) continue;
      if (si[0] < 0 || si[0] > 2 || sj[0] < 0 || sj[0] > 2) continue;
      // a: the lower kind (columns of J), b: the higher (rows).
      int32_t a = j, b = i;
      if (si[0] < sj[0]) std::swap(a, b);
      const int32_t* sa = shells + 5 * a;
      const int32_t* sb = shells + 5 * b;
      const int ka = sa[0], kb = sb[0];
      const float* A = atom_xyz + 3 * (sa[3] - 1);
      const float* B = atom_xyz + 3 * (sb[3] - 1);
      double AB2 = 0;
      for (int x = 0; x < 3; ++x) AB2 += (double{A[x]} - B[x]) * (double{A[x]} - B[x]);
      const int la = top_momentum(ka), lb = top_momentum(kb), L = la + lb;
      double J[100] = {};
      for (int32_t p = 0; p < sa[1]; ++p) {
        const int64_t ip = sa[2] - 1 + p;
        const double alpha = exponents[ip];
        const float coef_a[2] = {coefficients[4 * ip] + coefficients[4 * ip + 2], coefficients[4 * ip + 1]};
        for (int32_t q = 0; q < sb[1]; ++q) {
          const int64_t iq = sb[2] - 1 + q;
          const double beta = exponents[iq];
          const float coef_b[2] = {coefficients[4 * iq] + coefficients[4 * iq + 2], coefficients[4 * iq + 1]};
          const double gamma = alpha + beta;
          double PA[3], PB[3], PC[3];
          for (int x = 0; x < 3; ++x) {
            const double P = (alpha * A[x] + beta * B[x]) / gamma;
            PA[x] = P - A[x];
            PB[x] = P - B[x];
            PC[x] = P - C[x];
          }
          const double prefactor = -(double{kTwoPi} / gamma) * std::exp(-alpha * beta * AB2 / gamma);
          const float T = static_cast<float>(gamma * (PC[0] * PC[0] + PC[1] * PC[1] + PC[2] * PC[2]));
          float F[kBoysOrders];
          const int one = 1;
          RYSPOL(&T, F, &one);
          double E[3][3][3][5];
          for (int x = 0; x < 3; ++x) axis_factors(PA[x], PB[x], 0.5 / gamma, la, lb, E[x]);
          double R[5][5][5];
          cross_factors(L, 2 * gamma, PC, F, R);
          primitive_pair_integrals(ka, kb, coef_a, coef_b, prefactor, E, R, J);
        }
      }
      finish_side(J, kb, sb[4], true);
      finish_side(J, ka, sa[4], false);
      int cu[6], cv[6];
      const int nu = contributed_components(kb, sb[4], cu), nv = contributed_components(ka, sa[4], cv);
      for (int x = 0; x < nu; ++x)
        for (int y = 0; y < nv; ++y) {
          const int64_t fu = first[b] - 1 + x, fv = first[a] - 1 + y;
          if (fu >= nbf || fv >= nbf) continue;
          const auto value = static_cast<float>(J[cu[x] * 10 + cv[y]]);
          V[fu * nbf + fv] = value;
          V[fv * nbf + fu] = value;
        }
    }
}

bool reserve_polarization_scratch(int32_t basis_count, int32_t occupied_count) {
  polarization_scratch& s = scratch();
  const int64_t n = std::max<int32_t>(basis_count, 0), o = std::max<int32_t>(occupied_count, 0);
  std::vector<float> V;
  std::vector<long double> W;
  if (static_cast<int64_t>(s.V.size()) < n * n && !size_array(V, n * n)) return false;
  if (static_cast<int64_t>(s.W.size()) < n * o && !size_array(W, n * o)) return false;
  if (!V.empty()) s.V.swap(V);
  if (!W.empty()) s.W.swap(W);
  return true;
}

void release_polarization_scratch() {
  std::vector<float>().swap(scratch().V);
  std::vector<long double>().swap(scratch().W);
}

void axis_factors(double pa, double pb, double half_over_gamma, int la, int lb, double E[3][3][5]) {
  // E(i, j)_t is 0 beyond t = i + j; the step reads one entry past it.
  auto step = [&](const double* from, double* to, double shift, int top) {
    for (int t = 0; t <= top; ++t)
      to[t] = (t > 0 ? from[t - 1] * half_over_gamma : 0.0) + shift * from[t] + (t < top ? (t + 1) * from[t + 1] : 0.0);
    for (int t = top + 1; t < 5; ++t) to[t] = 0;
  };
  E[0][0][0] = 1;
  for (int t = 1; t < 5; ++t) E[0][0][t] = 0;
  for (int i = 0; i <= la; ++i) {
    if (i > 0) step(E[i - 1][0], E[i][0], pa, i);
    for (int j = 1; j <= lb; ++j) step(E[i][j - 1], E[i][j], pb, i + j);
  }
}

void cross_factors(int L, double two_gamma, const double* PC, const float* F, double R[5][5][5]) {
  // r[n][t][u][v] for n + t + u + v <= L; only those entries are read.
  double r[5][5][5][5];
  double scale = 1;
  for (int n = 0; n <= L; ++n, scale *= -two_gamma) r[n][0][0][0] = scale * F[n];
  for (int k = 1; k <= L; ++k)
    for (int n = 0; n + k <= L; ++n)
      for (int t = 0; t <= k; ++t)
        for (int u = 0; t + u <= k; ++u) {
          const int v = k - t - u;
          // Step down along the first axis with a positive index.
          const int axis = t > 0 ? 0 : u > 0 ? 1 : 2;
          int lower[3] = {t, u, v};
          const int m = --lower[axis];  // R_(m+1) = m R_(m-1) + X R_m
          double value = PC[axis] * r[n + 1][lower[0]][lower[1]][lower[2]];
          if (m >= 1) {
            --lower[axis];
            value += m * r[n + 1][lower[0]][lower[1]][lower[2]];
          }
          r[n][t][u][v] = value;
        }
  for (int t = 0; t <= L; ++t)
    for (int u = 0; t + u <= L; ++u)
      for (int v = 0; t + u + v <= L; ++v) R[t][u][v] = r[0][t][u][v];
}

void primitive_pair_integrals(int ka, int kb, const float* coef_a, const float* coef_b, double prefactor,
                              const double E[3][3][3][5], const double R[5][5][5], double* J) {
  for (int u = component_begin(kb); u < component_end(kb); ++u) {
    const double cu = coef_b[uses_p_coefficient(u) ? 1 : 0];
    if (cu == 0) continue;
    const int* pu = kPowers[u];
    for (int v = component_begin(ka); v < component_end(ka); ++v) {
      const double cv = coef_a[uses_p_coefficient(v) ? 1 : 0];
      if (cv == 0) continue;
      const int* pv = kPowers[v];
      const double* ex = E[0][pv[0]][pu[0]];
      const double* ey = E[1][pv[1]][pu[1]];
      const double* ez = E[2][pv[2]][pu[2]];
      double sum = 0;
      for (int t = 0; t <= pu[0] + pv[0]; ++t)
        for (int s = 0; s <= pu[1] + pv[1]; ++s)
          for (int q = 0; q <= pu[2] + pv[2]; ++q) sum += ex[t] * ey[s] * ez[q] * R[t][s][q];
      J[u * 10 + v] += cu * cv * prefactor * sum;
    }
  }
}

void polarization_potential_on_points(const float* atom_xyz, const int32_t* shell_count, const int32_t* shells,
                                      const float* exponents, const float* coefficients,
                                      const int32_t* first_functions, const int32_t* basis_count,
                                      const int32_t* batch_count, const float* px, const float* py, const float* pz,
                                      float* values, const int32_t* semiempirical_code, const int32_t* /*pure_switch*/,
                                      const float* mo_coefficients, const float* orbital_energies,
                                      const int32_t* occupied_count) {
  // The pure switch only says that some shell needs U; each d shell is
  // transformed by its own flag, so the switch is not read.
  const int count = *batch_count;
  const int64_t nbf = *basis_count, nocc = *occupied_count;
  // No virtual (or no occupied) orbitals: every sum is empty.
  if (count < 1 || nbf < 1 || nocc < 1 || nocc >= nbf) return;
  if (!reserve_polarization_scratch(*basis_count, *occupied_count)) {
    static const char kText[] = "!!Memory allocating polarization scratch space";
    graphics_exit_sf(&kCodeMemory, kText, static_cast<int>(sizeof kText - 1));
  }
  polpot_boys_tables();
  float* V = scratch().V.data();
  long double* W = scratch().W.data();
  const float* Cmo = mo_coefficients;
  for (int p = 0; p < count; ++p) {
    const float point[3] = {px[p], py[p], pz[p]};
    polarization_integral_matrix(atom_xyz, *shell_count, shells, exponents, coefficients, first_functions, nbf,
                                 *semiempirical_code, point, V);
    // Half transformation: W = V C_occ, then m = C_a^T W_i.
    for (int64_t i = 0; i < nocc; ++i)
      for (int64_t v = 0; v < nbf; ++v) {
        long double sum = 0;
        const float* Vrow = V + v * nbf;
        const float* Ci = Cmo + i * nbf;
        for (int64_t u = 0; u < nbf; ++u) sum += static_cast<long double>(Vrow[u]) * Ci[u];
        W[i * nbf + v] = sum;
      }
    long double total = 0;
    for (int64_t i = 0; i < nocc; ++i)
      for (int64_t a = nocc; a < nbf; ++a) {
        if (orbital_energies[i] == orbital_energies[a]) continue;
        const long double gap = static_cast<long double>(orbital_energies[i]) - orbital_energies[a];
        long double m = 0;
        const float* Ca = Cmo + a * nbf;
        const long double* Wi = W + i * nbf;
        for (int64_t v = 0; v < nbf; ++v) m += Ca[v] * Wi[v];
        total += m * m / gap;
      }
    values[p] = static_cast<float>(values[p] + 2 * total);
  }
}

}  // namespace ov::graphics
