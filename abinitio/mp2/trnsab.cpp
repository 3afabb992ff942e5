#include "abinitio/mp2/trnsab.h"

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

namespace {

// The store the quarter steps read: packed (with its row offsets) when off
// is set, else square.
struct Store {
  const double* G;
  int64_t npair;
  const int64_t* off;
  int32_t nbf;
  const int32_t* ia;
  bool packed() const { return off != nullptr; }
};

// First quarter for orbital i of C: four store columns per sweep on the
// square store, the screened coefficient loop on the packed one.
void first_quarter(const Store& s, const double* C, int32_t i, double* H) {
  if (s.packed())
    first_quarter_packed(i, s.nbf, C, s.npair, s.G, s.ia, s.off, H);
  else
    first_quarter_square(i, s.nbf, C, s.npair, s.G, s.ia, H);
}

void alpha_beta_block(const Store& s, int32_t range, int32_t ncore, int32_t na, const double* CA, const double* CB,
                      double* H, double* h, double* Q, double* g, double* f, double* W) {
  const int32_t nbf = s.nbf;
  const int32_t ilast = range == 1 ? na : nbf;
  if (ilast - ncore < 1) return;
  for (int32_t i = ncore + 1; i <= ilast; ++i) {
    first_quarter(s, CA, i, H);
    for (int32_t j = i; j <= nbf; ++j) {
      const int64_t r = pair(s.ia, nbf, i, j);
      second_quarter(j, nbf, CA, s.npair, s.ia, s.packed(), H, h, Q);
      for (int32_t k = ncore + 1; k <= nbf; ++k) {
        third_quarter(k, nbf, CB, Q, g);
        for (int32_t l = k; l <= nbf; ++l) f[l - 1] = fourth_quarter(l, nbf, CB, g);
        for (int32_t l = k; l <= nbf; ++l) W[at(r, pair(s.ia, nbf, l, k), s.npair)] = f[l - 1];
      }
    }
  }
}

void ov_block(const Store& s, int32_t spin, int32_t ncore, int32_t na, int32_t nb, const double* CA, const double* CB,
              double* H, double* h, double* Q, double* g, double* T) {
  if (spin < 1 || spin > 3) return;
  const int32_t nbf = s.nbf;
  const bool same = spin != 3;
  const double* C1 = spin == 2 ? CB : CA;
  const double* C2 = spin == 1 ? CA : CB;
  const int32_t occ1 = spin == 2 ? nb : na, occ2 = spin == 1 ? na : nb;
  const int64_t vir1 = nbf - occ1, vir2 = nbf - occ2;
  if (occ1 - ncore < 1) return;
  const int64_t N = int64_t{occ1 - ncore} * vir1;       // same spin: order of the triangle
  const int64_t NB = int64_t{nb - ncore} * (nbf - nb);  // alpha-beta: row length
  for (int32_t i = ncore + 1; i <= occ1; ++i) {
    first_quarter(s, C1, i, H);
    for (int32_t a = occ1 + 1; a <= nbf; ++a) {
      const int64_t P = (i - ncore - 1) * vir1 + (a - occ1);
      const int64_t base = same ? triangle_offset(P, N) : (P - 1) * NB;
      second_quarter(a, nbf, C1, s.npair, s.ia, s.packed(), H, h, Q);
      for (int32_t j = same ? i : ncore + 1; j <= occ2; ++j) {
        third_quarter(j, nbf, C2, Q, g);
        const int64_t row = base + (j - ncore - 1) * vir2 - occ2;  // + b: 1-based position
        for (int32_t b = same && j == i ? a : occ2 + 1; b <= nbf; ++b) T[row + b - 1] = fourth_quarter(b, nbf, C2, g);
      }
    }
  }
}

}  // namespace

void trnsab_(int32_t range, int32_t ncore, int32_t na, int32_t /*nb*/, int32_t nbf, const double* CA, const double* CB,
             int64_t npair, const double* G, const int32_t* ia, double* H, double* h, double* Q, double* g, double* f,
             double* W) {
  alpha_beta_block({G, npair, nullptr, nbf, ia}, range, ncore, na, CA, CB, H, h, Q, g, f, W);
}

void trnsabs_(int32_t range, int32_t ncore, int32_t na, int32_t /*nb*/, int32_t nbf, const double* CA,
              const double* CB, int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* h,
              double* Q, double* g, double* f, double* W) {
  ov::twoint::set_pair_offsets(npair, off);
  alpha_beta_block({G, npair, off, nbf, ia}, range, ncore, na, CA, CB, H, h, Q, g, f, W);
}

void ump2etr_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
              int64_t npair, const double* G, const int32_t* ia, double* H, double* h, double* Q, double* g,
              double* T) {
  ov_block({G, npair, nullptr, nbf, ia}, spin, ncore, na, nb, CA, CB, H, h, Q, g, T);
}

void ump2etrs_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
               int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* h, double* Q,
               double* g, double* T) {
  ov::twoint::set_pair_offsets(npair, off);
  ov_block({G, npair, off, nbf, ia}, spin, ncore, na, nb, CA, CB, H, h, Q, g, T);
}
