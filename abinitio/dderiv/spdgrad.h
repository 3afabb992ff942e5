// Rys-quadrature derivative integrals of one canonical d-shell quartet
// (classes 7..21), contracted with its density-factor lists into dder: nine
// doubles, (x, y, z) of the atoms whose first shell is shell 1, 2 or 3, in
// the quartet's standard frame; the atom of shell 4 is left to translational
// invariance.  The long argument list travels as one record; the routine's
// working storage is the caller's (SpdWork), so calls on different
// workspaces may run at the same time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "abinitio/dderiv/dfactors.h"

namespace ov::dderiv {

// One shell of the quartet: primitive count, exponents and cwork (4 words per
// primitive) from its first primitive on, its atom's position (bohr, lab
// frame), its first-primitive offset in kpair and its atom number (1-based).
struct SpdShell {
  int32_t shell = 0;
  int32_t nprim = 0;
  const int32_t* info = nullptr;  // not read
  const double* exx = nullptr;
  const double* cwork = nullptr;
  const double* pos = nullptr;
  int32_t offset = 0;
  int32_t atom = 0;
};

inline constexpr int kSpdMaxRoots = 5;
inline constexpr int kSpdMaxChannels = 3 * kSpdMaxRoots;
inline constexpr int kSpdMaxT = 81;
inline constexpr int kSpdArray = kSpdMaxChannels * kSpdMaxT;  // 1215

// One ket primitive pair, replicated over the channels where the channel
// loops read it.
struct SpdKetPair {
  double wc, wd, eta, he, kfac;  // c/eta, d/eta, eta, 1/(2 eta), kpair_kl/eta
  double G[3], Q[3];
  double QC[kSpdMaxChannels], QD[kSpdMaxChannels];
  double p1, p2;  // word1(k) word1(l), word2(k) word1(l)
  int flag;
};

// Working storage of spdgrad_, written before it is read in every call: the
// ket-pair table (grown to nprim(3) nprim(4) on first need), the quartet's
// two-dimensional integrals and up to three derivative arrays.  loop_calls
// counts the contraction routines run (loopi_, loopik_, loopijk_,
// loopijkp_), one per primitive quartet, for the tests.
struct SpdWork {
  std::vector<SpdKetPair> kets;
  std::array<double, kSpdArray> rys2d{};
  std::array<std::array<double, kSpdArray>, 3> drys2d{};
  std::array<int64_t, 4> loop_calls{};
};

struct SpdQuartet {
  int32_t iclass = 7;
  int32_t icent = 1;   // which shells share an atom, 1..14
  double wsym = 1.0;   // symmetry weight
  double dfmax = 0.0;  // largest |factor| of the lists
  const double* rmat = nullptr;  // 3 x 3 by columns, standard = rmat lab
  std::array<SpdShell, 4> shells{};
  int32_t ldk = 0;  // leading dimension of kpair
  const double* kpair = nullptr;
  const DList* dlist1 = nullptr;
  const DList* dlist2 = nullptr;
  const DList* dlist3 = nullptr;
  int64_t worksize = 0;  // not read
  double* work = nullptr;  // at least 9 nroots doubles
  int32_t nroots = 2;
  int32_t grad_cut = 0;  // passed, not read
  int32_t ishape = 1;    // frame shape, read for icent 10 only
  int32_t mode = 0;      // atom selection mode
  int32_t natoms = 0;    // not read
  const int32_t* flags = nullptr;  // per-atom selection flags (mode 1)
  SpdWork* scratch = nullptr;      // the caller's working storage, required
};

// Tests only: while set, the loop routines keep every list entry (their
// cut abs(w) > 1e-9 / K becomes 0).
void set_loop_cut_off_for_testing(bool off);

}  // namespace ov::dderiv

void spdgrad_(const ov::dderiv::SpdQuartet& q, double* dder);
