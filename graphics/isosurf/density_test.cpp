/*
 * Checks the density builder and the orbital word parser against two fixtures, water as a closed
 * shell and methyl as an open one. A successful build appends its matrix to the fixture's list,
 * and the tests read it back as the newest entry. Expected values come from a separate
 * double-precision sum over the fixture's own orbitals or from entries the fixture already holds;
 * refused input is judged by the result code.
 */
#include "graphics/isosurf/density.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::psi4_matrix;
using testing::TestJob;
using testing::trace_product;

orbital_changes list(std::initializer_list<int> orbitals) {
  // Starts as all zeros, so places after the given numbers stay marked unused. At most
  // kMaxOrbitalChanges numbers fit.
  orbital_changes l{};
  size_t i = 0;
  for (int n : orbitals) l[i++] = n;
  return l;
}

// Builds with changes on the alpha lists; the result code.
int build_changed(molecule_record& m, std::initializer_list<int> filled, std::initializer_list<int> emptied) {
  const orbital_changes none{};
  return build_density_matrix("changed", "total", m, 0, 1, list(filled), list(emptied), none, none);
}

// sum over k of occ(k) C(i,k) C(j,k) in double precision, packed.
std::vector<double> reference_density(const molecule_record& m, const std::vector<double>& occ) {
  const int n = m.basis_count;
  std::vector<double> p;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      // Orbitals beyond the end of occ count as empty, so a test lists occupations only up to the
      // last one it needs. The alpha orbitals serve both spins of a closed shell.
      for (size_t k = 0; k < occ.size(); ++k)
        s += occ[k] * m.alpha_orbitals[k * n + i] * m.alpha_orbitals[k * n + j];
      p.push_back(s);
    }
  return p;
}

void expect_matrix(const std::vector<float>& a, const std::vector<double>& b, double tolerance) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t e = 0; e < a.size(); ++e) EXPECT_NEAR(a[e], b[e], tolerance) << e;
}

const std::vector<float>& last_matrix(const molecule_record& m) { return m.density_entries.back()->matrix; }

TEST(DensityChanges, ClosedShellMovesAnElectron) {
  auto m = testing::load_fixture("water");
  ASSERT_EQ(build_changed(*m, {6}, {5}), 0);
  expect_matrix(last_matrix(*m), reference_density(*m, {2, 2, 2, 2, 1, 1}), 1e-6);
  // The trace of density times overlap is the electron count: 4 * 2 + 1 + 1 = 10.
  EXPECT_NEAR(trace_product(last_matrix(*m), psi4_matrix("water S")), 10.0, 1e-6);
  EXPECT_EQ(m->density_entries.back()->name, "changed");
}

TEST(DensityChanges, OccupationRules) {
  auto m = testing::load_fixture("water");
  struct Case {
    std::initializer_list<int> filled, emptied;
    int result;
  };
  const Case cases[] = {
      {{3}, {}, 17},        // orbital 3 is occupied
      {{}, {6}, 17},        // orbital 6 is empty
      {{}, {5, 5}, 0},      // occupation 0
      {{}, {5, 5, 5}, 17},  // occupation -1
      {{8}, {}, 17},        // beyond the orbitals held
  };
  for (const Case& c : cases) {
    const int before = m->density_entry_count();
    EXPECT_EQ(build_changed(*m, c.filled, c.emptied), c.result);
    EXPECT_EQ(m->density_entry_count(), before + (c.result == 0 ? 1 : 0)) << "a failed matrix is not appended";
  }
  // The one success, orbital 5 emptied twice, is still the newest entry after the failures; it
  // holds 8 electrons.
  expect_matrix(m->density_entries.back()->matrix, reference_density(*m, {2, 2, 2, 2, 0}), 1e-6);
  // Beta changes on a closed shell fail.
  const orbital_changes none{};
  EXPECT_EQ(build_density_matrix("b", "total", *m, 0, 1, none, none, list({6}), none), 17);
}

TEST(DensityExpressions, OpenShellOperators) {
  auto m = testing::load_fixture("methyl");
  const orbital_changes none{};
  auto build = [&](const char* definition) {
    return build_density_matrix("expr", definition, *m, 0, 0, none, none, none, none);
  };
  // The reference is used after further matrices are appended, so it relies on entries staying
  // where they are when the list grows.
  const std::vector<float>& alpha = find_density_entry("alpha", m.get())->matrix;
  // Three routes to alpha: the stored total minus beta, the same with the sum spelled out left to
  // right, and a single name rebuilt from the orbitals.
  for (const char* definition : {"denmat=total.-.beta", "denmat=alpha.+.beta.-.beta", "denmat=alpha"}) {
    ASSERT_EQ(build(definition), 0) << definition;
    const std::vector<float>& r = last_matrix(*m);
    for (size_t e = 0; e < alpha.size(); ++e) EXPECT_NEAR(r[e], alpha[e], 1e-6) << definition;
  }
  // In order: an operator with no operand after it, no parts at all, an unknown operator, and an
  // unknown operand in second and in first place.
  for (const char* definition : {"denmat=total.-", "denmat=", "denmat=alpha.x.beta", "denmat=alpha.+.nothing",
                                 "denmat=nothing.+.beta"})
    EXPECT_EQ(build(definition), 17) << definition;
  // Quotients by 0 give 0; an unknown single name leaves the matrix 0.
  ASSERT_EQ(build("denmat=alpha./.spin"), 0);
  ASSERT_EQ(build("denmat=whatever"), 0);
  for (float v : last_matrix(*m)) EXPECT_EQ(v, 0.0f);
}

TEST(DensityExpressions, ClosedShellNames) {
  auto m = testing::load_fixture("water");
  const orbital_changes none{};
  EXPECT_EQ(build_density_matrix("t", "total", *m, 0, 0, none, none, none, none), 0);
  EXPECT_EQ(last_matrix(*m), m->density_entries[0]->matrix);
  EXPECT_EQ(build_density_matrix("s", "x=spin", *m, 0, 0, none, none, none, none), 17);
}

TEST(DensityMp2, CorrectionOnlyWhereTheNameDoesNotSayMp2) {
  auto m = testing::load_fixture("water");
  // Water's packed matrix has 7 * 8 / 2 = 28 elements; the four extra ones show that a longer
  // correction is accepted.
  m->post_hf_density.assign(28 + 4, 0.0f);
  m->post_hf_density[0] = 0.25f;
  const orbital_changes none{};
  ASSERT_EQ(build_density_matrix("a", "x=total", *m, 1, 0, none, none, none, none), 0);
  EXPECT_NEAR(last_matrix(*m)[0] - m->density_entries[0]->matrix[0], 0.25, 1e-6);
  ASSERT_EQ(build_density_matrix("b", "x=total_mp2", *m, 1, 0, none, none, none, none), 0);
  EXPECT_EQ(last_matrix(*m), m->density_entries[0]->matrix);
  ASSERT_EQ(build_density_matrix("total", nullptr, *m, 1, 0, none, none, none, none), 0);
  EXPECT_EQ(m->density_entries.back()->name, "total_mp2");
}

TEST(ExcitedDensity, BracketItemsAndNames) {
  auto m = testing::load_fixture("water");
  // The counter outlives a test, so it must be reset for the names below to be predictable.
  testing::reset_density_counter();
  std::string name;
  ASSERT_EQ(excited_density_matrix("edel=5,eadd=6]", name, *m), 0);
  EXPECT_EQ(name, "DMAT#01");
  expect_matrix(last_matrix(*m), reference_density(*m, {2, 2, 2, 2, 1, 1}), 1e-6);
  // With 5 occupied orbitals homo is 5 and lumo+1 is 7, so orbital 6 stays empty.
  ASSERT_EQ(excited_density_matrix("edel=homo,eadd=lumo+1", name, *m), 0);
  EXPECT_EQ(name, "DMAT#02");
  expect_matrix(last_matrix(*m), reference_density(*m, {2, 2, 2, 2, 1, 0, 1}), 1e-6);
  // Items that are no change are skipped; no change at all is the total.
  ASSERT_EQ(excited_density_matrix("other,x", name, *m), 0);
  EXPECT_EQ(last_matrix(*m), m->density_entries[0]->matrix);
  // The last one parses and is refused only in the build, because orbital 3 is already occupied;
  // the others fail while the items are read.
  for (const char* bad : {"eadd", "eadd=b6", "eadd=8", "eadd=0", "eadd=x", "edel=mo", "eadd=3"})
    EXPECT_EQ(excited_density_matrix(bad, name, *m), 17) << bad;
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "edel=1,";
  EXPECT_EQ(excited_density_matrix(eleven, name, *m), 17);
}

TEST(OrbitalWords, Forms) {
  auto m = testing::load_fixture("methyl");  // 5 alpha, 4 beta
  struct Case {
    const char* word;
    int result, orbital, spin;
    bool gradient;
  };
  // The bsomo case fixes that orbital and spin are set even when the spin is refused.
  const Case cases[] = {
      {"mo12", 0, 12, 1, false}, {"homo", 0, 5, 1, false},   {"bhomo", 0, 4, 2, false},
      {"homo-1g", 0, 4, 1, true}, {"lumo+1", 0, 7, 1, false}, {"blumo", 0, 5, 2, false},
      {"somo", 0, 5, 1, false},  {"bsomo", 2, 5, 2, false},  {"mo", 1, 0, 1, false},
      {"density", 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    int orbital = 0, spin = 0;
    bool gradient = false;
    EXPECT_EQ(parse_mo_word(c.word, *m, orbital, spin, gradient), c.result) << c.word;
    if (c.result == 1) continue;
    EXPECT_EQ(orbital, c.orbital) << c.word;
    EXPECT_EQ(spin, c.spin) << c.word;
    EXPECT_EQ(gradient, c.gradient) << c.word;
  }
  auto w = testing::load_fixture("water");
  int orbital = 0, spin = 0;
  bool gradient = false;
  // The word is well formed; result 2 comes from water being a closed shell.
  EXPECT_EQ(parse_mo_word("bhomo", *w, orbital, spin, gradient), 2);
}

}  // namespace
}  // namespace ov::graphics
