// Two-electron gradient terms of shell quartets made only of s and sp
// shells: density factors, derivative kernels of the quartet classes and the
// working storage they share.
//
// Layouts (all indices of the engine, 1-based where the engine numbers):
//   dfac   256 doubles, component a of shell i, b of j, c of k, d of l
//          (0 s, 1 px, 2 py, 3 pz) at 64a + 16b + 4c + d;
//   dgrad  9 doubles, centre c (0 atom of i, 1 of j, 2 of k) and coordinate
//          q (0 x, 1 y, 2 z) at c + 3q; the atom of l follows by
//          translational invariance;
//   cwork  4 doubles per primitive (s, p, d, max(|s|, |p|)) of exgen_;
//   kpair  nprim x nprim pair factors of exgen_, by columns.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::deriv {

// The four screens of the kernels: quartet (dfmax M_kl), bra pair
// (e_ij M_kl), primitive quartet (e_ij^2 e_kl^2 u) and the same against T.
struct Screens {
  double quartet = 1e-13;
  double pair = 1e-11;
  double primitive = 1e-18;
  double primitive_t = 1e-18;
};
// The screens the kernels use now.
const Screens& screens();
// Tests only: every screen 0 (true) or back to the values above (false).
void set_screens_off_for_testing(bool off);

// One ket primitive pair of the first pass.
struct KetPair {
  int32_t gamma = 0, delta = 0;  // primitive indices, 1-based
  double q[3] = {0, 0, 0};       // Q
  double eta = 0, g_eta = 0, gd_eta = 0;
  double fkl = 0;  // K_CD / eta, doubled for an off-diagonal pair of one shell
  double coef = 0;  // c_s(gamma) c_s(delta)
  double ekl2 = 0;  // squared pair estimate
};

// Working storage shared by the driver and the kernels; zero-initialised,
// the pair store sized from the ket shells' primitive counts on every call.
struct DerivWork {
  double dfac[256] = {};
  double dgrad[9] = {};
  double dfmax = 0;
  std::vector<KetPair> ket;
};

// Arguments of every derivative kernel.
struct KernelArgs {
  const double* coords = nullptr;  // 3 per atom, bohr
  const double* EXX = nullptr;
  const double* cwork = nullptr;
  const double* ftab = nullptr;
  int32_t first[4] = {0, 0, 0, 0};  // first primitive of i, j, k, l (1-based)
  int32_t last[4] = {0, 0, 0, 0};   // last primitive
  int32_t eq_ij = 0, eq_kl = 0, eq_ijkl = 0;  // logical words, bit 0
  int32_t atoms[4] = {0, 0, 0, 0};  // atoms of i, j, k, l (1-based)
  double* dgrad = nullptr;          // added to
  const double* dfac = nullptr;
  double dfmax = 0;  // not read by class 1
  const double* kpair = nullptr;
  int32_t nprim = 0;
  std::vector<KetPair>* ket = nullptr;  // pair store; null: the kernels' own
};

// Class 1 (ss|ss), 2 (Ls|ss) and 3 (LL|ss) kernels; the p twins treat every
// y difference between the four atoms as zero.
void drvssss_(const KernelArgs& a);
void drvpsss_(const KernelArgs& a);
void drvpsssp_(const KernelArgs& a);
void drvppss_(const KernelArgs& a);
void drvppssp_(const KernelArgs& a);
// Class 4 (Ls|Ls), reading eq_ijkl only and with no planar twin; class 5
// (LL|Ls), reading eq_ij only; class 6 (LL|LL) with all three flags.
void drvpspsn_(const KernelArgs& a);
void drvppps_(const KernelArgs& a);
void drvpppsp_(const KernelArgs& a);
void drvpppp_(const KernelArgs& a);
void drvppppp_(const KernelArgs& a);

}  // namespace ov::deriv

// Closed-shell density factors of classes 1-3: fi..fl the first basis
// function (1-based) of shells i, j, k, l, f the permutational factor, D the
// total density (nbf x nbf by columns).  Writes only the entries of the class
// and dfmax, the largest of their magnitudes.
void d0000_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac);
void d0001_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac);
void d0011_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac);

// Classes 4 (64a + 4c), 5 (64a + 16b + 4c) and 6 (all 256 entries).
void d0101_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac);
void d0111_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac);
void d1111_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac);

// Contraction of one (LL|LL) block with the quartet's density factors into
// vsum (25 entries, (r, q) at r + 5q: (0, 0) E, (t, q) component t of V at
// shell position q), times the block weight; each only adds.  vint holds the
// primitive integrals of the blocks with at least one s (same index rule as
// dfac); the (pp|pp) entries are never read.
//   formve1_ (pp|ps), formve2_ (pp|sp), formve3_ (sp|pp), formve4_ (ps|pp):
//     E and the V of their three p positions;
//   formve5_ (pp|pp): the four V only.
void formve1_(const double* vint, const double* dfac, double* vsum, const double& wblk);
void formve2_(const double* vint, const double* dfac, double* vsum, const double& wblk);
void formve3_(const double* vint, const double* dfac, double* vsum, const double& wblk);
void formve4_(const double* vint, const double* dfac, double* vsum, const double& wblk);
void formve5_(const double* vint, const double* dfac, double* vsum, const double& wblk);

// Open-shell density factors of any s/sp quartet: oi..ol the first basis
// function minus one, ni..nl the function counts (1 or 4), Da and Db the
// spin densities.  Writes exactly ni nj nk nl entries and dfmax.
void fillopen_(int32_t oi, int32_t oj, int32_t ok, int32_t ol, int32_t ni, int32_t nj, int32_t nk, int32_t nl,
               double f, const double* Da, const double* Db, double* dfac, double& dfmax, int32_t nbf, double xfac);
