/*
 * Selects spin coefficients, occupied window and store view for the open-shell transformations and
 * leaves the quarter sums to the routines of quarters.h. The square and packed entry points share
 * one helper per task; the packed ones first fill the row offsets that their view carries. The
 * alpha-beta block is assembled here from rows handed to a callback, while ov_block produces the
 * ov block.
 */
#include "abinitio/mp2/trnsab.h"

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

namespace {

// W(pair(i, j), pair(k, l)) for alpha i = ncore+1 .. ilast, j >= i, beta k >
// ncore, l >= k.
void alpha_beta_block(const StoreView& s, int32_t range, int32_t ncore, int32_t na, const double* CA,
                      const double* CB, double* H, double* W) {
  const int32_t nbf = s.nbf;
  // With ncore = 1, na = 5 and nbf = 21, range 1 gives i = 2 .. 5 and any other value i = 2 .. 21.
  const int32_t ilast = range == 1 ? na : nbf;
  if (ilast - ncore < 1) return;
  std::vector<double> CAs;
  screened_copy(nbf, CA, s.packed(), CAs);
  QuarterScratch q;
  for_each_first_quarter(s, CA, ncore + 1, ilast, false, H, [&](int32_t i, const double* Hi) {
    quarter_rows(nbf, s.npair, s.ia, Hi, CAs.data(), i, CB, ncore + 1, nbf, ncore + 1, true, q,
                 [&](int32_t j, int32_t k, const double* z, int32_t rf) {
                   const int64_t r = pair(s.ia, nbf, i, j);
                   // z begins at orbital rf, hence l - rf. The mirrored element is not set:
                   // swapping the pairs would swap the spins and name a different integral.
                   for (int32_t l = k; l <= nbf; ++l) W[at(r, pair(s.ia, nbf, l, k), s.npair)] = z[l - rf];
                 });
  });
}

// The ov block of spin case 1 (alpha-alpha), 2 (beta-beta) or 3
// (alpha-beta); any other case writes nothing.
void ov_case(const StoreView& s, int32_t spin, int32_t ncore, int32_t na, int32_t nb, const double* CA,
             const double* CB, double* H, double* T) {
  if (spin < 1 || spin > 3) return;
  // Both pairs are beta in case 2 and alpha in case 1; case 3 puts alpha first. Only equal spins
  // make (ia|jb) symmetric, so only they use the triangle.
  ov_block(s, spin != 3, ncore, spin == 2 ? nb : na, spin == 1 ? na : nb, spin == 2 ? CB : CA, spin == 1 ? CA : CB,
           false, H, T);
}

}  // namespace

void trnsab_(int32_t range, int32_t ncore, int32_t na, int32_t /*nb*/, int32_t nbf, const double* CA, const double* CB,
             int64_t npair, const double* G, const int32_t* ia, double* H, double* /*h*/, double* /*Q*/, double* /*g*/, double* /*f*/,
             double* W) {
  alpha_beta_block({G, npair, nullptr, nbf, ia}, range, ncore, na, CA, CB, H, W);
}

void trnsabs_(int32_t range, int32_t ncore, int32_t na, int32_t /*nb*/, int32_t nbf, const double* CA,
              const double* CB, int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* /*h*/,
              double* /*Q*/, double* /*g*/, double* /*f*/, double* W) {
  // Must precede the block, whose view reads the packed store through off.
  ov::twoint::set_pair_offsets(npair, off);
  alpha_beta_block({G, npair, off, nbf, ia}, range, ncore, na, CA, CB, H, W);
}

void ump2etr_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
              int64_t npair, const double* G, const int32_t* ia, double* H, double* /*h*/, double* /*Q*/, double* /*g*/,
              double* T) {
  ov_case({G, npair, nullptr, nbf, ia}, spin, ncore, na, nb, CA, CB, H, T);
}

void ump2etrs_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
               int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* /*h*/, double* /*Q*/,
               double* /*g*/, double* T) {
  ov::twoint::set_pair_offsets(npair, off);
  ov_case({G, npair, off, nbf, ia}, spin, ncore, na, nb, CA, CB, H, T);
}
