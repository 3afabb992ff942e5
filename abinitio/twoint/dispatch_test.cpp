// The class dispatch on single quartets: every class in both modes against
// the integral oracle's block, the kernel each one reaches, and the shell
// coincidences that set the kernels' flags.
#include "abinitio/twoint/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/twoint/trace.h"

using ov::oracle::Atom;
using ov::oracle::Shell;

namespace {

// One shell of each type from water's 6-31G*: hydrogen's contracted s,
// oxygen's contracted sp and its d.
Shell template_shell(int32_t type) {
  static const std::vector<Shell> water = ov::oracle::make_basis(
      ov::oracle::water_g1(), ov::oracle::fixture("6-31gs.gbs"), false);
  return water[type == 0 ? 4 : type == 1 ? 1 : 3];
}

// Shells of the given types, shell k on atom atom_of[k].
struct Quartet {
  std::vector<Atom> atoms;
  std::vector<Shell> shells;
  Quartet(const std::vector<std::array<double, 3>>& centres, const std::vector<int32_t>& types,
          const std::vector<int32_t>& atom_of) {
    for (const auto& c : centres) atoms.push_back({"H", c});
    for (size_t k = 0; k < types.size(); ++k) {
      Shell s = template_shell(types[k]);
      s.atom = atom_of[k];
      s.centre = centres[atom_of[k] - 1];
      shells.push_back(s);
    }
  }
};

// spd2e_ for the canonical shells (A B|C D) (1-based into q.shells).
std::vector<double> dispatch(const Quartet& q, std::array<int32_t, 4> abcd, int32_t mode, double weight,
                             ov::twoint::trace::Recorder* rec = nullptr,
                             ov::twoint::IntegralWorkspace* kept = nullptr) {
  const ov::oracle::EngineArrays e = ov::oracle::engine_arrays(q.shells, q.atoms);
  const int32_t nt = e.nprim;
  std::vector<double> exps(nt), E(static_cast<size_t>(nt) * nt), coef(4 * static_cast<size_t>(nt));
  std::vector<int32_t> prim_atoms(nt), offsets(e.nshell);
  exgen_(e.nshell, e.shell_info.data(), nt, e.EXX.data(), e.CXX.data(), e.natoms, e.coords.data(), exps.data(),
         prim_atoms.data(), nt, E.data(), offsets.data(), coef.data());
  int32_t A, B, C, D, iclass, code;
  switch_(abcd[0], abcd[1], abcd[2], abcd[3], e.shell_info.data(), A, B, C, D, iclass, code);
  EXPECT_EQ(code, 1) << "the test quartets are canonical already";
  const ov::twoint::ShellTables t{
      e.shell_info.data(), e.coords.data(), e.EXX.data(), coef.data(), offsets.data(), nt, E.data()};
  ov::kernels::AxisFrame f;
  frmps_(t.centre(A), t.centre(B), t.centre(C), t.centre(D), f.rab, f.rab2, f.rcd, f.rcd2, f.cosg, f.sing, f.G, f.xc,
         f.yc, f.zc);
  std::vector<double> block(ov::intbase::kLargestBlock, -7.0);
  ov::twoint::IntegralWorkspace own;
  ov::twoint::IntegralWorkspace& work = kept ? *kept : own;
  work.recorder = rec;
  spd2e_(ov::twoint::incore_quartet(t, iclass, A, B, C, D, mode, &f, weight), block.data(), work);
  block.resize(static_cast<size_t>(ov::intbase::kClassSize[iclass]));
  return block;
}

// Largest deviation from the oracle's block relative to the block's size.
double deviation(const Quartet& q, std::array<int32_t, 4> abcd, const std::vector<double>& block, double weight,
                 int32_t iclass) {
  const auto layout =
      iclass < ov::intbase::kFirstDClass ? ov::oracle::Layout::d_fastest : ov::oracle::Layout::a_fastest;
  const std::vector<double> ref = ov::oracle::eri_block(q.shells[abcd[0] - 1], q.shells[abcd[1] - 1],
                                                        q.shells[abcd[2] - 1], q.shells[abcd[3] - 1], layout);
  EXPECT_EQ(ref.size(), block.size());
  double worst = 0, scale = 0;
  for (double v : ref) scale = std::max(scale, std::fabs(v));
  for (size_t k = 0; k < ref.size() && k < block.size(); ++k)
    worst = std::max(worst, std::fabs(block[k] - weight * ref[k]));
  return worst / (weight * scale);
}

class dispatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sfsmalli_();
    vrysinit_();
    srysinit_();
  }
};

}  // namespace

TEST_F(dispatchTest, EveryClassInBothModes) {
  // Four centres in one y plane, so the planar kernels apply when asked for;
  // the general kernels serve any geometry.
  const std::vector<std::array<double, 3>> centres = {
      {0.1, 0.4, -0.3}, {1.2, 0.4, 0.5}, {-0.7, 0.4, 1.4}, {0.6, 0.4, 2.2}};
  for (int32_t cls = 1; cls <= ov::intbase::kClassCount; ++cls)
    for (int32_t mode : {ov::twoint::kGeneralMode, ov::twoint::kPlanarMode}) {
      SCOPED_TRACE("class " + std::to_string(cls) + " mode " + std::to_string(mode));
      const auto& t = ov::intbase::kClassTypes[cls];
      const Quartet q(centres, {t[0], t[1], t[2], t[3]}, {1, 2, 3, 4});
      ov::twoint::trace::Recorder rec;
      const std::vector<double> block = dispatch(q, {1, 2, 3, 4}, mode, 0.5, &rec);
      const bool planar = mode == ov::twoint::kPlanarMode && ov::twoint::has_planar_kernel(cls);
      EXPECT_EQ(rec.planar[cls], planar ? 1 : 0);
      EXPECT_EQ(rec.general[cls], planar ? 0 : 1);
      EXPECT_EQ(rec.kernel_calls(), 1);
      EXPECT_LE(deviation(q, {1, 2, 3, 4}, block, 0.5, cls), cls < 7 ? 1e-9 : 5e-7);
    }
}

TEST_F(dispatchTest, CoincidentShellsSetTheKernelFlags) {
  // (A A|A A) of one d shell: class 21 with every flag; (A B|A B) in classes
  // 15 and 18: only the bra-ket flag.  A flag set for distinct shells would
  // copy elements that differ.
  struct Case {
    const char* label;
    std::vector<int32_t> types, atom_of;
    std::array<int32_t, 4> abcd;
    int32_t iclass;
  };
  const Case cases[] = {
      {"(dd|dd) one shell", {2}, {1}, {1, 1, 1, 1}, 21},
      {"(s d|s d)", {0, 2}, {1, 2}, {1, 2, 1, 2}, 15},
      {"(sp d|sp d)", {1, 2}, {1, 2}, {1, 2, 1, 2}, 18},
      {"(sp sp|d d) two sp shells, one d", {1, 1, 2}, {1, 2, 2}, {1, 2, 3, 3}, 17},
      {"(dd|dd) bra one shell, ket two", {2, 2}, {1, 2}, {1, 1, 1, 2}, 21},
  };
  const std::vector<std::array<double, 3>> centres = {{0.2, -0.5, 0.1}, {1.1, -0.5, 1.3}};
  for (const Case& c : cases)
    for (int32_t mode : {ov::twoint::kGeneralMode, ov::twoint::kPlanarMode}) {
      SCOPED_TRACE(std::string(c.label) + " mode " + std::to_string(mode));
      const Quartet q(centres, c.types, c.atom_of);
      const std::vector<double> block = dispatch(q, c.abcd, mode, 1.0);
      ASSERT_EQ(block.size(), static_cast<size_t>(ov::intbase::kClassSize[c.iclass]));
      EXPECT_LE(deviation(q, c.abcd, block, 1.0, c.iclass), 5e-7);
    }
}

TEST_F(dispatchTest, OneWorkspaceServesEveryQuartetAsAFreshOneWould) {
  // Every class in both modes twice through one workspace, the shells of
  // each class's quartet alternately contracted and single-primitive, so
  // each kernel's lists are grown and then reused shorter: the blocks are
  // the ones a fresh workspace gives, bit for bit.
  const std::vector<std::array<double, 3>> centres = {
      {0.1, 0.4, -0.3}, {1.2, -0.2, 0.5}, {-0.7, 0.9, 1.4}, {0.6, 0.1, 2.2}};
  ov::twoint::IntegralWorkspace kept;
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t cls = 1; cls <= ov::intbase::kClassCount; ++cls)
      for (int32_t mode : {ov::twoint::kGeneralMode, ov::twoint::kPlanarMode})
        for (bool single : {false, true}) {
          SCOPED_TRACE("class " + std::to_string(cls) + " mode " + std::to_string(mode));
          const auto& t = ov::intbase::kClassTypes[cls];
          Quartet q(centres, {t[0], t[1], t[2], t[3]}, {1, 2, 3, 4});
          if (single)
            for (Shell& s : q.shells) {
              s.exps.resize(1);
              s.cs.resize(1);
              s.cp.resize(1);
              s.cd.resize(1);
            }
          EXPECT_EQ(dispatch(q, {1, 2, 3, 4}, mode, 0.75, nullptr, &kept), dispatch(q, {1, 2, 3, 4}, mode, 0.75));
        }
}
