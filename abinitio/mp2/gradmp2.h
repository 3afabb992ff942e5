// The MP2 gradient stage for a closed-shell reference: the all-electron MP2
// correlation energy, the relaxed density correction P', the matching
// energy-weighted correction W' and the non-separable two-particle density
// Gamma over the gradient basis, from the plain in-core store.  A
// derivative-integral stage contracts them; nothing here takes derivatives.
//
// Symbols: N functions of the integral basis = MOs, o doubly occupied MOs
// (1..o), v = N - o virtual (virtual a is MO o+a), M = N(N+1)/2, n' functions
// of the gradient basis (the Cartesian basis), m' = n'(n'+1)/2, noo =
// o(o+1)/2, nvv = v(v+1)/2, nov = o v, npo = noo + nov.  Matrices are column
// order with 1-based indices.  Three pair numberings:
//   IJ   pair index table, IJ(p,q) = P(P-1)/2 + Q, P = max, Q = min;
//   IA   row-ordered, (1,1), (1,2), ..., (1,N), (2,2), ... (get3a_); its first
//        npo numbers are the pairs whose smaller index is occupied;
//   D    combined index D(a,i) = (i-1) v + a of every nov-long array.
// The occupied-pair block T (npo x M): T(IA(p,q), IA(t,u)) = (pq|tu) over MOs
// for p <= q, p <= o and every t <= u.  IOFF holds the 64-bit row offsets of
// a packed upper triangle by rows of order K: IOFF(p) = (p-1)(2K-p)/2.
#pragma once

#include <cstdint>

namespace ov::mp2 {

// Most expansion vectors of the CPHF solver and its convergence threshold on
// the residual norm, as the driver calls it.
inline constexpr int32_t kCphfVectors = 100;
inline constexpr double kCphfThreshold = 1.0e-6;

// gradmp2_'s argument list as one record; the arrays are the caller's.
struct GradMp2Args {
  int32_t print = 0;       // above 0: the completion line
  int32_t store_kind = 1;  // 0 square store; any other value packed store
  int32_t nocc = 0;        // o
  int32_t nbf = 0;         // N
  const double* eps = nullptr;  // orbital energies (N), occupied first
  const double* C = nullptr;    // N x N, one MO per column
  const int32_t* ij = nullptr;  // IJ (N x N)
  int64_t* ioff = nullptr;      // max(M, m') scratch, filled here
  double* X = nullptr;          // the store on entry; Gamma on return
  int64_t x_words = 0;          // length of X
  int32_t ncart = 0;            // n'
  const int32_t* ijc = nullptr; // IJ' (n' x n')
  const double* Cc = nullptr;   // C' (n' x N): the same MOs over the gradient basis
  double* work = nullptr;
  int64_t work_words = 0;
  double e2 = 0.0;            // out: MP2 correlation energy
  double* W = nullptr;        // out: W' (m'), packed lower triangle by rows
  double* P = nullptr;        // out: P' (m'), packed the same way
  int64_t status = 0;         // out: the most work words any stage needed
};

// Words of each work stage A..E and of each content of X, as the driver
// lays them out (all 64-bit).
struct GradMp2Layout {
  int64_t stage[5] = {0, 0, 0, 0, 0};
  int64_t x_need = 0;  // the largest content of X
};
GradMp2Layout gradmp2_layout(int32_t store_kind, int32_t nocc, int32_t nbf, int32_t ncart);

}  // namespace ov::mp2

// The driver.  Needs beyond the work size or the length of X end the job
// through memchk_ (code 9) before anything is written; a CPHF solve without
// convergence ends it with code 29, a singular CPHF subspace with code 1.
void gradmp2_(ov::mp2::GradMp2Args& a);

// IA(p,q) = IA(q,p) = running number of (p,q), p <= q, row by row.
void get3a_(const int32_t& n, int32_t* IA);

// The closed-shell MP2 correlation energy from T (eps the orbital energies).
void rmp2eg_(const int32_t& o, const int32_t& N, const double* eps, const int32_t* IA, const int64_t& npo,
             const int64_t& M, const double* T, double& E2);

// The transformation into T from the square store G (M x M by columns) ...
void rmp2gtr_(const int32_t& o, const int32_t& N, const int64_t& npo, const double* C, const int64_t& M,
              const double* G, const int32_t* IJ, const int32_t* IA, double* H, double* w, double* S, double* Q,
              double* V, double* T);
// ... and from the packed store (upper triangle by rows, offsets IOFF for
// K = M); MO coefficients of magnitude 1e-8 or less are skipped in the first
// two quarters.  Work: H (M x N), w (M), S, Q, V (N x N each).
void rmp2gtrs_(const int32_t& o, const int32_t& N, const int64_t& npo, const double* C, const int64_t& M,
               const double* G, const int32_t* IJ, const int64_t* IOFF, const int32_t* IA, double* H, double* w,
               double* S, double* Q, double* V, double* T);

// The combined index D, amplitudes U (nov x nov, in X) and R = 2U + V
// (nov x nov), the unrelaxed blocks Poo (noo, packed by IJ, the true block
// being -Poo) and Pvv (nvv), and the Lagrangian L (nov).  X needs
// nov max(nov, nvv, noo) words; S (M) is scratch.
void forml_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t* IA, const int32_t* IJ, int32_t* D,
            const int64_t& nvv, const int64_t& nov, const int64_t& noo, const int64_t& M, const int64_t& npo,
            const double* T, const double* eps, double* X, double* S, double* R, double* Pvv, double* Poo, double* L);

// X := B = diag(g) A with A(ia,jb) = 4(ia|jb) - (ij|ab) - (ib|ja) and
// g(ia) = 1/(eps(i) - eps(a)) (in g, nov); L := diag(g) L.
void forma_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t* IA, const int32_t* D,
            const int64_t& M, const int64_t& npo, const int64_t& nov, const double* T, const double* eps, double* g,
            double* L, double* X);

// Solves (I - B) x = c in place of c by orthogonal expansion with at most m
// vectors, stopping once the residual norm is at or below t.  B n x n; work
// w, p (n), E, F (m n), S (m x m), S1 (m x m), r (max(n, 2m + 1) words: the
// two pivot vectors of each inversion, then that pass's residual, which it
// holds on return).
void cphf_(const int32_t& n, const int32_t& m, const double& t, const double* B, double* c, double* w, double* p,
           double* E, double* F, double* S, double* S1, double* r);

// P and W over MOs (N x N, leading dimension N, in regions of at least
// N x N words), complete and symmetric; R := -R/2.  S2i and S2 are one
// region of M words (first an integer map, then reals); S1 M words.
void formden_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t* IJ, const int32_t* IA,
              const int32_t* D, const double* eps, const int64_t& noo, const int64_t& nvv, const int64_t& nov,
              const int64_t& npo, const int64_t& M, const double* T, double* R, const double* Pvv, const double* Poo,
              const double* z, int32_t* S2i, double* S2, double* S1, double* W, double* P);

// W and P to the gradient basis in place (their regions n' x n'), then
// Gamma into X.  Work: G (max(nov m', N n')), Z (o m'), Ct (max(n' N, m')).
void trnsform_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t& nc, const int64_t& mc,
               const int64_t& nov, const int32_t* IJc, const int64_t* IOFFc, const int32_t* D, const double* Cc,
               double* Ct, double* G, double* Z, const double* Rt, double* W, double* P, double* X);

// Xout = C' Xin C'^T: Xin N x N (leading dimension N), Xout n' x n'
// (leading dimension n'), Ct = C'^T (N x n'), H N x n' work.  Xin and Xout
// may be one array.
void onetr_(const int32_t& nc, const int32_t& N, const double* Cc, const double* Ct, double* H, const double* Xin,
            double* Xout);

// Gamma(K,L), K <= L pairs of the gradient basis, at IOFF'(K) + L of X:
// sum over ia, jb of Rt(ia,jb) [C'(mu,a)C'(nu,i) + C'(nu,a)C'(mu,i)]
// [C'(lambda,b)C'(sigma,j) + C'(sigma,b)C'(lambda,j)].  X needs
// max(nov m', m'(m'+1)/2) words; G m' nov; Z o m'; Ct m'.  Coefficients of
// magnitude 1e-8 or less are skipped.
void backtr_(const int32_t& o, const int32_t& v, const int32_t& nc, const int64_t& mc, const int64_t& nov,
             const int32_t* IJc, const int64_t* IOFFc, const int32_t* D, const double* Cc, const double* Rt,
             double* X, double* G, double* Z, double* Ct);
