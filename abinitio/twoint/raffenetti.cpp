#include "abinitio/twoint/raffenetti.h"

#include "abinitio/twoint/supermatrix.h"

using ov::twoint::pair_of;
using ov::twoint::position;

namespace {

// Visits every index set i >= j >= k >= l once: P = p(i, j) from npair
// down, Q = p(k, l) from p(j, j) down, with the 0-based positions of
// (ij|kl), (ik|jl) and (il|jk).
template <class Visit>
void index_sets(int32_t nbf, int64_t npair, const int32_t* lists, const int32_t* ia, int64_t* off, Visit visit) {
  ov::twoint::set_pair_offsets(npair, off);
  for (int64_t P = npair; P >= 1; --P) {
    const int32_t i = lists[P - 1], j = lists[npair + P - 1];
    for (int64_t Q = pair_of(ia, nbf, j, j); Q >= 1; --Q) {
      const int32_t k = lists[Q - 1], l = lists[npair + Q - 1];
      const int64_t f = off[Q - 1] + P - 1;
      const int64_t h = position(pair_of(ia, nbf, i, k), pair_of(ia, nbf, j, l), off) - 1;
      const int64_t m = position(pair_of(ia, nbf, i, l), pair_of(ia, nbf, j, k), off) - 1;
      visit(f, h, m);
    }
  }
}

template <class Real>
void to_raffenetti(int32_t nbf, int64_t npair, Real* sm, const int32_t* lists, const int32_t* ia, int64_t* off) {
  index_sets(nbf, npair, lists, ia, off, [sm](int64_t f, int64_t h, int64_t m) {
    const double a = sm[f], b = sm[h], c = sm[m];
    sm[f] = static_cast<Real>(a - 0.25 * (b + c));
    sm[h] = static_cast<Real>(b - 0.25 * (a + c));
    sm[m] = static_cast<Real>(c - 0.25 * (a + b));
  });
}

}  // namespace

void raffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* lists, const int32_t* ia, int64_t* off) {
  to_raffenetti(nbf, npair, sm, lists, ia, off);
}

void raffsp_(int32_t nbf, int64_t npair, float* sm, const int32_t* lists, const int32_t* ia, int64_t* off) {
  to_raffenetti(nbf, npair, sm, lists, ia, off);
}

void unraffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* lists, const int32_t* ia, int64_t* off) {
  index_sets(nbf, npair, lists, ia, off, [sm](int64_t f, int64_t h, int64_t m) {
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
