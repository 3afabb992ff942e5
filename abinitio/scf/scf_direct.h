// Integral-direct SCF: every cycle recomputes the shell quartets that can
// change the Fock matrix by more than the cycle's tolerance and adds the
// two-electron matrix of the density change to the previous Fock matrix.
//
// Sizes: n functions (pure d where the shells say so), ncart cartesian
// functions, ntt = n(n+1)/2, nttc = ncart(ncart+1)/2.  Packed and square
// matrices as in scf_incore.h; G and dP hold nttc values, since the quartet
// loop runs over cartesian functions between the pure-to-cartesian
// transform of dP and the transform of G back (dtransform.h).
//
// SCF control words ctl[0..4]:
//   1 nonzero: no damping;  2 1: control real 2 replaces the density
//   threshold (0.01), 2: it replaces the energy threshold (1e-5), and the
//   converged message names the criterion;  3 maximum cycles as in the
//   in-core loops;  4 nonzero: no DIIS;  5 print level.
// Control reals rctl[0..6]: 1 damping factor (0.0 means 0.5), 2 the user
// threshold, 7 the DIIS start.
// Convergence needs RMS density change <= density threshold and |dE| <=
// energy threshold in one cycle; there is no minimum cycle count.  DIIS
// starts after a cycle whose RMS change is <= the DIIS start, and after the
// first cycle also when the starting density's RMS (its change against a
// zero density) is, as in the in-core loops.
//
// Work (doubles, counted in words): two ncart x ncart squares + 2 words;
// with pure shells two ncart x n tables (+1 word each: getpt_'s table and
// the transforms' work); with d shells 4519 words of d normalisation and 22
// of its class ranges; nclass class offsets and 6 W mask integers (nclass
// 21, W 4875 with d shells, else 6 and 357).  At least 20000 words must
// remain (else exit 9 with the "Not enough space" message); half of them
// hold the quartet list, half the integral buffer.
//
// Status: the cycle count on convergence, minus the cycle count when the
// cycle limit is reached (the arrays then hold the last diagonalisation).
#pragma once

#include <cstdint>

#include "abinitio/scf/fock_direct.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/twoint/batch.h"

namespace ov::scf {

// What a direct SCF call reads.  basis: the kernels' tables (its ranges and
// products are set up inside from the work array).  sym: the tables handed
// to symden_, symgcl_ and fsymeig_ (eigwork is taken from the work array).
struct DirectScfArgs {
  const int32_t* ctl = nullptr;   // control words 1..5
  const double* rctl = nullptr;   // control reals 1..7
  int32_t nshell = 0, n = 0, ncart = 0;
  int64_t ntt = 0, nttc = 0;
  int32_t options = 0;            // bit 0: the quartet loop uses the point group
  const int32_t* ia = nullptr;    // (n, n) pair index table
  const int32_t* iac = nullptr;   // (ncart, ncart) pair index table
  const int32_t* first = nullptr;      // first function of each shell (over n)
  const int32_t* firstcart = nullptr;  // first cartesian function of each shell
  int32_t maxtype = 0;                 // largest shell type (> 1: d shells)
  ov::twoint::BatchBasis basis;
  const double* H = nullptr;  // packed core Hamiltonian
  const double* X = nullptr;  // orthogonaliser, n x n
  const double* S = nullptr;  // packed overlap
  // Filled here: setup_'s shell-pair index table (nshell^2 int32), its pair
  // weights (nttc each), the bounds Q and the density-change table D
  // (nshell^2 each).
  int32_t* shell_pairs = nullptr;
  double *W1 = nullptr, *W2 = nullptr, *Q = nullptr, *D = nullptr;
  ScfSymmetry sym;
  DiisStore diis;  // Fstore, Estore (ntt x 10 per spin), work (4 n x n); Fext not read
  double* work = nullptr;
  int64_t work_size = 0;
  DirectFockCounters* counters = nullptr;  // test hook, handed to the Fock builds
};

// The arrays of one spin.  G nttc, Fprev ntt, F ntt (out), Pprev ntt, P ntt
// (out), dP nttc (the density change, then the extrapolated Fock matrix),
// C n x n (in: starting orbitals; out), eps n (out).
struct DirectSpinArrays {
  double *G = nullptr, *Fprev = nullptr, *F = nullptr, *Pprev = nullptr, *P = nullptr, *dP = nullptr;
  double *C = nullptr, *eps = nullptr;
};

// Words of the fixed tables before the free space (steps 1-4 of the layout).
int64_t direct_fixed_words(int32_t n, int32_t ncart, int32_t maxtype);

}  // namespace ov::scf

// Restricted closed-shell direct SCF with nocc doubly occupied orbitals.
// energy: in, the reference of the first energy change; out, the electronic
// energy of the last density before the last diagonalisation.
void drhf_(const ov::scf::DirectScfArgs& a, int32_t nocc, const ov::scf::DirectSpinArrays& s, int32_t& status,
           double& energy);

// Unrestricted direct SCF with na alpha and nb beta electrons; on
// convergence <S**2> follows the converged message at every print level.
void duhf_(const ov::scf::DirectScfArgs& a, int32_t na, int32_t nb, const ov::scf::DirectSpinArrays& alpha,
           const ov::scf::DirectSpinArrays& beta, int32_t& status, double& energy);

// For every shell pair I >= J, D(I, J) = D(J, I) = max(D(I, J), the largest
// |dP(mu, nu)| with mu in shell I and nu in shell J) (dP packed over n,
// nshell x nshell D by columns); largest receives the largest element of D.
void calcdm_(int32_t nshell, int32_t n, const int32_t* ia, const int32_t* first, const double* dP, double* D,
             double& largest);
