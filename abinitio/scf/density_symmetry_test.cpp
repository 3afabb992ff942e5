// The density step of the skeleton Fock builds on real integrals: a density
// that occupies one partner of a degenerate pair is replaced by its group
// average, and the Fock matrix the in-core loops then build from the
// symmetry-unique integrals equals the Fock matrix of that averaged density
// built from every integral without symmetry.
//
// Ammonia (C3v) has e pairs; its threefold operations carry Cartesian d
// functions with matrices that are not orthogonal, which is where averaging
// a density differs from averaging a Fock matrix.
//
// References: the group average of one partner of a degenerate pair is half
// the projector on the pair (Schur's lemma), a closed form in the two
// orbitals; the symmetry-off Fock matrix of the same density from the whole
// supermatrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/density_symmetry.h"
#include "abinitio/scf/fock_incore.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symgcl.h"
#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/test_support.h"

namespace {

namespace harness = ov::oneint::harness;

// Ammonia, N-H 1.012 Angstrom, H-N-H 106.67 degrees, the H positions formed
// in double precision so that the threefold symmetry holds to rounding.
std::vector<double> ammonia_bohr() {
  std::vector<double> xyz = {0.0, 0.0, 0.0};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 3; ++k)
    xyz.insert(xyz.end(), {0.9373469257 * std::cos(2 * pi * k / 3), 0.9373469257 * std::sin(2 * pi * k / 3),
                           -0.3814770516});
  cvttoau_(4, xyz.data());
  return xyz;
}

// Everything the in-core loops are handed for one molecule and basis, with
// the symmetry tables of the unique operations and both supermatrices.
struct Job {
  std::vector<int32_t> z;
  std::vector<double> xyz;
  BasisArrays basis;
  int32_t n = 0, nshell = 0, maxtype = 0, nops = 1;
  int64_t ntt = 0;
  std::vector<int32_t> first, nfn, ia, lists, amap, smap, iop;
  std::vector<double> pmat, dmat;  // d: Cartesian then pure, 36 nops each
  std::vector<double> H, S, X;
  // Raffenetti and exchange stores from every integral and from the
  // symmetry-unique ones.
  std::vector<double> raff_full, exch_full, raff_skel, exch_skel;

  Job(const std::vector<int32_t>& atoms, const std::vector<double>& bohr, const char* name, int32_t pured) : z(atoms) {
    const ov::symmetry::SymmetryResult sym = ov::symmetry::find_symmetry(z, bohr);
    xyz = sym.xyz;
    const int32_t natoms = static_cast<int32_t>(z.size());
    basis = harness::build_basis(name, z, pured);
    maxorbs = ov::basis::final_basis_limits(natoms, basis.nshell, basis.nprim, maxorbs.at(3));
    n = basis.nbf;
    nshell = basis.nshell;
    ntt = ov::mat::packed_size(n);
    first.resize(static_cast<size_t>(nshell));
    nfn = first;
    setdim_(nshell, basis.shell_info.data(), maxtype, first.data(), nfn.data());
    ia.resize(static_cast<size_t>(n) * n);
    lists.resize(2 * static_cast<size_t>(ntt));
    get1a_(n, static_cast<int32_t>(ntt), ia.data(), lists.data());

    std::vector<int32_t> umap(48 * static_cast<size_t>(natoms));
    std::vector<double> uops(9 * 48);
    unqops_(0, sym.nops, natoms, sym.atmap.data(), sym.ops.data(), nops, umap.data(), uops.data());
    amap.assign(48 * static_cast<size_t>(natoms), 0);
    smap.assign(48 * static_cast<size_t>(nshell), 0);
    iop.assign(48, 0);
    pmat.assign(9 * 48, 0.0);
    dmat.assign(72 * static_cast<size_t>(nops), 0.0);
    std::vector<int32_t> scratch(static_cast<size_t>(natoms) + 1);
    getsymi_(natoms, nops, umap.data(), uops.data(), nshell, basis.shell_info.data(), amap.data(), smap.data(),
             iop.data(), pmat.data(), dmat.data(), dmat.data() + 36 * nops, scratch.data());

    const harness::Result ints = harness::run(z, xyz, basis);
    H = ints.H;
    S = ints.S;
    X.resize(static_cast<size_t>(n) * n);
    std::vector<double> U(X.size()), e(S);
    int32_t lindep = 0;
    formv_(n, e.data(), X.data(), U.data(), e.data(), lindep);
    EXPECT_EQ(lindep, 0);

    stores(false, raff_full, exch_full);
    stores(true, raff_skel, exch_skel);
  }

  // get2e_ over every quartet or over the unique ones with their weights,
  // then the exchange store and the Raffenetti form, as the driver makes them.
  void stores(bool skeleton, std::vector<double>& raff, std::vector<double>& exch) {
    const int32_t natoms = static_cast<int32_t>(z.size());
    int32_t pured = 0;
    for (int32_t s = 1; s <= nshell; ++s) pured |= basis.type(s) == 2 && basis.pure(s) != 0;
    std::vector<int32_t> atom_shells(2 * static_cast<size_t>(natoms));
    shlat_(natoms, nshell, basis.shell_info.data(), atom_shells.data());
    int32_t nt = 0;
    for (int32_t s = 0; s < nshell; ++s) nt += basis.shell_info[5 * static_cast<size_t>(s) + 1];
    std::vector<double> exponents(static_cast<size_t>(nt)), E(static_cast<size_t>(nt) * nt);
    std::vector<double> coef(4 * static_cast<size_t>(basis.nprim));
    std::vector<int32_t> prim_atoms(static_cast<size_t>(nt)), prim_offsets(static_cast<size_t>(nshell));
    exgen_(nshell, basis.shell_info.data(), basis.nprim, basis.EXX.data(), basis.CXX.data(), natoms, xyz.data(),
           exponents.data(), prim_atoms.data(), nt, E.data(), prim_offsets.data(), coef.data());
    const size_t nlist = static_cast<size_t>(std::max(natoms * (natoms - 1), natoms));
    std::vector<int32_t> l1(nlist), l2(nlist), l3(nlist);
    std::vector<double> scratch(static_cast<size_t>(ov::twoint::incore_scratch_words(false, 1)));
    std::vector<int64_t> off(static_cast<size_t>(ntt));
    raff.assign(static_cast<size_t>(ov::twoint::supermatrix_elements(ntt)), 0.0);
    const int32_t control[5] = {pured, 0, 1, 0, 0};
    std::vector<int32_t> id_amap(48 * static_cast<size_t>(natoms), 0), id_smap(48 * static_cast<size_t>(nshell), 0);
    for (int32_t a = 1; a <= natoms; ++a) id_amap[48 * static_cast<size_t>(a - 1)] = a;
    for (int32_t s = 1; s <= nshell; ++s) id_smap[48 * static_cast<size_t>(s - 1)] = s;
    std::vector<double> id_d(36, 0.0);
    for (int k = 0; k < 6; ++k) id_d[7 * k] = 1.0;
    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ov::intbase::PrimitiveTables prim;
    prim.nt = nt;
    prim.pair_factors = E.data();
    prim.offsets = prim_offsets.data();
    prim.coef = coef.data();
    ov::twoint::TwoElectronRequest r;
    r.natoms = natoms;
    r.nbf = n;
    r.nshell = nshell;
    r.shell_info = basis.shell_info.data();
    r.coords = xyz.data();
    r.EXX = basis.EXX.data();
    r.pured = control[0];
    r.print = control[1];
    r.maxtype = maxtype;
    r.skeleton = skeleton ? -1 : 0;
    r.first = first.data();
    r.ia = ia.data();
    r.offsets = off.data();
    r.nops = skeleton ? nops : 1;
    r.atom_map = skeleton ? amap.data() : id_amap.data();
    r.shell_map = skeleton ? smap.data() : id_smap.data();
    r.pmat = skeleton ? pmat.data() : kIdentity;
    r.dmat = skeleton ? dmat.data() + (pured ? 36 * nops : 0) : id_d.data();
    r.atom_shells = atom_shells.data();
    r.lists[0] = l1.data();
    r.lists[1] = l2.data();
    r.lists[2] = l3.data();
    r.prim = &prim;
    r.labels = ov::intbase::label_base();
    r.scratch = scratch.data();
    r.scratch_words = static_cast<int64_t>(scratch.size());
    r.npair = ntt;
    r.store = raff.data();
    get2e_(r);
    exch.assign(raff.size(), 0.0);
    getexs_(n, ntt, raff.data(), exch.data(), ia.data(), lists.data(), off.data());
    raffs_(n, ntt, raff.data(), lists.data(), ia.data(), off.data());
  }

  // The SCF loops' arguments over this job's skeleton tables and one block
  // of every function, with the controls of one silent cycle: no damping,
  // no DIIS.
  ov::scf::ScfArgs scf_args(double* W, double* Wsq, double* eigwork, const ov::scf::DiisStore& diis) const {
    static const int32_t ctl[5] = {1, 0, 1, 1, 0};
    static const double rctl[7] = {0.0, 1e-9, 0.0, 0.0, 0.0, 0.0, 0.0};
    static const int32_t one = 1;
    return {ctl,
            rctl,
            n,
            ntt,
            ia.data(),
            H.data(),
            X.data(),
            S.data(),
            W,
            Wsq,
            {1, nshell, nops, smap.data(), iop.data(), pmat.data(), dmat.data(), first.data(), nfn.data(), 0, 1, &n,
             &one, eigwork},
            diis};
  }

  // Core-Hamiltonian orbitals over the whole basis, ascending.
  void core_orbitals(std::vector<double>& C, std::vector<double>& eps) const {
    C.resize(static_cast<size_t>(n) * n);
    eps.resize(static_cast<size_t>(n));
    std::vector<double> W(C.size());
    expand_(n, H.data(), C.data());
    fnsyeig_(n, C.data(), X.data(), eps.data(), W.data());
  }

  bool step(std::vector<double>& P) const {
    std::vector<double> T(static_cast<size_t>(ntt)), W(T.size());
    return symden_(P.data(), T.data(), W.data(), n, ia.data(), nshell, nops, smap.data(), iop.data(), pmat.data(),
                   dmat.data(), first.data(), nfn.data());
  }
};

// The first orbital k (1-based) whose energy its successor shares: a
// density of k doubly occupied orbitals cuts that degenerate pair.
int32_t first_degenerate(const std::vector<double>& eps) {
  for (size_t k = 0; k + 1 < eps.size(); ++k)
    if (std::fabs(eps[k + 1] - eps[k]) < 1e-8 * std::max(1.0, std::fabs(eps[k]))) return static_cast<int32_t>(k + 1);
  return 0;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// 2 sum_{i<k} c_i c_i^T + c_k c_k^T + c_{k+1} c_{k+1}^T: the cut pair shared
// evenly between its two partners.
std::vector<double> shared_pair(const Job& j, const std::vector<double>& C, int32_t k) {
  std::vector<double> P(static_cast<size_t>(j.ntt)), Q(P.size());
  buildp_(k - 1, j.n, 2.0, P.data(), C.data());
  buildp_(k + 1, j.n, 1.0, Q.data(), C.data());
  std::vector<double> R(P.size());
  buildp_(k - 1, j.n, 1.0, R.data(), C.data());
  for (size_t p = 0; p < P.size(); ++p) P[p] += Q[p] - R[p];
  return P;
}

struct Case {
  const char* basis;
  int32_t pured;
  // How far the skeleton build may sit from the build over every integral:
  // rounding without d functions (8e-15 measured); with them the d kernels'
  // accuracy, since symmetry-equal d integrals come out of the kernels equal
  // only to about 5e-9: the two builds of the totally symmetric density of
  // the whole pair sit 2e-8 (Cartesian) and 3.4e-8 (pure) apart.
  double fock_tol;
};
const Case kCases[] = {{"6-31G", 0, 1e-10}, {"6-31G*", 0, 1e-7}, {"6-31G*", 1, 1e-7}};

const Job& job(const Case& c) {
  static std::vector<std::pair<const Case*, Job>> made;
  for (auto& [k, j] : made)
    if (k == &c) return j;
  made.emplace_back(&c, Job({7, 1, 1, 1}, ammonia_bohr(), c.basis, c.pured));
  return made.back().second;
}

TEST(symden, OnePartnerOfAPairBecomesHalfOfEach) {
  for (const Case& c : kCases) {
    const std::string what = std::string(c.basis) + (c.pured ? " pure" : "");
    const Job& j = job(c);
    ASSERT_EQ(j.nops, 6) << what;
    std::vector<double> C, eps;
    j.core_orbitals(C, eps);
    const int32_t k = first_degenerate(eps);
    ASSERT_GT(k, 1) << what;
    std::vector<double> P(static_cast<size_t>(j.ntt));
    buildp_(k, j.n, 2.0, P.data(), C.data());
    const std::vector<double> cut = P;
    EXPECT_TRUE(j.step(P)) << what;
    const std::vector<double> want = shared_pair(j, C, k);
    EXPECT_GT(max_diff(cut, want), 0.05) << what;
    // The eigenvectors of the pair are good to about 1e-10.
    EXPECT_LT(max_diff(P, want), 1e-8) << what;
    // The electron count stays: tr(P S) over the packed triangle.
    auto electrons = [&](const std::vector<double>& D) {
      double s = 0.0;
      for (int32_t a = 1; a <= j.n; ++a)
        for (int32_t b = 1; b <= j.n; ++b) {
          const size_t p = static_cast<size_t>(ov::mat::packed_pos(a, b) - 1);
          s += D[p] * j.S[p];
        }
      return s;
    };
    EXPECT_NEAR(electrons(P), 2.0 * k, 1e-9) << what;
    // A totally symmetric density is handed on bit for bit, the average
    // included.
    std::vector<double> again = P;
    EXPECT_FALSE(j.step(again)) << what;
    EXPECT_EQ(again, P) << what;
    std::vector<double> whole(static_cast<size_t>(j.ntt));
    buildp_(k + 1, j.n, 2.0, whole.data(), C.data());
    const std::vector<double> kept = whole;
    EXPECT_FALSE(j.step(whole)) << what;
    EXPECT_EQ(whole, kept) << what;
  }
}

TEST(symden, IdentityAloneLeavesTheDensity) {
  const Job& j = job(kCases[1]);
  std::vector<double> C, eps;
  j.core_orbitals(C, eps);
  std::vector<double> P(static_cast<size_t>(j.ntt)), T(P.size()), W(P.size());
  buildp_(first_degenerate(eps), j.n, 2.0, P.data(), C.data());
  const std::vector<double> cut = P;
  EXPECT_FALSE(symden_(P.data(), T.data(), W.data(), j.n, j.ia.data(), j.nshell, 1, j.smap.data(), j.iop.data(),
                       j.pmat.data(), j.dmat.data(), j.first.data(), j.nfn.data()));
  EXPECT_EQ(P, cut);
  EXPECT_FALSE(asymden_(P.data(), T.data(), W.data(), j.n, j.ia.data(), j.nshell, 1, j.smap.data(), j.iop.data(),
                        j.pmat.data(), j.dmat.data(), j.first.data(), j.nfn.data()));
  EXPECT_TRUE(asymden_(P.data(), T.data(), W.data(), j.n, j.ia.data(), j.nshell, j.nops, j.smap.data(),
                       j.iop.data(), j.pmat.data(), j.dmat.data(), j.first.data(), j.nfn.data()));
  EXPECT_EQ(P, cut);
}

// One cycle of rhf_ with symmetry from orbitals that cut a degenerate pair:
// the Fock matrix it returns against H + G of its own (averaged) density
// from the whole supermatrix.
TEST(symden, RestrictedFockOfTheCutDensity) {
  for (const Case& c : kCases) {
    const std::string what = std::string(c.basis) + (c.pured ? " pure" : "");
    const Job& j = job(c);
    std::vector<double> C, eps;
    j.core_orbitals(C, eps);
    const int32_t k = first_degenerate(eps);
    const size_t ntt = static_cast<size_t>(j.ntt), nn = static_cast<size_t>(j.n) * j.n;
    std::vector<double> F(ntt), W(ntt), Wsq(nn), P(ntt), Pold(ntt), Fst(10 * ntt), Est(10 * ntt), dw(4 * nn),
        Fext(ntt), eig(j.n), dP(ntt), G(ntt), eigwork(nn);
    int32_t status = 0;
    double energy = 0.0;
    ov::testing::CapturedOutput out;
    const ov::scf::ScfArgs a =
        j.scf_args(W.data(), Wsq.data(), eigwork.data(), {Fst.data(), Est.data(), dw.data(), Fext.data()});
    rhf_(a, k, {F.data(), P.data(), Pold.data(), C.data(), eig.data()}, j.raff_skel.data(), dP.data(), G.data(),
         status, energy);
    EXPECT_EQ(status, -1) << what;
    // P is the cycle's density: the pair shared evenly.
    std::vector<double> C0, e0;
    j.core_orbitals(C0, e0);
    EXPECT_LT(max_diff(P, shared_pair(j, C0, k)), 1e-8) << what;

    std::vector<double> Gref(ntt), Fref(ntt);
    buildf_(Gref.data(), P.data(), j.raff_full.data(), j.n, j.ntt, j.ia.data(), W.data());
    for (size_t p = 0; p < ntt; ++p) Fref[p] = j.H[p] + Gref[p];
    EXPECT_LT(max_diff(F, Fref), c.fock_tol) << what;

    // What the skeleton build made of the cut density itself: the matrix of
    // no density, far from both.
    std::vector<double> cut(ntt), Gcut(ntt), Gfull(ntt);
    buildp_(k, j.n, 2.0, cut.data(), C0.data());
    buildf_(Gcut.data(), cut.data(), j.raff_skel.data(), j.n, j.ntt, j.ia.data(), W.data());
    symgcl_(Gcut.data(), W.data(), j.n, j.ia.data(), j.nshell, j.nops, j.smap.data(), j.iop.data(), j.pmat.data(),
            j.dmat.data(), j.dmat.data() + 36 * j.nops, j.first.data(), j.nfn.data());
    buildf_(Gfull.data(), cut.data(), j.raff_full.data(), j.n, j.ntt, j.ia.data(), W.data());
    EXPECT_GT(max_diff(Gcut, Gfull), 1e-3) << what;
  }
}

// The same for one cycle of uhf_ with the cut in the beta set only.
TEST(symden, UnrestrictedFockOfTheCutDensities) {
  for (const Case& c : kCases) {
    const std::string what = std::string(c.basis) + (c.pured ? " pure" : "");
    const Job& j = job(c);
    std::vector<double> Ca, eps;
    j.core_orbitals(Ca, eps);
    const int32_t k = first_degenerate(eps);
    const int32_t na = k + 1, nb = k;
    std::vector<double> Cb = Ca;
    const size_t ntt = static_cast<size_t>(j.ntt), nn = static_cast<size_t>(j.n) * j.n;
    std::vector<double> Fa(ntt), Fb(ntt), W(ntt), Wsq(nn), Pa(ntt), Pb(ntt), Pao(ntt), Pbo(ntt),
        Fst(20 * ntt), Est(20 * ntt), dw(4 * nn), Fext(2 * ntt), ea(j.n), eb(j.n), eigwork(nn);
    std::vector<double> exch = j.exch_skel;
    int32_t status = 0;
    double energy = 0.0;
    ov::testing::CapturedOutput out;
    const ov::scf::ScfArgs a =
        j.scf_args(W.data(), Wsq.data(), eigwork.data(), {Fst.data(), Est.data(), dw.data(), Fext.data()});
    uhf_(a, na, nb, {Fa.data(), Pa.data(), Pao.data(), Ca.data(), ea.data()},
         {Fb.data(), Pb.data(), Pbo.data(), Cb.data(), eb.data()}, j.raff_skel.data(), exch.data(), status, energy);
    EXPECT_EQ(status, -1) << what;
    std::vector<double> C0, e0, whole(ntt);
    j.core_orbitals(C0, e0);
    buildp_(na, j.n, 1.0, whole.data(), C0.data());
    EXPECT_EQ(Pa, whole) << what;  // the whole pair: untouched
    std::vector<double> half = shared_pair(j, C0, k);
    for (double& v : half) v *= 0.5;  // one electron per orbital, half of one in each partner
    EXPECT_LT(max_diff(Pb, half), 1e-8) << what;

    std::vector<double> T(ntt), W2(ntt), Ga(ntt), Gb(ntt);
    buildfu_(j.n, j.ntt, Pa.data(), Pb.data(), j.raff_full.data(), j.exch_full.data(), j.ia.data(), T.data(),
             W2.data(), Ga.data(), Gb.data());
    for (size_t p = 0; p < ntt; ++p) {
      Ga[p] += j.H[p];
      Gb[p] += j.H[p];
    }
    EXPECT_LT(max_diff(Fa, Ga), c.fock_tol) << what;
    EXPECT_LT(max_diff(Fb, Gb), c.fock_tol) << what;
  }
}

}  // namespace
