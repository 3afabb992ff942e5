/*
 * Averages a packed symmetric matrix over the operations of a point group, one set of equivalent
 * shell pairs at a time. symgcl_ checks its tables, then works on each pair that no operation
 * carries to a higher-ranked pair. It gathers every image block from F (trnsfr_), orients it
 * (rvrst_), rotates it (rtr_) and adds it to W. Only the complete sum is rotated back, by the
 * inverse operations, into the other pairs of the set. F is only read until the last loop
 * overwrites it with the scaled W.
 */
#include "abinitio/symmetry/symgcl.h"

#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::symmetry::kMaxOps;  // rows of the shell map
constexpr int32_t kMaxShellFn = 6;  // the block buffer is 6 x 6

// ovexit_ must not return: coming back from a [[noreturn]] function is undefined behaviour.
[[noreturn]] void fail(const std::string& line) {
  ov::out::write_line("");
  ov::out::write_line(line);
  ovexit_(1);
}

// apply() sends every count other than 1, 3 and 4 to the 6 x 6 d tables, so a count such as 2 or 7
// has to be refused beforehand.
bool valid_count(int32_t k) { return k == 1 || k == 3 || k == 4 || k == 5 || k == 6; }

// The tables of one call, 1-based.
struct Tables {
  const int32_t* map;
  const int32_t* first;
  const int32_t* nfn;
  // The stride is kMaxOps even when fewer operations are in use.
  int32_t image(int32_t g, int32_t s) const { return map[static_cast<int64_t>(s - 1) * kMaxOps + (g - 1)]; }
  int32_t fst(int32_t s) const { return first[s - 1]; }
  int32_t cnt(int32_t s) const { return nfn[s - 1]; }
};

// Image pair of shells (i, j) under operation g: a, b the images, (hi, lo)
// the same pair with hi >= lo.
struct ImagePair {
  int32_t a, b, hi, lo;
};
// a and b keep the order of i and j, so a < b tells the callers that the stored block (hi, lo) is
// the transpose of the block (a, b).
ImagePair image_pair(const Tables& t, int32_t g, int32_t i, int32_t j) {
  const int32_t a = t.image(g, i), b = t.image(g, j);
  return {a, b, a > b ? a : b, a > b ? b : a};
}

// The transformation D of a shell of k functions under operation g, applied
// to the k values v[0], v[stride], ... in place.
void apply(double* v, int64_t stride, int32_t k, int32_t g, const double* Rp, const double* Rd_cart,
           const double* Rd_pure) {
  if (k == 1) return;
  const double* R;
  int32_t off = 0, m = k, ld;
  if (k == 3 || k == 4) {
    R = Rp + 9 * static_cast<int64_t>(g - 1);
    ld = 3;
    off = k - 3;  // sp: the s function stays
    m = 3;
  } else {
    R = (k == 5 ? Rd_pure : Rd_cart) + 36 * static_cast<int64_t>(g - 1);
    // Pure d uses only 5 x 5 elements but keeps the stride of 6: element (1, 2), counted from 0,
    // sits at 1 + 6 * 2 = 13.
    ld = 6;
  }
  // The copy is needed because v is overwritten while later rows still use the old values.
  double old[kMaxShellFn];
  for (int32_t q = 0; q < m; ++q) old[q] = v[(off + q) * stride];
  for (int32_t p = 0; p < m; ++p) {
    double s = 0.0;
    for (int32_t q = 0; q < m; ++q) s += R[p + ld * q] * old[q];
    v[(off + p) * stride] = s;
  }
}

}  // namespace

void trnsfr_(double* P, double* B, const int32_t& i0, const int32_t& j0, const int32_t& ni,
             const int32_t& nj, const int32_t& mode, const int32_t* IA, const int32_t& n) {
  // In a diagonal block (r, c) and (c, r) share one packed element, so visiting both would add it
  // twice in mode 2.
  const bool diagonal = i0 == j0;
  for (int32_t c = 1; c <= nj; ++c)
    for (int32_t r = diagonal ? c : 1; r <= ni; ++r) {
      const int64_t row = i0 + r - 1, col = j0 + c - 1;
      double& p = P[static_cast<int64_t>(IA[(row - 1) + (col - 1) * static_cast<int64_t>(n)]) - 1];
      double& b = B[(r - 1) + static_cast<int64_t>(ni) * (c - 1)];
      switch (mode) {
        case 0:
          b = p;
          if (diagonal) B[(c - 1) + static_cast<int64_t>(ni) * (r - 1)] = p;
          break;
        case 1:
          p = b;
          break;
        default:
          p += b;
          break;
      }
    }
}

void rtr_(double* B, const int32_t& nr, const int32_t& nc, const int32_t& g, const double* Rp,
          const double* Rd_cart, const double* Rd_pure) {
  // Columns: row r of B (stride nr) gets D(nc) applied, B D^T; then rows:
  // column c (stride 1) gets D(nr), D (B D^T).
  for (int32_t r = 0; r < nr; ++r) apply(B + r, nr, nc, g, Rp, Rd_cart, Rd_pure);
  for (int32_t c = 0; c < nc; ++c) apply(B + static_cast<int64_t>(nr) * c, 1, nr, g, Rp, Rd_cart, Rd_pure);
}

void rvrst_(const double* A, double* B, const int32_t& nr, const int32_t& nc) {
  // Filling t first lets A and B be the same array. For a 3 x 6 block, A(1, 2) at 1 + 3 * 2 = 7
  // goes to 2 + 6 * 1 = 8.
  double t[kMaxShellFn * kMaxShellFn];
  for (int32_t c = 0; c < nc; ++c)
    for (int32_t r = 0; r < nr; ++r) t[c + nc * r] = A[r + nr * c];
  for (int32_t k = 0; k < nr * nc; ++k) B[k] = t[k];
}

void symgcl_(double* F, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
             const int32_t& nops, const int32_t* map, const int32_t* iop, const double* Rp,
             const double* Rd_cart, const double* Rd_pure, const int32_t* first, const int32_t* nfn) {
  using ov::fmt::I;
  const Tables t{map, first, nfn};

  // Every table entry is checked before anything is written.
  if (nops < 1 || nops > kMaxOps)
    fail("  ***ERROR*** SYMGCL: " + I(nops, 4) + " symmetry operations (1 to" + I(kMaxOps, 3) + " allowed)");
  for (int32_t g = 1; g <= nops; ++g)
    if (iop[g - 1] < 1 || iop[g - 1] > nops)
      fail("  ***ERROR*** SYMGCL: inverse" + I(iop[g - 1], 4) + " of symmetry operation" + I(g, 3) +
           " is not in the list");
  for (int32_t s = 1; s <= nshell; ++s) {
    if (!valid_count(t.cnt(s)))
      fail("  ***ERROR*** SYMGCL: shell" + I(s, 5) + " has" + I(t.cnt(s), 4) +
           " functions (1, 3, 4, 5 or 6 allowed)");
    // The sum is formed in 64 bits so that a large first index cannot overflow. First 5 with 3
    // functions ends at 5 + 3 - 1 = 7, which needs n >= 7.
    if (t.fst(s) < 1 || static_cast<int64_t>(t.fst(s)) + t.cnt(s) - 1 > n)
      fail("  ***ERROR*** SYMGCL: shell" + I(s, 5) + " lies outside the" + I(n, 6) + " basis functions");
  }
  for (int32_t s = 1; s <= nshell; ++s)
    for (int32_t g = 1; g <= nops; ++g) {
      const int32_t img = t.image(g, s);
      // The range test comes first because cnt(img) would otherwise read outside the table. Equal
      // counts guarantee that every image block fits the ni x nj shape.
      if (img < 1 || img > nshell || t.cnt(img) != t.cnt(s))
        fail("  ***ERROR*** SYMGCL: symmetry operation" + I(g, 3) + " maps shell" + I(s, 5) + " onto shell" +
             I(img, 5) + ", which does not match it");
    }

  const int64_t npair = ov::mat::packed_size(n);
  for (int64_t k = 0; k < npair; ++k) W[k] = 0.0;
  double buf[kMaxShellFn * kMaxShellFn];

  for (int32_t i = 1; i <= nshell; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      // If operation 2 swaps shells 1 and 2, pair (1, 1) goes to (2, 2) and is skipped, while (2,
      // 1) goes to a = 1, b = 2, again (2, 1), and is kept.
      bool representative = true;
      for (int32_t g = 1; g <= nops && representative; ++g) {
        const ImagePair p = image_pair(t, g, i, j);
        representative = !(p.hi > i || (p.hi == i && p.lo > j));
      }
      if (!representative) continue;

      const int32_t fi = t.fst(i), fj = t.fst(j), ni = t.cnt(i), nj = t.cnt(j);
      for (int32_t g = 1; g <= nops; ++g) {
        const ImagePair p = image_pair(t, g, i, j);
        const int32_t fh = t.fst(p.hi), fl = t.fst(p.lo), mode_gather = 0, mode_add = 2;
        trnsfr_(F, buf, fh, fl, t.cnt(p.hi), t.cnt(p.lo), mode_gather, IA, n);
        if (p.a < p.b) rvrst_(buf, buf, t.cnt(p.hi), t.cnt(p.lo));  // rows of a, columns of b
        rtr_(buf, t.cnt(p.a), t.cnt(p.b), g, Rp, Rd_cart, Rd_pure);
        trnsfr_(W, buf, fi, fj, ni, nj, mode_add, IA, n);
      }

      // W(i, j) must hold its full sum before this loop copies it. Operation 1 is the identity and
      // gives no new pair.
      for (int32_t g = 2; g <= nops; ++g) {
        const ImagePair p = image_pair(t, g, i, j);
        if (p.hi == i && p.lo == j) continue;
        bool later = false;  // each image is written once, by the last operation reaching it
        for (int32_t h = g + 1; h <= nops && !later; ++h) {
          const ImagePair q = image_pair(t, h, i, j);
          later = q.hi == p.hi && q.lo == p.lo;
        }
        if (later) continue;
        const int32_t mode_gather = 0, mode_store = 1;
        trnsfr_(W, buf, fi, fj, ni, nj, mode_gather, IA, n);
        // The sum used D(g) to bring the image onto (i, j), so the way back takes the inverse. The
        // result has rows of a and columns of b, hence the transposition when a < b.
        rtr_(buf, ni, nj, iop[g - 1], Rp, Rd_cart, Rd_pure);
        if (p.a < p.b) rvrst_(buf, buf, ni, nj);
        trnsfr_(W, buf, t.fst(p.hi), t.fst(p.lo), t.cnt(p.hi), t.cnt(p.lo), mode_store, IA, n);
      }
    }

  // Copies were made from unscaled sums, so one division serves all pairs. Elements that belong to
  // no shell pair come back as 0.
  const double scale = static_cast<double>(nops);
  for (int64_t k = 0; k < npair; ++k) F[k] = W[k] / scale;
}
