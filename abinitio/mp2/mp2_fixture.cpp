/*
 * Supplies two closed-shell systems and slow reference sums to test MP2 code against. h2_sto3g
 * evaluates its integrals from closed formulas for s Gaussians, while synthetic_water draws random
 * numbers that have the symmetries of real integrals. Both set the sizes and the square store
 * first and then call finish_store, which derives the index tables and the packed store from them.
 * From there mo_all transforms the square store to MO integrals, and mp2_energy_plain sums the
 * energy from that array and the orbital energies.
 */
#include "abinitio/mp2/mp2_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "abinitio/twoint/supermatrix.h"

namespace ov::mp2::testing {

namespace {

using std::numbers::pi;

// The closed form divides by t, and t is 0 whenever the two centres coincide, as for integrals on
// one atom. The series 1 - t/3 takes over there; its next term, t^2/10, is below 1e-24.
double boys0(double t) { return t < 1e-12 ? 1.0 - t / 3.0 : 0.5 * std::sqrt(pi / t) * std::erf(std::sqrt(t)); }

// One contracted s function of hydrogen at z.
struct SFunction {
  double z;
  double alpha[3], coef[3];  // coefficients include the primitive norms
};

}  // namespace

// Indices count from 1. The square holds both triangles, so the bra and ket pairs may come in
// either order.
double ClosedShell::ao(int32_t p, int32_t q, int32_t r, int32_t s) const {
  const int64_t P = twoint::pair_index(p, q), Q = twoint::pair_index(r, s);
  return square[static_cast<size_t>((Q - 1) * npair + P - 1)];
}

// Both coefficient sets are stored by columns, MO p starting at p * n. The work grows as n^5 and
// the two arrays as n^4, which suits small bases only.
std::vector<double> plain_mo_integrals(int32_t nbf, int64_t npair, const std::vector<double>& square,
                                       const std::vector<double>& C1, const std::vector<double>& C2) {
  const size_t n = static_cast<size_t>(nbf);
  std::vector<double> a(n * n * n * n), b(a.size());
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q)
      for (size_t r = 0; r < n; ++r)
        for (size_t s = 0; s < n; ++s) {
          const int64_t P = twoint::pair_index(int64_t(p + 1), int64_t(q + 1));
          const int64_t Q = twoint::pair_index(int64_t(r + 1), int64_t(s + 1));
          a[((p * n + q) * n + r) * n + s] = square[static_cast<size_t>((Q - 1) * npair + P - 1)];
        }
  // Four quarter transformations, one index at a time, each a plain sum:
  // the first two with C1, the last two with C2.
  for (int step = 0; step < 4; ++step) {
    const std::vector<double>& C = step < 2 ? C1 : C2;
    // The sums below add into b, so it must be cleared before each step.
    std::fill(b.begin(), b.end(), 0.0);
    // Only the first index is transformed. The rotation then moves it to the back: pqrs becomes
    // qrsp', and after four steps the order is p'q'r's' again. Steps 0 and 1 therefore meet p and
    // q, steps 2 and 3 meet r and s.
    for (size_t p = 0; p < n; ++p)
      for (size_t q = 0; q < n; ++q)
        for (size_t r = 0; r < n; ++r)
          for (size_t s = 0; s < n; ++s)
            for (size_t m = 0; m < n; ++m)
              b[((p * n + q) * n + r) * n + s] += a[((m * n + q) * n + r) * n + s] * C[p * n + m];
    // Rotate the indices so the next step transforms the next one.
    for (size_t p = 0; p < n; ++p)
      for (size_t q = 0; q < n; ++q)
        for (size_t r = 0; r < n; ++r)
          for (size_t s = 0; s < n; ++s) a[((q * n + r) * n + s) * n + p] = b[((p * n + q) * n + r) * n + s];
  }
  return a;
}

std::vector<double> ClosedShell::mo_all() const { return plain_mo_integrals(nbf, npair, square, C, C); }

double ClosedShell::mo(const std::vector<double>& all, int32_t p, int32_t q, int32_t r, int32_t s) const {
  const size_t n = static_cast<size_t>(nbf);
  return all[((size_t(p - 1) * n + size_t(q - 1)) * n + size_t(r - 1)) * n + size_t(s - 1)];
}

// Needs nbf, npair and a complete square; a later change to the square does not reach packed
// unless this runs again.
void ClosedShell::finish_store() {
  ia.assign(static_cast<size_t>(nbf) * nbf, 0);
  lists.assign(static_cast<size_t>(2 * npair), 0);
  for (int32_t i = 1; i <= nbf; ++i)
    for (int32_t j = 1; j <= nbf; ++j) ia[size_t(j - 1) * nbf + size_t(i - 1)] = int32_t(twoint::pair_index(i, j));
  for (int32_t i = 1; i <= nbf; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const int64_t p = twoint::pair_index(i, j);
      // The first npair entries hold the larger index of each pair, the next npair the smaller
      // one.
      lists[size_t(p - 1)] = i;
      lists[size_t(npair + p - 1)] = j;
    }
  std::vector<int64_t> off(static_cast<size_t>(npair));
  twoint::set_pair_offsets(npair, off.data());
  packed.assign(static_cast<size_t>(twoint::supermatrix_elements(npair)), 0.0);
  for (int64_t P = 1; P <= npair; ++P)
    for (int64_t Q = P; Q <= npair; ++Q)
      packed[size_t(twoint::position(P, Q, off.data()) - 1)] = square[size_t((Q - 1) * npair + P - 1)];
}

ClosedShell h2_sto3g() {
  const double a[3] = {3.42525091, 0.62391373, 0.16885540}, d[3] = {0.15432897, 0.53532814, 0.44463454};
  SFunction f[2];
  for (int k = 0; k < 2; ++k) {
    f[k].z = k == 0 ? 0.0 : 1.4;
    for (int g = 0; g < 3; ++g) {
      f[k].alpha[g] = a[g];
      // (2a/pi)^(3/4) normalises a primitive s Gaussian, so the integral sums below need no
      // further norms.
      f[k].coef[g] = d[g] * std::pow(2.0 * a[g] / pi, 0.75);
    }
  }
  // Primitive-pair sums of the closed forms; R2 between the two centres.
  auto pairs = [&](int i, int j, auto term) {
    double v = 0.0;
    for (int g = 0; g < 3; ++g)
      for (int h = 0; h < 3; ++h) {
        // The product of two s Gaussians is one Gaussian of exponent p centred at P, damped by
        // exp(-mu R2). With equal exponents on the two atoms P is the midpoint, 0.7.
        const double al = f[i].alpha[g], be = f[j].alpha[h], p = al + be, mu = al * be / p;
        const double R2 = (f[i].z - f[j].z) * (f[i].z - f[j].z), P = (al * f[i].z + be * f[j].z) / p;
        v += f[i].coef[g] * f[j].coef[h] * term(p, mu, R2, P);
      }
    return v;
  };
  auto overlap = [](double p, double mu, double R2, double) { return std::pow(pi / p, 1.5) * std::exp(-mu * R2); };
  double S[2][2], H[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      S[i][j] = pairs(i, j, overlap);
      H[i][j] = pairs(i, j, [&](double p, double mu, double R2, double P) {
        // The kinetic energy is a multiple of the overlap; the loop then subtracts the attraction
        // to a unit charge at each of the two centres.
        double v = mu * (3.0 - 2.0 * mu * R2) * overlap(p, mu, R2, P);
        for (double zc : {0.0, 1.4}) v -= 2.0 * pi / p * std::exp(-mu * R2) * boys0(p * (P - zc) * (P - zc));
        return v;
      });
    }
  // The contractions are normalised already to about 1e-8; normalise fully.
  const double s0 = 1.0 / std::sqrt(S[0][0]);
  // Both functions share exponents and coefficients, so one factor normalises both. The
  // coefficients are scaled for the repulsion integrals still to come; S and H, already computed,
  // take the factor twice.
  for (auto& x : f)
    for (double& c : x.coef) c *= s0;
  for (auto& row : S)
    for (double& v : row) v *= s0 * s0;
  for (auto& row : H)
    for (double& v : row) v *= s0 * s0;

  ClosedShell s;
  s.nbf = 2;
  s.nocc = 1;
  s.npair = 3;
  s.square.assign(9, 0.0);
  auto eri = [&](int i, int j, int k, int l) {
    double v = 0.0;
    for (int g = 0; g < 3; ++g)
      for (int h = 0; h < 3; ++h)
        for (int u = 0; u < 3; ++u)
          for (int w = 0; w < 3; ++w) {
            const double a1 = f[i].alpha[g], a2 = f[j].alpha[h], a3 = f[k].alpha[u], a4 = f[l].alpha[w];
            const double p = a1 + a2, q = a3 + a4;
            const double P = (a1 * f[i].z + a2 * f[j].z) / p, Q = (a3 * f[k].z + a4 * f[l].z) / q;
            const double Rab = f[i].z - f[j].z, Rcd = f[k].z - f[l].z;
            // The prefactor carries the damping of both pairs; what remains is boys0 of the
            // squared distance between their centres P and Q.
            const double pre = 2.0 * std::pow(pi, 2.5) / (p * q * std::sqrt(p + q)) *
                               std::exp(-a1 * a2 / p * Rab * Rab - a3 * a4 / q * Rcd * Rcd);
            v += f[i].coef[g] * f[j].coef[h] * f[k].coef[u] * f[l].coef[w] * pre *
                 boys0(p * q / (p + q) * (P - Q) * (P - Q));
          }
    return v;
  };
  // Bra and ket pairs run independently, 3 x 3 = 9 combinations, so both triangles of the square
  // are filled.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= k; ++l) {
          const int64_t P = twoint::pair_index(i, j), Q = twoint::pair_index(k, l);
          s.square[size_t((Q - 1) * 3 + P - 1)] = eri(i - 1, j - 1, k - 1, l - 1);
        }
  s.finish_store();
  // Symmetry fixes the orbitals as the sum and difference of the two functions, so no SCF is
  // needed. The norms rely on S having been rescaled above.
  const double cg = 1.0 / std::sqrt(2.0 * (1.0 + S[0][1])), cu = 1.0 / std::sqrt(2.0 * (1.0 - S[0][1]));
  s.C = {cg, cg, cu, -cu};
  // Orbital energies of the Fock operator of the doubly occupied sigma_g.
  const std::vector<double> mo = s.mo_all();
  s.eps.resize(2);
  for (int p = 1; p <= 2; ++p) {
    const double* c = &s.C[size_t(p - 1) * 2];
    double h = 0.0;
    for (int m = 0; m < 2; ++m)
      for (int n = 0; n < 2; ++n) h += c[m] * c[n] * H[m][n];
    // For p = 1 both integrals are (11|11), so the energy is h + (11|11).
    s.eps[size_t(p - 1)] = h + 2.0 * s.mo(mo, p, p, 1, 1) - s.mo(mo, p, 1, 1, p);
  }
  return s;
}

ClosedShell synthetic_water() {
  ClosedShell s;
  s.nbf = 19;
  s.nocc = 5;
  s.ncore = 1;
  s.npair = twoint::pair_count(s.nbf);
  const size_t n = size_t(s.nbf), np = size_t(s.npair);
  // The fixed seed repeats the numbers from run to run. B is drawn before C from the same
  // generator, so reordering the draws changes both. The standard does not fix the distribution's
  // algorithm, so values can differ between standard libraries.
  std::mt19937_64 rng(20261227);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int nfac = 40;
  std::vector<double> B(np * nfac);
  // Later factors weigh less: 1 for k = 0 down to 1/4.9 for k = 39.
  for (size_t k = 0; k < size_t(nfac); ++k)
    for (size_t p = 0; p < np; ++p) B[k * np + p] = u(rng) / (1.0 + 0.1 * double(k));
  s.square.assign(np * np, 0.0);
  // A product B B^T is symmetric and positive semidefinite, as a real repulsion matrix is;
  // indexing by pairs supplies the symmetry within each pair.
  for (size_t P = 0; P < np; ++P)
    for (size_t Q = 0; Q < np; ++Q) {
      double v = 0.0;
      for (size_t k = 0; k < size_t(nfac); ++k) v += B[k * np + P] * B[k * np + Q];
      s.square[Q * np + P] = 0.1 * v;
    }
  s.finish_store();
  // Orthonormal columns by Gram-Schmidt of a random matrix.
  s.C.resize(n * n);
  for (double& c : s.C) c = u(rng);
  // Each projection uses the column as already reduced by the earlier ones. The dot product is
  // plain, so the orbitals are orthonormal for a unit overlap.
  for (size_t j = 0; j < n; ++j) {
    double* cj = &s.C[j * n];
    for (size_t k = 0; k < j; ++k) {
      const double* ck = &s.C[k * n];
      double d = 0.0;
      for (size_t m = 0; m < n; ++m) d += cj[m] * ck[m];
      for (size_t m = 0; m < n; ++m) cj[m] -= d * ck[m];
    }
    double norm = 0.0;
    for (size_t m = 0; m < n; ++m) norm += cj[m] * cj[m];
    for (size_t m = 0; m < n; ++m) cj[m] /= std::sqrt(norm);
  }
  s.eps.resize(n);
  // Occupied levels run from -20 to -4 and virtual ones from 1.7 to 5.6, so the MP2 denominators
  // stay well above zero.
  for (size_t p = 0; p < n; ++p) s.eps[p] = p < size_t(s.nocc) ? -20.0 + 4.0 * double(p) : 0.2 + 0.3 * double(p);
  return s;
}

// Sums over all ordered i, j and a, b, using no symmetry, and leaves out the first ncore orbitals.
// mo must have the layout of mo_all. The denominator is virtual minus occupied, hence the
// subtraction. With one occupied and one virtual orbital x = y, and the result is -x^2 / (2 (eps2
// - eps1)).
double mp2_energy_plain(const ClosedShell& s, const std::vector<double>& mo) {
  double e = 0.0;
  for (int32_t i = s.ncore + 1; i <= s.nocc; ++i)
    for (int32_t j = s.ncore + 1; j <= s.nocc; ++j)
      for (int32_t a = s.nocc + 1; a <= s.nbf; ++a)
        for (int32_t b = s.nocc + 1; b <= s.nbf; ++b) {
          const double x = s.mo(mo, i, a, j, b), y = s.mo(mo, i, b, j, a);
          e -= x * (2.0 * x - y) / (s.eps[size_t(a - 1)] + s.eps[size_t(b - 1)] - s.eps[size_t(i - 1)] -
                                    s.eps[size_t(j - 1)]);
        }
  return e;
}

}  // namespace ov::mp2::testing
