// The quartet loops and the visit order of the drivers, through get2e_ with
// the dispatch and loop recorders: coverage of every shell quartet, the atom
// blocks, the planar mode, atoms without shells, the order of the passes,
// and four-centre molecules against the integral oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/twoint/incore_test_support.h"
#include "abinitio/twoint/trace.h"

using ov::oracle::Atom;
using ov::oracle::Shell;
using ov::twoint::testing::count_outside;
using ov::twoint::testing::d_functions;
using ov::twoint::testing::IncoreJob;
using ov::twoint::trace::Recorder;

namespace {

std::vector<Shell> basis(const std::vector<Atom>& atoms) {
  return ov::oracle::make_basis(atoms, ov::oracle::fixture("6-31gs.gbs"), false);
}

// get2e_ with a recorder in its workspace.
std::vector<double> recorded(IncoreJob& job, Recorder& rec) {
  job.recorder = &rec;
  std::vector<double> sm = job.get2e();
  job.recorder = nullptr;
  return sm;
}

// The unordered quartet {{A, B}, {C, D}}, whatever the index order.
std::array<int32_t, 4> unordered(const ov::twoint::trace::Quartet& q) {
  std::array<int32_t, 2> p = {std::max(q.A, q.B), std::min(q.A, q.B)}, r = {std::max(q.C, q.D), std::min(q.C, q.D)};
  if (p < r) std::swap(p, r);
  return {p[0], p[1], r[0], r[1]};
}

// Each unordered shell quartet of the basis once: P(P+1)/2 of them, P the
// shell pairs.
void expect_each_quartet_once(const Recorder& rec, int32_t nshell) {
  const int64_t P = static_cast<int64_t>(nshell) * (nshell + 1) / 2;
  std::set<std::array<int32_t, 4>> seen;
  for (const auto& q : rec.quartets) seen.insert(unordered(q));
  EXPECT_EQ(static_cast<int64_t>(rec.quartets.size()), P * (P + 1) / 2);
  EXPECT_EQ(seen.size(), rec.quartets.size());
  EXPECT_EQ(rec.kernel_calls(), static_cast<int64_t>(rec.quartets.size()));
}

// Block kinds of each pair-loop call, in the order run.
std::map<std::pair<int32_t, int32_t>, std::string> pair_blocks(const Recorder& rec) {
  std::map<std::pair<int32_t, int32_t>, std::string> kinds;
  for (const auto& b : rec.blocks)
    if (b.kind != 'o') kinds[{b.I, b.J}] += b.kind;
  return kinds;
}

std::vector<double> oracle_supermatrix(const std::vector<Shell>& shells) {
  return ov::oracle::supermatrix(ov::oracle::eri_tensor(shells));
}

}  // namespace

TEST(loops, WaterDispatchesEveryQuartetOnce) {
  const std::vector<Atom> atoms = ov::twoint::testing::water_g2();
  IncoreJob job(basis(atoms), atoms);
  ASSERT_EQ(job.nshell, 8);
  Recorder rec;
  rec.keep_quartets = true;
  recorded(job, rec);
  expect_each_quartet_once(rec, job.nshell);
  EXPECT_EQ(rec.quartets.size(), 666u);
  // Three atoms: no four-centre block.
  for (const auto& b : rec.blocks) EXPECT_NE(b.kind, 'f');
}

TEST(loops, TwoAtomsRunBlocksAbcForThePairInOrderAndAForItsReverse) {
  const std::vector<Atom> oh = {{"O", {0, 0, 0}}, {"H", {0.3, 0.4, 1.8}}};
  IncoreJob job(basis(oh), oh);
  Recorder rec;
  rec.keep_quartets = true;
  const std::vector<double> sm = recorded(job, rec);
  const std::map<std::pair<int32_t, int32_t>, std::string> want = {{{1, 2}, "abc"}, {{2, 1}, "a"}};
  EXPECT_EQ(pair_blocks(rec), want);
  expect_each_quartet_once(rec, job.nshell);
  // (O O|O H) from block a of (1, 2), (O H|H H) from block a of (2, 1).
  EXPECT_EQ(count_outside(job, d_functions(basis(oh)), sm, oracle_supermatrix(basis(oh)), 5e-9), 0);
}

TEST(loops, PlanarModeUpToOneHundredThousandthOfABohr) {
  struct Case {
    double dy;
    int32_t mode;
  };
  for (const Case c : {Case{1e-05, 3}, Case{1.1e-05, 1}}) {
    SCOPED_TRACE(c.dy);
    const std::vector<Atom> atoms = {{"O", {0, 0, 0}}, {"O", {0.4, c.dy, 2.3}}};
    IncoreJob job(basis(atoms), atoms);
    Recorder rec;
    recorded(job, rec);
    ASSERT_FALSE(rec.blocks.empty());
    for (const auto& b : rec.blocks) EXPECT_EQ(b.mode, b.kind == 'o' ? 3 : c.mode) << b.kind;
    // (d d|d d) of the two-centre blocks takes the general kernel only out
    // of the plane; the one-centre blocks always take the planar one.
    EXPECT_EQ(rec.general[21] > 0, c.mode == 1);
    EXPECT_GT(rec.planar[21], 0);
  }
}

TEST(loops, AnAtomWithoutShellsChangesNothing) {
  const std::vector<Atom> water = ov::twoint::testing::water_g2();
  IncoreJob plain(basis(water), water);
  const std::vector<double> want = plain.get2e();

  // A centre without basis functions between oxygen and the hydrogens, off
  // their plane.
  std::vector<Atom> with_ghost = water;
  with_ghost.insert(with_ghost.begin() + 1, Atom{"X", {0.5, 0.7, -0.9}});
  std::vector<Shell> shells = basis(water);
  for (Shell& s : shells)
    if (s.atom > 1) ++s.atom;
  IncoreJob job(shells, with_ghost);
  ASSERT_EQ(job.atom_shells[3], -1);
  Recorder rec;
  EXPECT_EQ(recorded(job, rec), want);
  // Its pairs are still visited.
  int32_t visits = 0;
  for (const auto& l : rec.loops) visits += l.pass == 2 && (l.I == 2 || l.J == 2);
  EXPECT_EQ(visits, 6);
}

TEST(loops, PassesRunInNonIncreasingEstimateOrder) {
  // Shells taken from water's 6-31G*: an s shell of hydrogen (estimate 1),
  // an sp shell (2) and the d shell (3) of oxygen.
  const std::vector<Atom> water = ov::twoint::testing::water_g1();
  const std::vector<Shell> all = basis(water);
  const Shell s = all[4], sp = all[1], d = all[3];
  ASSERT_EQ(s.type, 0);
  ASSERT_EQ(sp.type, 1);
  ASSERT_EQ(d.type, 2);
  const std::vector<Atom> atoms = {{"H", {0, 0, 0}}, {"H", {0.2, 0.9, 1.5}}, {"H", {-1.1, 0.3, 0.4}}};
  const auto on = [&](Shell shell, int32_t atom) {
    shell.atom = atom;
    shell.centre = atoms[atom - 1].xyz;
    return shell;
  };
  using Visit = std::array<int32_t, 3>;
  struct Case {
    const char* label;
    std::vector<Shell> shells;
    std::vector<Visit> loops;
  };
  // Worked by hand through the exchange rule: estimates (1, 1, 2) exchange
  // atoms 1 and 3 at k = 1 and then keep 2 before 1; (2, 3, 3) exchange
  // 1 and 2 at k = 1, then 1 and 3 at k = 2.
  const Case cases[] = {
      {"estimates 1 1 2",
       {on(s, 1), on(s, 2), on(sp, 3)},
       {{1, 3, 0}, {1, 2, 0}, {1, 1, 0}, {2, 1, 3}, {2, 2, 3}, {2, 3, 1}, {2, 3, 2}, {2, 2, 1}, {2, 1, 2}}},
      {"estimates 2 3 3",
       {on(sp, 1), on(d, 2), on(d, 3)},
       {{1, 2, 0}, {1, 3, 0}, {1, 1, 0}, {2, 2, 3}, {2, 3, 2}, {2, 2, 1}, {2, 1, 2}, {2, 3, 1}, {2, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IncoreJob job(c.shells, atoms);
    Recorder rec;
    recorded(job, rec);
    std::vector<Visit> got;
    for (const auto& l : rec.loops) got.push_back({l.pass, l.I, l.J});
    EXPECT_EQ(got, c.loops);
  }

  // One atom: the one-centre pass only.
  const std::vector<Atom> one = {{"O", {0, 0, 0}}};
  IncoreJob job(basis(one), one);
  Recorder rec;
  recorded(job, rec);
  ASSERT_EQ(rec.loops.size(), 1u);
  EXPECT_EQ(rec.loops[0].pass, 1);
}

TEST(loops, FourAtomsAgainstTheOracle) {
  // The oxonium ion's centres in 6-31G* (one oxygen, so the oracle's Boys
  // arguments stay in its range): a skew orientation with no two atoms at one
  // y (every pair block general), and a flat one in the xz plane (every block
  // planar).  Four atoms run the four-centre blocks.
  struct Case {
    const char* label;
    std::vector<Atom> atoms;
    int32_t mode;
  };
  const Case cases[] = {
      {"skew",
       {{"O", {0.1, 0.2, 0.0}}, {"H", {1.85, 0.55, 0.6}}, {"H", {-0.75, 1.7, 0.5}}, {"H", {-0.6, -1.3, 0.7}}},
       1},
      {"flat", {{"O", {0, 0, 0}}, {"H", {1.8, 0, 0.2}}, {"H", {-0.9, 0, 1.6}}, {"H", {-0.8, 0, -1.6}}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Shell> shells = basis(c.atoms);
    IncoreJob job(shells, c.atoms);
    Recorder rec;
    rec.keep_quartets = true;
    const std::vector<double> sm = recorded(job, rec);
    expect_each_quartet_once(rec, job.nshell);
    std::string kinds;
    for (const auto& b : rec.blocks) {
      if (kinds.find(b.kind) == std::string::npos) kinds += b.kind;
      EXPECT_EQ(b.mode, b.kind == 'o' ? 3 : c.mode);
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, "abcdefo");
    EXPECT_EQ(count_outside(job, d_functions(shells), sm, oracle_supermatrix(shells), 5e-9), 0);
  }
}

TEST(loops, FourAtomsWithAMirrorPlane) {
  // Pyramidal oxonium with the xz plane as a mirror: hydrogens 3 and 4 are
  // images, so both symmetry paths meet blocks whose atoms it permutes.
  const std::vector<Atom> atoms = {
      {"O", {0, 0, 0.1}}, {"H", {1.78, 0, 0.6}}, {"H", {-0.89, 1.54, 0.6}}, {"H", {-0.89, -1.54, 0.6}}};
  const std::vector<Shell> shells = basis(atoms);
  IncoreJob job(shells, atoms);
  const std::vector<double> plain = job.get2e();
  const ov::oracle::Sums all = ov::oracle::sums(job.nbf, plain);
  job.use_operations({{{1, 1, 1}, {1, 2, 3, 4}}, {{1, -1, 1}, {1, 2, 4, 3}}});

  job.skeleton = -1;
  Recorder rec;
  const std::vector<double> skel = recorded(job, rec);
  const ov::oracle::Sums s = ov::oracle::sums(job.nbf, skel);
  EXPECT_NEAR(s.J, all.J, 1e-12 * all.J);
  EXPECT_NEAR(s.K, all.K, 1e-12 * all.K);
  std::vector<std::pair<int32_t, double>> centres;
  for (const auto& b : rec.blocks)
    if (b.kind == 'o') centres.emplace_back(b.I, b.weight);
  std::sort(centres.begin(), centres.end());
  const std::vector<std::pair<int32_t, double>> want = {{1, 1.0}, {2, 1.0}, {4, 2.0}};
  EXPECT_EQ(centres, want);

  job.skeleton = 0;
  job.replicate = -1;
  // Images agree with the plain pass to rounding on s/sp elements and to
  // the d kernels' accuracy on the others.
  EXPECT_EQ(count_outside(job, d_functions(shells), job.get2e(), plain, 1e-12), 0);
}
