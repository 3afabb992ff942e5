// One-electron part of the Hartree-Fock energy gradient: overlap and kinetic
// derivatives in closed form, nuclear-attraction derivatives by Rys
// quadrature, each contracted at once with the density factors of a shell
// pair.  Pair types: 1 (s,s), 2 (s,sp), 3 (s,d), 4 (sp,sp), 5 (sp,d),
// 6 (d,d), the first shell of a pair of lower or equal type.  Cartesian
// components 1 s; 2-4 x, y, z; 5-10 xx, yy, zz, xy, xz, yz.
#pragma once

#include <cstdint>

namespace ov::deriv {

// Angular momentum (0 s, 1 sp, 2 d) of the first and second shell of a pair
// type, and its Rys roots per nucleus.  A type outside 1-6 is a programming
// error: the process aborts with `who` named.
void check_pair_type(int32_t ityp, const char* who);
int32_t pair_l_a(int32_t ityp);
int32_t pair_l_b(int32_t ityp);
int32_t pair_roots(int32_t ityp);

// Position (from 0) of coefficient c_k of the pair (i, j) in one axis table
// of formcone_, or -1 where the table keeps no such entry.
int32_t cof_index(int32_t i, int32_t j, int32_t k);

// The nine factor blocks of the attraction derivatives, 9 doubles per point,
// slot 3i + j for power i on A and j on B.
struct FactorBlocks {
  double* xint;
  double* yint;
  double* zint;
  double* dxc;
  double* dyc;
  double* dzc;
  double* dxa;
  double* dya;
  double* dza;
};

// Per-point inputs: C - P of the point's nucleus and 2p times its root.
struct PointGeometry {
  const double* cpx;
  const double* cpy;
  const double* cpz;
  const double* p2u;
};

}  // namespace ov::deriv

// Expansion coefficients about P of (x - A_x)^i (x - B_x)^j along x, y, z:
// 43 entries per axis, xcof, ycof, zcof one after another in cof (129).  Only
// the entries the pair type reads are written.
void formcone_(const double* pa, const double* pb, double* cof, int32_t ityp);

// Overlap and kinetic derivatives with respect to A of one primitive pair,
// contracted with wfac and pfac (10 x 10, B component fastest) and added to
// dsa and dta.
void derst_(double* dsa, double* dta, double rootpi_p, const double* hpow, const double* xcof, const double* ycof,
            const double* zcof, double eab, double a, const double* cpair, const double* wfac, const double* pfac,
            int32_t ityp, int32_t neq);

// Rys interpolation tables of the attraction derivatives, from rysdata1-5.
void vrysinitg_();
// Roots t^2 and weights of nroots (1-5) for npts arguments x >= 0, five
// places per point; places above nroots keep their contents.  Ends the run
// with code 1 when the tables have not been built.
void rysg_(int32_t npts, const double* x, double* roots, double* weights, int32_t nroots);

// One-dimensional attraction integrals of nat nuclei; wpt is the point factor
// that the z blocks carry.
void xyzone_(const double* xcof, const double* ycof, const double* zcof, const double* hpow, const double* cpx,
             const double* cpy, const double* cpz, const double* wpt, const double* p2u, int32_t ityp, int32_t nat,
             double* xint, double* yint, double* zint);
// Their derivatives with respect to A and to the nucleus; gab = 2ab/p (B - A).
void dxyzone_(const ov::deriv::PointGeometry& pts, double aop, double bop, const double* hpow, const double* gab,
              int32_t ityp, int32_t nat, const ov::deriv::FactorBlocks& f);
// Per nucleus, the contracted attraction derivative with respect to the
// nucleus (dvc) and to A (dva), 3 per nucleus, overwritten.
void derv_(double* dvc, double* dva, const double* cpair, int32_t ityp, int32_t neq, int32_t nat,
           const ov::deriv::FactorBlocks& f, const double* pfac);

// The 23 scratch arrays of the one-electron gradient, sized for n atoms.
struct OnedrvScratch {
  double* wpt;      // 5n: weight times charge factor, per point
  double* targ;     // n: Rys argument per nucleus
  double* charge;   // n: -Z (2 pi/p) E_AB per nucleus
  double* cpx_n;    // n each: C - P per nucleus
  double* cpy_n;
  double* cpz_n;
  double* roots;    // 5n: five places per nucleus
  double* weights;  // 5n
  double* dvc;      // 5n: 3 per nucleus
  double* dva;      // 5n
  double* cpx;      // 5n each: C - P per point
  double* cpy;
  double* cpz;
  double* p2u;      // 5n
  ov::deriv::FactorBlocks factors;  // 27n each: 9 per point
  int32_t n;                        // atom capacity
};
extern OnedrvScratch onedrv_scratch;

// Allocates the scratch for at most n atoms ("ONEDRV", fatal on failure).
void onedrv_0_(const int32_t& n);

// What the gradient driver hands the one-electron terms.  Logical words are
// tested on their lowest bit; packed matrices are lower triangles reached
// through pair_index (nbf x nbf).
struct OnedrvArgs {
  int32_t open_shell = 0;
  int32_t natoms = 0;
  const double* charges = nullptr;  // natoms
  const double* coords = nullptr;   // 3 x natoms, bohr
  int32_t nshell = 0;
  const int32_t* shell_info = nullptr;  // 5 per shell
  const int32_t* first_bf = nullptr;    // Cartesian numbering, 1-based
  const double* exx = nullptr;
  const double* cwork = nullptr;  // 4 per primitive
  int32_t use_sym = 0;
  int32_t nop = 1;
  const int32_t* shell_images = nullptr;  // 48 x nshell
  int32_t nbf = 0;
  int64_t npacked = 0;
  const int32_t* pair_index = nullptr;
  const double* density = nullptr;       // total, or alpha for an open shell
  const double* beta_density = nullptr;  // open shell only
  const double* wdensity = nullptr;      // total energy-weighted density
  double* gradient = nullptr;            // 3 x natoms, out
};

// Sets the gradient to the one-electron terms.  Ends the run with code 1
// before writing anything when the scratch is missing, natoms exceeds its
// capacity or a coordinate is not finite.
void onedrv_(const OnedrvArgs& args);
void onedrv_2_(const OnedrvArgs& args, const OnedrvScratch& s);
