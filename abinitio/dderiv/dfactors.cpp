/*
 * Turns the density matrices, and an optional packed Gamma, into lists of two-particle density
 * factors for one d-class shell quartet, each factor filed with its x, y, z positions in the
 * two-dimensional integrals and its sp code. The three entry points share one path: setup gathers
 * and perhaps rotates the quartet's blocks, gamma combines them for a component quartet, and
 * append files the products that pass the cut. They differ in how they walk the components:
 * formd2c_ computes positions itself, while formd3c_ and formd4c_ step through prepared columns in
 * a fixed order. The only state kept between calls is the test switch for the cuts.
 */
#include "abinitio/dderiv/dfactors.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "abinitio/dderiv/dtrans.h"
#include "abinitio/scf/diis.h"

using namespace ov::dderiv;

namespace {

// Position pairs of the six density blocks, in the order they are gathered
// and rotated.
constexpr std::array<std::array<int32_t, 2>, 6> kBlockPairs = {{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}}};
// The values index kBlockPairs, so both must keep the same order: B23 = 2 comes before B14 = 3, as
// {1, 2} comes before {0, 3}.
enum Block { B12 = 0, B13, B23, B14, B24, B34 };

// Six 10 x 10 blocks (leading dimension 10) of one density over the
// quartet's components.
struct DensityBlocks {
  double b[6][100];
  // Components a and c are 1-based; a belongs to the earlier position of the pair and runs
  // fastest. For B13, a is therefore a component of position 1 and c of position 3.
  double at(int32_t k, int32_t a, int32_t c) const { return b[k][(a - 1) + 10 * (c - 1)]; }
};

// What every routine needs of its quartet, formed once per call.
struct QuartetSetup {
  // Per position: the shell type 0..2, its number of components, and the 1-based number of its
  // first basis function.
  std::array<int32_t, 4> type{}, count{}, first{};
  bool open = false;
  // Exchange scales xfac/4 for the closed-shell formula and xfac/2 for the spin-resolved one.
  double xf4 = 0.0, xf2 = 0.0;
  DensityBlocks alpha, beta;  // beta only for an open shell
  bool has_gamma = false;
  // Holds no values until gather_gamma runs, and then only within the four counts; gamma reads it
  // only when has_gamma is set.
  double gam[6 * 6 * 6 * 6];  // Gamma of the components, (c1, c2, c3, c4) at gam_at
};

// The extent is 6 in each index whatever the shell's count, so the strides are 1, 6, 36 and 216:
// (2, 1, 1, 3) lies at 1 + 2 * 216 = 433.
int32_t gam_at(int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
  return (c1 - 1) + 6 * ((c2 - 1) + 6 * ((c3 - 1) + 6 * (c4 - 1)));
}

// The component rotation of one position as a full matrix R (6 x 6, leading
// dimension 6): denstr_'s T of the shell's kind, the s slot of an sp shell
// left as it is.
void position_rotation(int32_t type, const double* trns, double* R) {
  for (int32_t k = 0; k < 36; ++k) R[k] = 0.0;
  const int32_t kind = type + 1;
  if (kind == 1) {
    R[0] = 1.0;
  } else if (kind == 2) {
    R[0] = 1.0;
    for (int32_t i = 2; i <= 4; ++i)
      for (int32_t a = 2; a <= 4; ++a) R[(i - 1) + 6 * (a - 1)] = trns[trns_at(i, a, 2)];
  } else {
    for (int32_t i = 1; i <= 6; ++i)
      for (int32_t a = 1; a <= 6; ++a) R[(i - 1) + 6 * (a - 1)] = trns[trns_at(i, a, 3)];
  }
}

// Gathers the quartet's Gamma block and, when asked, turns each of its four
// indices into the standard frame as denstr_ turns the density blocks.
void gather_gamma(QuartetSetup& s, const ov::intbase::PackedGamma& g, bool rotate, const double* trns) {
  // first is already a 1-based function number, so component 1 maps to first itself.
  for (int32_t c4 = 1; c4 <= s.count[3]; ++c4)
    for (int32_t c3 = 1; c3 <= s.count[2]; ++c3)
      for (int32_t c2 = 1; c2 <= s.count[1]; ++c2)
        for (int32_t c1 = 1; c1 <= s.count[0]; ++c1)
          s.gam[gam_at(c1, c2, c3, c4)] = g.at(s.first[0] + c1 - 1, s.first[1] + c2 - 1, s.first[2] + c3 - 1,
                                               s.first[3] + c4 - 1);
  if (!rotate) return;
  // One index is turned per pass, each pass working on the result of the one before. That takes at
  // most 6 products per element and pass, where a single fourfold sum would take up to 1296 per
  // element.
  for (int32_t p = 0; p < 4; ++p) {
    double R[36];
    position_rotation(s.type[p], trns, R);
    int32_t stride = 1;
    for (int32_t q = 0; q < p; ++q) stride *= 6;
    // Each new element needs the old values along the whole of index p, so the pass writes here
    // and copies back only when it is complete.
    double out[6 * 6 * 6 * 6];
    for (int32_t c4 = 1; c4 <= s.count[3]; ++c4)
      for (int32_t c3 = 1; c3 <= s.count[2]; ++c3)
        for (int32_t c2 = 1; c2 <= s.count[1]; ++c2)
          for (int32_t c1 = 1; c1 <= s.count[0]; ++c1) {
            const int32_t c[4] = {c1, c2, c3, c4};
            // The element with component 1 at position p and the other three unchanged. For p = 1
            // and (3, 4, 1, 1) the offset is 20, the stride 6, and base = 20 - 3 * 6 = 2.
            const int32_t base = gam_at(c1, c2, c3, c4) - (c[p] - 1) * stride;
            double v = 0.0;
            for (int32_t a = 1; a <= s.count[p]; ++a) v += R[(c[p] - 1) + 6 * (a - 1)] * s.gam[base + (a - 1) * stride];
            out[gam_at(c1, c2, c3, c4)] = v;
          }
    for (int32_t c4 = 1; c4 <= s.count[3]; ++c4)
      for (int32_t c3 = 1; c3 <= s.count[2]; ++c3)
        for (int32_t c2 = 1; c2 <= s.count[1]; ++c2)
          for (int32_t c1 = 1; c1 <= s.count[0]; ++c1) s.gam[gam_at(c1, c2, c3, c4)] = out[gam_at(c1, c2, c3, c4)];
  }
}

// Fills all six blocks of one density from the nbf x nbf matrix D, stored by columns. Function and
// component numbers are both 1-based, hence the - 2: first = 5 with a = 1 is row 4 counted from 0.
void gather(const QuartetSetup& s, const double* D, int32_t nbf, bool rotate, const double* trns,
            DensityBlocks& out) {
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t p = kBlockPairs[k][0], q = kBlockPairs[k][1];
    double raw[100];
    // Without rotation the values go straight into the result; with it they pass through raw,
    // which denstr_ reads as its input.
    double* dst = rotate ? raw : out.b[k];
    for (int32_t c = 1; c <= s.count[q]; ++c)
      for (int32_t a = 1; a <= s.count[p]; ++a)
        dst[(a - 1) + 10 * (c - 1)] =
            D[static_cast<size_t>(s.first[p] + a - 2) + static_cast<size_t>(nbf) * (s.first[q] + c - 2)];
    if (rotate) denstr_(s.type[p] + 1, s.type[q] + 1, raw, out.b[k], trns);
  }
}

// Checks the driver's promises, takes the types and counts, and gathers
// (and, when asked, rotates) the density blocks.
void setup(const FactorQuartet& q, const FactorDensities& d, bool may_rotate, QuartetSetup& s) {
  assert(q.iclass >= kFirstDClass && q.iclass <= kClassCount && "density factors: a d class 7..21");
  for (int32_t p = 0; p < 4; ++p) {
    s.type[p] = q.shells[p].info[0];
    assert(s.type[p] >= 0 && s.type[p] <= 2 && "density factors: shell types 0..2 only");
    s.count[p] = ov::intbase::kTypeComponents[s.type[p]];
    s.first[p] = q.shells[p].first;
  }
  // The four types read as a base-3 number, position 1 most significant: types (2, 1, 0, 0) give
  // entry 63.
  assert(ov::intbase::kClassTable[27 * s.type[0] + 9 * s.type[1] + 3 * s.type[2] + s.type[3]] == q.iclass &&
         "density factors: the class matches the four types");
  // Only the lowest bit of open and of irot counts here.
  s.open = (q.open & 1) != 0;
  s.xf4 = d.xfac / 4.0;
  s.xf2 = d.xfac / 2.0;
  const bool rotate = may_rotate && (q.irot & 1) != 0;
  // The gathers depend on type, count and first, so they must follow the loop above. For a closed
  // shell d1 is the total density and beta stays unfilled; for an open shell d1 and d2 are the two
  // spin densities.
  gather(s, d.d1, d.nbf, rotate, q.trns, s.alpha);
  if (s.open) gather(s, d.d2, d.nbf, rotate, q.trns, s.beta);
  s.has_gamma = d.gamma.values != nullptr;
  if (s.has_gamma) gather_gamma(s, d.gamma, rotate, q.trns);
}

// Gamma of components (c1, c2, c3, c4), 1-based.
double gamma_hf(const QuartetSetup& s, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
  const DensityBlocks& A = s.alpha;
  if (!s.open)
    return A.at(B12, c1, c2) * A.at(B34, c3, c4) -
           s.xf4 * (A.at(B13, c1, c3) * A.at(B24, c2, c4) + A.at(B14, c1, c4) * A.at(B23, c2, c3));
  const DensityBlocks& B = s.beta;
  // Grouped by spin, so that Pa = Pb = P/2 reproduces the closed-shell value
  // bit for bit.
  const double ka = A.at(B13, c1, c3) * A.at(B24, c2, c4) + A.at(B14, c1, c4) * A.at(B23, c2, c3);
  const double kb = B.at(B13, c1, c3) * B.at(B24, c2, c4) + B.at(B14, c1, c4) * B.at(B23, c2, c3);
  // With Pa = Pb = P/2, ka and kb are each a quarter of the closed-shell exchange sum K, so xfac/2
  // * K/2 equals the closed-shell xfac/4 * K.
  return (A.at(B12, c1, c2) + B.at(B12, c1, c2)) * (A.at(B34, c3, c4) + B.at(B34, c3, c4)) - s.xf2 * (ka + kb);
}

// The packed Gamma is added to the product of densities, not put in its place, and both must be in
// the same frame; setup rotates them under one flag.
double gamma(const QuartetSetup& s, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
  const double g = gamma_hf(s, c1, c2, c3, c4);
  return s.has_gamma ? g + s.gam[gam_at(c1, c2, c3, c4)] : g;
}

// m and n are 1-based function numbers. The value serves only to tell whether two function pairs
// are the same.
int32_t pair_index(const FactorDensities& d, int32_t m, int32_t n) {
  return d.IA[static_cast<size_t>(m - 1) + static_cast<size_t>(d.nbf) * (n - 1)];
}

// Degeneracy of the function quartet (m n|l s) within its shell quartet:
// 4 / ((1 + d_mn)(1 + d_ls)(1 + d_mn,ls)), applied to w as the halving and
// doublings of the text.
double degeneracy(const FactorDensities& d, double w, int32_t m, int32_t n, int32_t l, int32_t s) {
  // Four distinct functions give 1 * 2 * 2 = 4, four equal ones 0.5, and (m m|l l) with m != l
  // gives 0.5 * 2 = 1.
  if (m == n) w *= 0.5;
  if (l != s) w *= 2.0;
  if (pair_index(d, m, n) != pair_index(d, l, s)) w *= 2.0;
  return w;
}

void append(DList& list, double G, int32_t x, int32_t y, int32_t z, int32_t sp) {
  assert(list.count < kListCapacity && "density factors: a quartet files at most 1296 entries");
  const int32_t e = list.count++;
  list.factor[e] = G;
  list.x[e] = x;
  list.y[e] = y;
  list.z[e] = z;
  list.sp[e] = sp;
}

// Looks at the first count entries only, so values left in the arrays by an earlier quartet have
// no effect.
double list_max(const DList& list) { return damax_(static_cast<int64_t>(list.count), list.factor.data()); }

bool g_cuts_off = false;

// The cut of a routine while the test hook is off, else 0.
double cut(double value) { return g_cuts_off ? 0.0 : value; }

}  // namespace

// The switch holds for all later calls until it is set back. With a cut of 0 the strict
// comparisons still drop factors that are exactly zero.
void ov::dderiv::set_factor_cuts_off_for_testing(bool off) { g_cuts_off = off; }

void formd2c_(const FactorQuartet& q, const FactorDensities& d, DList& dlist1, DList& dlist2, DList& dlist3,
              double& dfmax) {
  QuartetSetup s;
  setup(q, d, true, s);
  dlist1.count = dlist2.count = dlist3.count = 0;
  const double cut2 = cut(kCut);
  const bool e12 = q.shells[0].shell == q.shells[1].shell;
  const bool e34 = q.shells[2].shell == q.shells[3].shell;
  // Both shell pairs must coincide; a match of shells 1 and 3 alone does not restrict the loops.
  const bool e13 = q.shells[0].shell == q.shells[2].shell && q.shells[1].shell == q.shells[3].shell;
  const int32_t X = axis_block(q.iclass);
  // Per position and component: the index contributions of its exponents
  // under the mixed-radix strides (position 4 fastest) and its sp bit.
  int32_t ox[4][6], oy[4][6], oz[4][6], osp[4][6];
  // Strides grow from position 4 to position 1, which gives the same positions as quartet_entry,
  // but with the parts of i and j summed once outside the inner loops.
  int32_t stride = 1;
  for (int32_t p = 3; p >= 0; --p) {
    for (int32_t c = 0; c < s.count[p]; ++c) {
      const Component& k = kComponents[s.type[p]][c];
      ox[p][c] = k.lx * stride;
      oy[p][c] = k.ly * stride;
      oz[p][c] = k.lz * stride;
      osp[p][c] = k.a << (3 - p);
    }
    stride *= s.type[p] + 1;
  }
  const auto& K = kComponents;
  const auto& t = s.type;
  for (int32_t i = 1; i <= s.count[0]; ++i) {
    const Component& ci = K[t[0]][i - 1];
    const int32_t m = s.first[0] + i - 1;
    // Coincident shells are walked as a triangle, and degeneracy makes up for the permutations
    // left out. With four identical d shells this leaves 21 pairs and 21 * 22 / 2 = 231 component
    // quartets out of 1296.
    for (int32_t j = 1; j <= (e12 ? i : s.count[1]); ++j) {
      const Component& cj = K[t[1]][j - 1];
      const int32_t n = s.first[1] + j - 1;
      const double wij = ci.N * cj.N;
      const int32_t xij = ox[0][i - 1] + ox[1][j - 1], yij = oy[0][i - 1] + oy[1][j - 1];
      const int32_t zij = oz[0][i - 1] + oz[1][j - 1], spij = osp[0][i - 1] + osp[1][j - 1];
      const int32_t sxij = ci.lx + cj.lx, syij = ci.ly + cj.ly;
      for (int32_t k = 1; k <= (e13 ? i : s.count[2]); ++k) {
        const Component& ck = K[t[2]][k - 1];
        const int32_t l = s.first[2] + k - 1;
        const double wijk = wij * ck.N;
        int32_t ub = e34 ? k : s.count[3];
        // On the diagonal k = i of two equal shell pairs, the second pair may not pass the first,
        // so c4 stops at j. This must come after the e34 limit, which it replaces.
        if (e13 && k == i) ub = j;
        for (int32_t c4 = 1; c4 <= ub; ++c4) {
          const Component& cl = K[t[3]][c4 - 1];
          const int32_t sx = sxij + ck.lx + cl.lx, sy = syij + ck.ly + cl.ly;
          if (sx % 2 == 1 && sy % 2 == 1) continue;  // contributes to no derivative
          const int32_t sf = s.first[3] + c4 - 1;
          const double G = gamma(s, i, j, k, c4) * degeneracy(d, wijk * cl.N, m, n, l, sf);
          if (!(std::fabs(G) > cut2)) continue;
          // Odd x power sums go to list 1, odd y to list 2, and quartets with both even to list 3,
          // whatever their z power.
          DList& list = sx % 2 == 1 ? dlist1 : sy % 2 == 1 ? dlist2 : dlist3;
          append(list, G, 1 + xij + ox[2][k - 1] + ox[3][c4 - 1], 1 + X + yij + oy[2][k - 1] + oy[3][c4 - 1],
                 1 + 2 * X + zij + oz[2][k - 1] + oz[3][c4 - 1], 1 + spij + osp[2][k - 1] + osp[3][c4 - 1]);
        }
      }
    }
  }
  dfmax = std::max({list_max(dlist1), list_max(dlist2), list_max(dlist3)});
}

void formd3c_(const FactorQuartet& q, const FactorDensities& d, const PlanarColumns& planar, DList& dlist1,
              DList& dlist2, double& dfmax) {
  QuartetSetup s;
  setup(q, d, true, s);
  // Here 0 means that the shells coincide and 1 that they differ, the reverse of the flags in
  // formd2c_.
  const int32_t b1 = q.shells[0].shell == q.shells[1].shell ? 0 : 1;
  const int32_t b2 = q.shells[2].shell == q.shells[3].shell ? 0 : 1;
  const int32_t b3 = (q.shells[0].shell == q.shells[2].shell && q.shells[1].shell == q.shells[3].shell) ? 0 : 1;
  dlist1.count = dlist2.count = 0;
  const int32_t slot = start_slot(pattern(b1, b2, b3), q.iclass);
  // Starts are 1-based, and the slot must have a positive one for the running positions below to
  // be valid.
  assert(planar.start_all[slot] > 0 && "formd3c_: the class allows the quartet's shell coincidences");
  // Running 0-based positions, one before the block's first entries.
  int32_t pall = planar.start_all[slot] - 2, podd = planar.start_odd[slot] - 2, peven = planar.start_even[slot] - 2;
  // With no coincidence among the shells the degeneracy is 4 throughout, so closed shells skip the
  // index lookups.
  const bool distinct = !s.open && b1 == 1 && b2 == 1 && b3 == 1;
  const double cut3 = cut(kCut);
  planar_loops(q.iclass, b1, b2, b3, [&](int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
    // pall moves on for each component quartet, and podd or peven with it, before the cut is
    // tested; skipping a step for a small factor would pair all later quartets with the wrong
    // columns.
    const bool odd = planar.par[++pall] == 1;
    const QuartetColumns& cols = odd ? planar.odd : planar.even;
    const int32_t e = odd ? ++podd : ++peven;
    const double W = cols.weight[e];
    const double g = distinct ? 4.0 * W
                              : degeneracy(d, W, s.first[0] + c1 - 1, s.first[1] + c2 - 1, s.first[2] + c3 - 1,
                                           s.first[3] + c4 - 1);
    const double G = g * gamma(s, c1, c2, c3, c4);
    if (std::fabs(G) > cut3) append(odd ? dlist1 : dlist2, G, cols.x[e], cols.y[e], cols.z[e], cols.sp[e]);
  });
  dfmax = std::max(list_max(dlist2), list_max(dlist1));
}

void formd4c_(const FactorQuartet& q, const FactorDensities& d, const QuartetColumns& cq4, DList& dlist1,
              double& dfmax) {
  QuartetSetup s;
  // No rotation here, whatever irot says: the factors stay in the frame of the input densities.
  setup(q, d, false, s);
  dlist1.count = 0;
  dfmax = 0.0;
  const double cut4 = cut(kCut4c);
  // One before the class's first entry, since the loop increments before it reads.
  int32_t p = cq4_start(q.iclass) - 1;
  for (int32_t c1 = 1; c1 <= s.count[0]; ++c1)
    for (int32_t c2 = 1; c2 <= s.count[1]; ++c2)
      for (int32_t c3 = 1; c3 <= s.count[2]; ++c3)
        for (int32_t c4 = 1; c4 <= s.count[3]; ++c4) {
          // The columns run over the full component ranges with c4 fastest, without triangular
          // limits or a degeneracy factor. The step must precede the cut so that p stays level
          // with the loops.
          ++p;
          const double G = cq4.weight[p] * gamma(s, c1, c2, c3, c4);
          if (!(std::fabs(G) > cut4)) continue;
          append(dlist1, G, cq4.x[p], cq4.y[p], cq4.z[p], cq4.sp[p]);
          dfmax = std::max(dfmax, std::fabs(G));
        }
}
