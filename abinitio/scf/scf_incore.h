// In-core SCF iterations over a supermatrix store that already holds every
// two-electron integral, and the small routines the direct SCF and the
// drivers share with them.
//
// Storage (n basis functions, ntt = n(n+1)/2, both 64-bit where derived
// from ntt):
//   packed   H, F, P, G, S: lower triangle row by row, (i, j) at i(i-1)/2 + j;
//   square   X, C: n x n, column order; C holds one orbital per column in
//            ascending orbital energy;
//   IA       n x n pair index table (IA(i, j) = packed position of (i, j)).
//
// SCF control words ctl[0..4] (1-based words 1..5 of the drivers):
//   1 nonzero: no damping;
//   2 uhf_ only: nonzero makes control real 2 the threshold, zero gives 1e-6;
//   3 maximum cycles: > 0 that many, 0 gives 50, < 0 gives 2 max(occupied, 50)
//     (occupied alpha orbitals in uhf_);
//   4 nonzero: no DIIS;
//   5 print level: cycle table and convergence line above 1, the failure
//     line above 0.
// SCF control reals rctl[0..6]:
//   1 damping factor f (0.0 means 0.5); damping P += f (P_old - P) acts while
//     the previous cycle's RMS density change is above 0.005;
//   2 threshold on the RMS density change;
//   7 DIIS starts once the previous cycle's RMS change is at or below it and
//     stays on for the rest of the call.
//
// Status: the cycle count on convergence (cycle >= 3 restricted, >= 4
// unrestricted, RMS change <= threshold); -(maximum cycles) when the limit is
// reached, the arrays then holding the orbitals of the last diagonalisation.
// Non-convergence never ends the process.  A DIIS system that cannot be
// solved leaves that cycle's own Fock matrix to be diagonalised.
//
// Symmetry: an odd symg hands every density to symden_ before its Fock
// build, so that a density cutting a degenerate set enters as its group
// average, and symmetrises every two-electron matrix with symgcl_
// over the tables of getsymi_: nshell, nops, shell_map, inverse, pmat, first
// and nfn are handed to it unchanged, and dmat holds 2 x 36 nops doubles,
// the cartesian d matrices of the nops operations followed by the pure ones.
// An odd symeig diagonalises per irreducible representation with fsymeig_
// (nrep, cnt, deg and eigwork handed to it), an even one with fnsyeig_.
//
// Each call keeps its state (cycle, previous energy and RMS change, DIIS
// step and matrix) to itself; the routines print through the job output.
#pragma once

#include <cstdint>

namespace ov::scf {

// The point-group tables handed through to symden_, symgcl_ and fsymeig_.
struct ScfSymmetry {
  int32_t symg = 0;  // odd: symmetrise two-electron matrices
  int32_t nshell = 0;
  int32_t nops = 1;
  const int32_t* shell_map = nullptr;
  const int32_t* inverse = nullptr;
  const double* pmat = nullptr;
  const double* dmat = nullptr;
  const int32_t* first = nullptr;
  const int32_t* nfn = nullptr;
  int32_t symeig = 0;  // odd: diagonalise per irreducible representation
  int32_t nrep = 1;
  const int32_t* cnt = nullptr;
  const int32_t* deg = nullptr;
  double* eigwork = nullptr;
};

// The DIIS store: Fstore and Estore ntt x 10 per spin, work 4 n x n, Fext
// the extrapolated Fock matrices (ntt per spin: alpha, beta).
struct DiisStore {
  double* Fstore = nullptr;
  double* Estore = nullptr;
  double* work = nullptr;
  double* Fext = nullptr;
};

// What every in-core SCF loop reads: controls, the one-electron matrices,
// work, symmetry tables and DIIS store.  H, S packed; X the orthogonaliser
// n x n; W ntt doubles and Wsq n x n of work.
struct ScfArgs {
  const int32_t* ctl = nullptr;  // control words 1..5
  const double* rctl = nullptr;  // control reals 1..7
  int32_t n = 0;
  int64_t ntt = 0;
  const int32_t* IA = nullptr;
  const double* H = nullptr;
  const double* X = nullptr;
  const double* S = nullptr;
  double* W = nullptr;
  double* Wsq = nullptr;
  ScfSymmetry sym;
  DiisStore diis;
};

// The arrays of one spin: F (out) the Fock matrix of the last density, P
// (out) the last density, Pold ntt of work, C the orbitals (in: the guess;
// out: those the last density was built from when converged, else of the
// last diagonalisation), eps (out) the orbital energies of the last
// diagonalisation.
struct SpinArrays {
  double* F = nullptr;
  double* P = nullptr;
  double* Pold = nullptr;
  double* C = nullptr;
  double* eps = nullptr;
};

}  // namespace ov::scf

// Restricted closed-shell SCF on the double-precision Raffenetti store SM
// (ntt(ntt+1)/2 values).  The Fock matrix is built incrementally from the
// density change: F starts as H and every cycle adds G(P - P_old).
//   nocc: occupied orbitals; s: the arrays of the closed shell; dP, G: ntt
//   doubles of work; energy: in, the reference of the first energy change;
//   out, the last electronic energy (nuclear repulsion not included).
void rhf_(const ov::scf::ScfArgs& a, int32_t nocc, const ov::scf::SpinArrays& s, const double* SM, double* dP,
          double* G, int32_t& status, double& energy);

// rhf_ on the single-precision store SMsp.  W (ntt doubles) is also the
// single-precision weighted density of the Fock build; Asp (ntt floats) its
// accumulator.  The output is flushed after every printed cycle line.
void rhfsp_(const ov::scf::ScfArgs& a, int32_t nocc, const ov::scf::SpinArrays& s, const float* SMsp, double* dP,
            double* G, float* Asp, int32_t& status, double& energy);

// Unrestricted SCF: both Fock matrices rebuilt every cycle from the
// Raffenetti store SMR and the exchange store SMX, F = H + G.
//   na, nb: alpha and beta electrons; the DIIS store holds both spins; on
//   convergence <S**2> is printed and SMX has served as n x n scratch, so
//   it no longer holds integrals.
void uhf_(const ov::scf::ScfArgs& a, int32_t na, int32_t nb, const ov::scf::SpinArrays& alpha,
          const ov::scf::SpinArrays& beta, const double* SMR, double* SMX, int32_t& status, double& energy);

// Electronic energy (1/2) tr[(H + F) P] over the full matrices, from packed
// H, F, P: the packed sum less half its diagonal terms.
double evale_(const int32_t& n, const double* H, const double* F, const double* P,
              const int32_t* IA);

// sqrt(sum_k (A_k - B_k)^2 / m) over m values.
double rmdiff_(const int64_t& m, const double* A, const double* B);

// Packed P_ij = factor sum_{k<=nocc} C_ik C_jk.
void buildp_(const int32_t& nocc, const int32_t& n, const double& factor, double* P, const double* C);

// P_k += f (Pold_k - P_k) over m values.
void dampp_(const int64_t& m, const double& f, double* P, const double* Pold);

// <S**2> = Sz(Sz + 1) + nb - sum_{i<=na, j<=nb} ((Ca^T S Cb)_ij)^2 with
// Sz = (na - nb)/2, never below its exact lower bound |Sz|(|Sz| + 1), which
// rounding could otherwise cross.  W1 and W2 are n x n work.
double uhfssq_(const int32_t& na, const int32_t& nb, const int32_t& n, const double* Ca,
               const double* Cb, const int64_t& ntt, const double* S, double* W1, double* W2);

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/symmetry/symmetry_tables.h"

namespace ov::scf {

// What the SCF stage of the in-core driver reads.
struct IncoreScfRequest {
  const int32_t* ctl = nullptr;  // control words 1..5
  const double* rctl = nullptr;  // control reals 1..7
  bool uhf = false;
  int32_t nalpha = 0, nbeta = 0;
  int32_t nbf = 0, nshell = 0;
  const ov::basis::BasisIndex* index = nullptr;
  const double *H = nullptr, *X = nullptr, *S = nullptr;  // S packed overlap
  double *Wsq = nullptr, *eigwork = nullptr;              // n x n work each
  int32_t symg = 0, symeig = 0;
  const ov::symmetry::SymmetryTables* sym = nullptr;
  const double* X2E = nullptr;  // Raffenetti store
  double* XK = nullptr;         // exchange store (unrestricted)
  double *dP = nullptr, *G = nullptr;  // ntt work of the restricted loop
  double *EIGA = nullptr, *CMOA = nullptr, *EIGB = nullptr, *CMOB = nullptr;
};

struct ScfOutcome {
  int32_t cycles = 0;   // the loop's status
  double eelec = 0.0;   // electronic energy
};

// Carves the Fock, density and work matrices and, when DIIS may run
// (control word 4 zero), the DIIS store from w, then runs uhf_ or rhf_.
ScfOutcome incore_scf(const IncoreScfRequest& r, ov::frame::WorkArray& w);

}  // namespace ov::scf
