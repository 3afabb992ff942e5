// The symmetry path of the SCF set-up on real integrals: symmetry-adapted
// orbitals (symorb_) against the overlap of oneint_, the symmetrisation of
// the integral skeleton (symgcl_) against the run without symmetry, and the
// blocked eigen driver on the symmetry-adapted orthogonaliser of formsv_.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/orthog.h"
#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symgcl.h"
#include "abinitio/symmetry/symorb.h"

namespace {

using ov::mat::packed_at;
namespace harness = ov::oneint::harness;

struct Molecule {
  const char* name;
  std::vector<int32_t> z;
  std::vector<double> xyz;  // Angstrom
};

const Molecule kWater = {"water", {8, 1, 1}, {0.0, 0.0, 0.1173000085, 0.0, 0.7572000548, -0.4692000340, 0.0,
                                              -0.7572000548, -0.4692000340}};
// Ammonia, N-H 1.012 Angstrom, H-N-H 106.67 degrees, the H positions
// formed in double precision so that the threefold symmetry holds to
// rounding (the integrals of a geometry written to ten digits differ
// between equivalent pairs by 1e-11).
Molecule ammonia() {
  Molecule m{"ammonia", {7}, {0.0, 0.0, 0.0}};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 3; ++k) {
    m.z.push_back(1);
    m.xyz.insert(m.xyz.end(), {0.9373469257 * std::cos(2 * pi * k / 3), 0.9373469257 * std::sin(2 * pi * k / 3),
                               -0.3814770516});
  }
  return m;
}
const Molecule kAmmonia = ammonia();
// Bent TiO2: Ti-O 1.65 Angstrom, O-Ti-O 111 degrees.
const Molecule kTiO2 = {"TiO2", {22, 8, 8}, {0.0, 0.0, 0.0, 0.0, 1.3600, 0.9346, 0.0, -1.3600, 0.9346}};
// Ethane twisted 20 degrees from eclipsed (C-C 1.536, C-H 1.091 Angstrom,
// H-C-C 110.91 degrees) with three He atoms 2.5 Angstrom out on its twofold
// axes: D3.  (The point-group search finds the twofold axes of the bare
// twisted ethane, which pass through no atom, only as C3.)
Molecule twisted_ethane() {
  Molecule m{"twisted ethane", {6, 6}, {0.0, 0.0, 0.768, 0.0, 0.0, -0.768}};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 3; ++k) {
    const double phi = (120.0 * k + 10.0) * pi / 180.0;
    m.z.push_back(2);
    m.xyz.insert(m.xyz.end(), {2.5 * std::cos(phi), 2.5 * std::sin(phi), 0.0});
  }
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 3; ++k) {
      const double phi = (120.0 * k + (side ? 20.0 : 0.0)) * pi / 180.0;
      m.z.push_back(1);
      m.xyz.insert(m.xyz.end(), {1.0191491375 * std::cos(phi), 1.0191491375 * std::sin(phi),
                                 side ? -1.1573790383 : 1.1573790383});
    }
  return m;
}

// Everything the SCF drivers prepare for the symmetry path of one molecule.
struct SymmetrySetup {
  std::vector<int32_t> z;
  std::vector<double> xyz;  // standard orientation, bohr
  ov::symmetry::SymmetryResult sym;
  BasisArrays basis;
  int32_t natoms = 0, nbf = 0, lmax = 0;
  std::vector<int32_t> first, count;
  // getsymi_ over all operations, and the blocks of symorb_.
  std::vector<int32_t> smap, iop;
  std::vector<double> pmat, dcart, dpure;
  int32_t nblock = -1, status = -1;
  std::vector<int32_t> cnt, deg;
  std::vector<std::string> labels;
  std::vector<double> U;
  // getsymi_ over the unique operations of unqops_.
  int32_t nunique = 0;
  std::vector<int32_t> usmap, uiop;
  std::vector<double> upmat, udcart, udpure;

  double u(int32_t i, int32_t j) const { return U[(i - 1) + static_cast<size_t>(nbf) * (j - 1)]; }
};

struct SymTables {
  std::vector<int32_t> amap, smap, iop;
  std::vector<double> pmat, dcart, dpure;
};
SymTables symmetry_tables(const SymmetrySetup& s, int32_t nops, const int32_t* atmap, const double* ops) {
  SymTables t;
  t.amap.assign(48 * static_cast<size_t>(s.natoms), 0);
  t.smap.assign(48 * static_cast<size_t>(s.basis.nshell), 0);
  t.iop.assign(48, 0);
  t.pmat.assign(9 * 48, 0.0);
  t.dcart.assign(36 * 48, 0.0);
  t.dpure = t.dcart;
  std::vector<int32_t> scratch(static_cast<size_t>(s.natoms) + 1);
  getsymi_(s.natoms, nops, atmap, ops, s.basis.nshell, s.basis.shell_info.data(), t.amap.data(), t.smap.data(),
           t.iop.data(), t.pmat.data(), t.dcart.data(), t.dpure.data(), scratch.data());
  return t;
}

SymmetrySetup prepare(const Molecule& m, const char* basis, int32_t pured) {
  SymmetrySetup s;
  s.z = m.z;
  s.natoms = static_cast<int32_t>(m.z.size());
  std::vector<double> bohr = m.xyz;
  cvttoau_(s.natoms, bohr.data());
  s.sym = ov::symmetry::find_symmetry(m.z, bohr);
  s.xyz = s.sym.xyz;
  s.basis = harness::build_basis(basis, m.z, pured);
  s.nbf = s.basis.nbf;
  s.first.resize(static_cast<size_t>(s.basis.nshell));
  s.count = s.first;
  setdim_(s.basis.nshell, s.basis.shell_info.data(), s.lmax, s.first.data(), s.count.data());

  const SymTables all = symmetry_tables(s, s.sym.nops, s.sym.atmap.data(), s.sym.ops.data());
  s.smap = all.smap;
  s.iop = all.iop;
  s.pmat = all.pmat;
  s.dcart = all.dcart;
  s.dpure = all.dpure;

  int32_t ok = 0, nirrep = 0, nrows = 0, complex_flag = -1;
  std::vector<double> table(ov::symmetry::kRealTableValues);
  std::string labels(3 * ov::symmetry::kRealTableLabels, ' ');
  chtabl_(s.sym.family.c_str(), s.sym.n, ok, nirrep, nrows, complex_flag, labels.data(), table.data(), 3, 3);
  EXPECT_EQ(ok, 1) << m.name << " " << s.sym.family << s.sym.n;
  std::vector<int32_t> cnt(kMaxSymBlocks), deg(kMaxSymBlocks);
  std::string lab(3 * kMaxSymBlocks, ' ');
  s.U.assign(static_cast<size_t>(s.nbf) * s.nbf, 0.0);
  SymorbBlocks blocks{s.nblock, cnt.data(), deg.data(), lab.data(), 3, s.U.data(), s.status};
  symorb_({s.basis.nshell,
           s.nbf,
           s.lmax,
           s.sym.nops,
           s.smap.data(),
           s.pmat.data(),
           s.dcart.data(),
           s.dpure.data(),
           s.first.data(),
           s.count.data(),
           {table.data(), nirrep, nrows, complex_flag, labels.data(), 3}},
          blocks);
  s.nblock = blocks.nblock;
  s.status = blocks.status;
  for (int32_t k = 0; k < s.nblock; ++k) {
    s.cnt.push_back(cnt[k]);
    s.deg.push_back(deg[k]);
    s.labels.push_back(lab.substr(3 * k, 3));
  }

  std::vector<int32_t> umap(48 * static_cast<size_t>(s.natoms));
  std::vector<double> uops(9 * 48);
  unqops_(0, s.sym.nops, s.natoms, s.sym.atmap.data(), s.sym.ops.data(), s.nunique, umap.data(), uops.data());
  const SymTables uq = symmetry_tables(s, s.nunique, umap.data(), uops.data());
  s.usmap = uq.smap;
  s.uiop = uq.iop;
  s.upmat = uq.pmat;
  s.udcart = uq.dcart;
  s.udpure = uq.dpure;
  return s;
}

// Square U^T S U from the packed S.
std::vector<double> transformed(const SymmetrySetup& s, const std::vector<double>& Sp) {
  const int32_t n = s.nbf;
  std::vector<double> S(static_cast<size_t>(n) * n), W(S.size()), R(S.size());
  expand_(n, Sp.data(), S.data());
  sqmply_(n, W.data(), S.data(), s.U.data());
  tsqmply_(n, R.data(), s.U.data(), W.data());
  return R;
}

// Block of every column: block k covers cnt(k) deg(k) columns, one run of
// cnt(k) per component; the number is block * 8 + component.
std::vector<int32_t> column_blocks(const SymmetrySetup& s) {
  std::vector<int32_t> b;
  for (int32_t k = 0; k < s.nblock; ++k)
    for (int32_t e = 0; e < s.deg[k]; ++e)
      for (int32_t i = 0; i < s.cnt[k]; ++i) b.push_back(8 * k + e);
  return b;
}

struct BlockCase {
  Molecule mol;
  const char* basis;
  int32_t pured;
  std::vector<std::string> labels;
  std::vector<int32_t> cnt, deg;
  // U^T U = 1.  Not with Cartesian d shells and a degenerate representation:
  // the partners are projected with the Cartesian d matrices, which are not
  // orthogonal, so they come out orthogonal to the other blocks in the
  // overlap metric only; the SCF then keeps each component a block of its
  // own and orthogonalises it by its own overlap.
  bool orthonormal = true;
};

// Reductions of the basis by hand with the textbook C2v, C3v and D3 tables
// (Cotton, Chemical Applications of Group Theory), labels in the engine's
// convention: in C2v B1 is even under the plane x = 0, which holds water.
//   water STO-3G: O 1s, 2s, 2pz, H+ in A1; O 2py, H- in B1; O 2px in B2.
//   water 6-31G*: A1 3 s, 2 pz, xx yy zz (pure: d0, dx2-y2), 2 H+; A2 xy;
//     B1 2 py, yz, 2 H-; B2 2 px, xz.
//   ammonia 6-31G*: A1 3 s, 2 pz, zz and xx + yy (pure: d0), 2 H sums;
//     E 2 (px, py), 2 d pairs, 2 H pairs.
//   twisted ethane STO-3G: the C pairs of 1s, 2s, 2pz give A1 + A2 each,
//     the two (px, py) pairs and the six H give 2 E + A1 + A2, the three He
//     A1 + E.
std::vector<BlockCase> block_cases() {
  return {
      {kWater, "STO-3G", 0, {"A1 ", "B1 ", "B2 "}, {4, 2, 1}, {1, 1, 1}},
      {kWater, "6-31G*", 0, {"A1 ", "A2 ", "B1 ", "B2 "}, {10, 1, 5, 3}, {1, 1, 1, 1}},
      {kWater, "6-31G*", 1, {"A1 ", "A2 ", "B1 ", "B2 "}, {9, 1, 5, 3}, {1, 1, 1, 1}},
      {kAmmonia, "6-31G*", 1, {"A1 ", "E  "}, {8, 6}, {1, 2}},
      {kAmmonia, "6-31G*", 0, {"A1 ", "E  ", "E  "}, {9, 6, 6}, {1, 1, 1}, false},
      {twisted_ethane(), "STO-3G", 0, {"A1 ", "A2 ", "E  "}, {5, 4, 5}, {1, 1, 2}},
  };
}

TEST(SymmetryBlocks, CountsFollowTheReductionOfTheBasis) {
  for (const BlockCase& c : block_cases()) {
    const std::string name = std::string(c.mol.name) + " " + c.basis + (c.pured ? " PURED" : "");
    const SymmetrySetup s = prepare(c.mol, c.basis, c.pured);
    EXPECT_EQ(s.status, 0) << name;
    EXPECT_EQ(s.labels, c.labels) << name;
    EXPECT_EQ(s.cnt, c.cnt) << name;
    EXPECT_EQ(s.deg, c.deg) << name;
  }
}

TEST(SymmetryBlocks, AdaptedFunctionsMakeTheOverlapBlockDiagonal) {
  for (const BlockCase& c : block_cases()) {
    const std::string name = std::string(c.mol.name) + " " + c.basis + (c.pured ? " PURED" : "");
    const SymmetrySetup s = prepare(c.mol, c.basis, c.pured);
    ASSERT_EQ(s.status, 0) << name;
    const std::vector<double> R = transformed(s, harness::run(s.z, s.xyz, s.basis).S);
    const std::vector<int32_t> blk = column_blocks(s);
    ASSERT_EQ(static_cast<int32_t>(blk.size()), s.nbf) << name;
    const int32_t n = s.nbf;
    double between = 0.0;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j)
        if (blk[i] != blk[j]) between = std::max(between, std::fabs(R[i + static_cast<size_t>(n) * j]));
    EXPECT_LT(between, 1e-10) << name;
    for (double x : s.U) EXPECT_TRUE(x == 0.0 || std::fabs(x) >= 1e-8) << name << " " << x;

    // The components of a degenerate block carry the same overlap block.
    int32_t start = 0, compared = 0;
    for (int32_t k = 0; k < s.nblock; ++k) {
      const int32_t m = s.cnt[k];
      for (int32_t e = 1; e < s.deg[k]; ++e, ++compared) {
        double diff = 0.0;
        for (int32_t p = 0; p < m; ++p)
          for (int32_t q = 0; q < m; ++q)
            diff = std::max(diff, std::fabs(R[(start + p) + static_cast<size_t>(n) * (start + q)] -
                                            R[(start + e * m + p) + static_cast<size_t>(n) * (start + e * m + q)]));
        EXPECT_LT(diff, 1e-10) << name << " block " << k + 1;
      }
      start += m * s.deg[k];
    }
    EXPECT_EQ(compared > 0, c.deg.back() > 1) << name;

    double orth = 0.0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) {
        double x = 0.0;
        for (int32_t k = 1; k <= n; ++k) x += s.u(k, i) * s.u(k, j);
        orth = std::max(orth, std::fabs(x - (i == j ? 1.0 : 0.0)));
      }
    if (c.orthonormal) {
      EXPECT_LT(orth, 1e-13) << name;
    }
  }
}

TEST(SymmetryBlocks, SymmetrisedSkeletonEqualsTheIntegralsWithoutSymmetry) {
  struct Case {
    Molecule mol;
    const char* basis;
    int32_t pured;
  };
  const Case cases[] = {{kWater, "6-31G*", 0},   {kWater, "6-31G*", 1}, {kAmmonia, "6-31G*", 0},
                        {kAmmonia, "6-31G*", 1}, {kTiO2, "3-21G*", 1}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.mol.name) + " " + c.basis + (c.pured ? " PURED" : "");
    const SymmetrySetup s = prepare(c.mol, c.basis, c.pured);
    ASSERT_GT(s.nunique, 1) << name;
    const harness::Result plain = harness::run(s.z, s.xyz, s.basis);
    harness::Result sk = harness::run(s.z, s.xyz, s.basis, 1, s.nunique, s.usmap);
    ASSERT_NE(sk.S, plain.S) << name;  // a skeleton indeed
    const std::vector<int32_t> ia = harness::pair_index_table(s.nbf);
    std::vector<double> W(sk.S.size());
    for (std::vector<double>* F : {&sk.S, &sk.H})
      symgcl_(F->data(), W.data(), s.nbf, ia.data(), s.basis.nshell, s.nunique, s.usmap.data(), s.uiop.data(),
              s.upmat.data(), s.udcart.data(), s.udpure.data(), s.first.data(), s.count.data());
    for (size_t k = 0; k < plain.S.size(); ++k) {
      EXPECT_NEAR(sk.S[k], plain.S[k], 1e-12) << name << " S " << k;
      EXPECT_NEAR(sk.H[k], plain.H[k], 1e-12) << name << " H " << k;
    }
  }
}

TEST(SymmetryBlocks, TitaniumDioxideMixesCartesianAndPureDShells) {
  // The fixture of the mixed case above: PURED leaves the Ti d shells
  // Cartesian and makes the O polarisation shells pure.
  const SymmetrySetup s = prepare(kTiO2, "3-21G*", 1);
  EXPECT_EQ(s.sym.family, "CNV");
  int32_t pure = 0, cart = 0;
  for (int32_t k : s.count) {
    pure += k == 5;
    cart += k == 6;
  }
  EXPECT_GT(pure, 0);
  EXPECT_GT(cart, 0);
}

// Both drivers rest on ssqeig_ab_, which deflates once an off-diagonal
// element is below 1e-9 (e^2 <= 1e-18): its eigenvectors, and so V^T S V and
// the orbital energies of core Hamiltonians reaching -33 hartree, carry
// errors of a few 1e-10 relative, measured 3.4e-10 and 3.3e-9 below.
constexpr double kOrthogonalityTol = 1e-9;
constexpr double kOrbitalEnergyTol = 1e-8;

TEST(SymmetryBlocks, BlockedDriverMatchesTheUnblockedOne) {
  // Water 6-31G* core Hamiltonian: the orbital energies of fsymeig_ over the
  // symmetry-adapted orthogonaliser equal those of fnsyeig_ over formv_'s V.
  const SymmetrySetup s = prepare(kWater, "6-31G*", 0);
  ASSERT_EQ(s.status, 0);
  const harness::Result ints = harness::run(s.z, s.xyz, s.basis);
  const int32_t n = s.nbf;
  const size_t nn = static_cast<size_t>(n) * n;

  std::vector<double> X(nn), W1(nn), W2(nn), e(static_cast<size_t>(n));
  int32_t flag = -1;
  formsv_(n, ints.S.data(), W1.data(), W2.data(), e.data(), s.nblock, s.cnt.data(), s.deg.data(), s.U.data(),
          X.data(), flag);
  ASSERT_EQ(flag, 0);
  std::vector<double> F(nn), E(static_cast<size_t>(n));
  expand_(n, ints.H.data(), F.data());
  fsymeig_(n, F.data(), X.data(), E.data(), W1.data(), W2.data(), s.nblock, s.cnt.data(), s.deg.data());

  std::vector<double> V(nn), Uv(nn), ev(static_cast<size_t>(n)), Fr(nn), Er(static_cast<size_t>(n));
  int32_t lindep = -1;
  formv_(n, ints.S.data(), V.data(), Uv.data(), ev.data(), lindep);
  ASSERT_EQ(lindep, 0);
  expand_(n, ints.H.data(), Fr.data());
  fnsyeig_(n, Fr.data(), V.data(), Er.data(), W1.data());
  double worst = 0.0;
  for (int32_t k = 0; k < n; ++k) worst = std::max(worst, std::fabs(E[k] - Er[k]));
  EXPECT_LT(worst, kOrbitalEnergyTol);

  // Both sets of coefficients solve H C = S C e.
  std::vector<double> S(nn), H(nn);
  expand_(n, ints.S.data(), S.data());
  expand_(n, ints.H.data(), H.data());
  for (const std::vector<double>* C : {&F, &Fr}) {
    const std::vector<double>& e_of = C == &F ? E : Er;
    double residual = 0.0;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) {
        double hc = 0.0, sc = 0.0;
        for (int32_t k = 0; k < n; ++k) {
          hc += H[i + n * k] * (*C)[k + n * j];
          sc += S[i + n * k] * (*C)[k + n * j];
        }
        residual = std::max(residual, std::fabs(hc - e_of[j] * sc));
      }
    EXPECT_LT(residual, kOrbitalEnergyTol) << (C == &F ? "fsymeig_" : "fnsyeig_");
  }
}

TEST(SymmetryBlocks, LoewdinOrthogonaliserOfWater) {
  const SymmetrySetup s = prepare(kWater, "6-31G*", 0);
  const harness::Result ints = harness::run(s.z, s.xyz, s.basis);
  const int32_t n = s.nbf;
  std::vector<double> V(static_cast<size_t>(n) * n), U(V.size()), e(static_cast<size_t>(n));
  int32_t lindep = -1;
  formv_(n, ints.S.data(), V.data(), U.data(), e.data(), lindep);
  EXPECT_EQ(lindep, 0);
  double worst = 0.0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      double x = 0.0;
      for (int32_t k = 1; k <= n; ++k)
        for (int32_t l = 1; l <= n; ++l)
          x += V[(k - 1) + n * (i - 1)] * ints.S[packed_at(k, l)] * V[(l - 1) + n * (j - 1)];
      worst = std::max(worst, std::fabs(x - (i == j ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, kOrthogonalityTol);
}

}  // namespace
