#include "abinitio/twoint/raffenetti.h"

#include <algorithm>

#include "abinitio/twoint/supermatrix.h"

using ov::twoint::pair_of;
using ov::twoint::position;

namespace {

// Edge of the index tiles of index_sets.
constexpr int32_t kTile = 16;

// Visits every index set i >= j >= k >= l once, with the 0-based positions
// of (ij|kl), (ik|jl) and (il|jk).  The three positions of different sets
// never meet, so the order of the visits does not change what a visitor
// that reads its three values before writing them computes.  The order
// taken: i from nbf down, then tiles of kTile values of j, k and l.  Each
// of the three positions has its column pair on i and its row pair on two
// of j, k, l, so within a tile the visits fall on a few dozen rows, each
// along a run of neighbouring columns: every cache line and page brought in
// serves several visits, where walking one index at a time meets a new row
// of the store (a new line, most often a new page) at nearly every visit.
template <class Visit>
void index_sets(int32_t nbf, int64_t npair, int64_t* off, Visit visit) {
  // Every pair below has its larger function first: p(a, b) = a(a-1)/2 + b
  // (supermatrix.h) without the table.
  const auto tri = [](int64_t a) { return a * (a - 1) / 2; };
  ov::twoint::set_pair_offsets(npair, off);
  for (int32_t i = nbf; i >= 1; --i)
    for (int32_t j0 = 1; j0 <= i; j0 += kTile) {
      const int32_t j1 = std::min(i, j0 + kTile - 1);
      for (int32_t k0 = 1; k0 <= j1; k0 += kTile) {
        const int32_t k1 = std::min(j1, k0 + kTile - 1);
        for (int32_t l0 = 1; l0 <= k1; l0 += kTile) {
          const int32_t l1 = std::min(k1, l0 + kTile - 1);
          for (int32_t j = std::max(j0, k0); j <= j1; ++j) {
            const int64_t ij = tri(i) + j;
            for (int32_t k = k0; k <= std::min(k1, j); ++k) {
              const int64_t ik = tri(i) + k, jk = tri(j) + k;
              for (int32_t l = l0; l <= std::min(l1, k); ++l) {
                const int64_t f = off[tri(k) + l - 1] + ij - 1;
                const int64_t h = off[tri(j) + l - 1] + ik - 1;  // p(j, l) <= p(i, k)
                const int64_t m = position(tri(i) + l, jk, off) - 1;
                visit(f, h, m);
              }
            }
          }
        }
      }
    }
}

template <class Real>
void to_raffenetti(int32_t nbf, int64_t npair, Real* sm, int64_t* off) {
  index_sets(nbf, npair, off, [sm](int64_t f, int64_t h, int64_t m) {
    const double a = sm[f], b = sm[h], c = sm[m];
    sm[f] = static_cast<Real>(a - 0.25 * (b + c));
    sm[h] = static_cast<Real>(b - 0.25 * (a + c));
    sm[m] = static_cast<Real>(c - 0.25 * (a + b));
  });
}

}  // namespace

// The pair lists and table are part of the interface; the walk computes the
// pairs it needs.
void raffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* /*lists*/, const int32_t* /*ia*/, int64_t* off) {
  to_raffenetti(nbf, npair, sm, off);
}

void raffsp_(int32_t nbf, int64_t npair, float* sm, const int32_t* /*lists*/, const int32_t* /*ia*/, int64_t* off) {
  to_raffenetti(nbf, npair, sm, off);
}

void unraffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* /*lists*/, const int32_t* /*ia*/, int64_t* off) {
  index_sets(nbf, npair, off, [sm](int64_t f, int64_t h, int64_t m) {
    const double a = sm[f], b = sm[h], c = sm[m];
    sm[f] = 1.2 * a + 0.4 * (b + c);
    sm[h] = 1.2 * b + 0.4 * (a + c);
    sm[m] = 1.2 * c + 0.4 * (a + b);
  });
}

void getexs_(int32_t nbf, int64_t npair, const double* sm, double* K, const int32_t* ia, const int32_t* lists,
             int64_t* off) {
  ov::twoint::set_pair_offsets(npair, off);
  for (int64_t P = 1; P <= npair; ++P) {
    const int32_t i = lists[P - 1], j = lists[npair + P - 1];
    for (int64_t Q = 1; Q <= P; ++Q) {
      const int32_t k = lists[Q - 1], l = lists[npair + Q - 1];
      const double iljk = sm[position(pair_of(ia, nbf, i, l), pair_of(ia, nbf, j, k), off) - 1];
      const double ikjl = sm[position(pair_of(ia, nbf, i, k), pair_of(ia, nbf, j, l), off) - 1];
      K[off[Q - 1] + P - 1] = 0.5 * (iljk + ikjl);
    }
  }
}

void getex_(int32_t nbf, int64_t npair, const double* X, double* K, const int32_t* ia, const int32_t* lists) {
  // Square-form element of pairs u and v, read in the triangle row >= column.
  const auto x = [X, npair](int64_t u, int64_t v) {
    return u >= v ? X[(v - 1) * npair + u - 1] : X[(u - 1) * npair + v - 1];
  };
  for (int64_t P = 1; P <= npair; ++P) {
    const int32_t i = lists[P - 1], j = lists[npair + P - 1];
    for (int64_t Q = 1; Q <= npair; ++Q) {
      const int32_t k = lists[Q - 1], l = lists[npair + Q - 1];
      K[(P - 1) * npair + Q - 1] =
          0.5 * (x(pair_of(ia, nbf, i, l), pair_of(ia, nbf, j, k)) + x(pair_of(ia, nbf, i, k), pair_of(ia, nbf, j, l)));
    }
  }
}
