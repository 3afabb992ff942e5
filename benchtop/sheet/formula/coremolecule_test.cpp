// CoreMolecule: the keywords over the core stand-in's molecule.  Geometry
// against closed forms; every quantity the model does not hold yet gives
// the core's "not there" answer.
#include "benchtop/sheet/formula/coremolecule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "benchtop/sheet/formula/evaluator.h"
#include "benchtop/sheet/formula/regression.h"
#include "benchtop/sheet/formula/testing/formula_test_support.h"
#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/entity.h"

namespace dz = ov::davizo;
using davizo_test::atom;
using formula_test::Case;
using ov::benchtop::CoreMolecule;
using ov::benchtop::FormulaEntity;

namespace {

// A document of core molecules with no columns.
class CoreDocument : public ov::benchtop::FormulaDocument {
 public:
  // Owns the molecules that the views refer to. Held by pointer, they keep their addresses when
  // the vector grows, and being declared first they are destroyed after the views.
  std::vector<std::unique_ptr<dz::CMolecule>> molecules;
  std::vector<std::unique_ptr<CoreMolecule>> views;
  // The view is made before the pointer is moved; the move passes on ownership but leaves the
  // molecule itself in place, so the view's reference stays good. Both vectors grow together and
  // share their indices.
  void add(std::unique_ptr<dz::CMolecule> m) {
    views.push_back(std::make_unique<CoreMolecule>(*m));
    molecules.push_back(std::move(m));
  }
  int GetMoleculeCount() const override { return static_cast<int>(molecules.size()); }
  ov::benchtop::FormulaMolecule* GetFormulaMolecule(int row) override {
    // Rows count from 1 and the vector from 0; at() throws for a row outside the range.
    return views.at(static_cast<size_t>(row - 1)).get();
  }
  // With no rule from either source, a column name resolved in this document gives code 5.
  bool GetMoleculeRule(int, const std::string&, std::string&) const override { return false; }
  bool GetColumnRule(const std::string&, std::string&) const override { return false; }
  ov::benchtop::CRegression* FindRegression(const std::string&) override { return nullptr; }
};

// Water with O-H 0.96 Angstrom and H-O-H 104.5 degrees; O1 carries a
// Mulliken charge.  Then four atoms with dihedrals +90, -90 and 180.
std::unique_ptr<dz::CMolecule> water() {
  auto m = std::make_unique<dz::CMolecule>("Water");
  const double t = 104.5 * std::numbers::pi / 180.0;
  dz::CAtom o = atom(8, 0, 0, 0, "O1");
  o.mulliken = -0.66;
  m->AddAtom(o);
  m->AddAtom(atom(1, 0.96, 0, 0, "H2"));
  m->AddAtom(atom(1, 0.96 * std::cos(t), 0.96 * std::sin(t), 0, "H3"));
  // The dihedral atoms turn about the B-C axis, which runs along z. A lies towards +x from it, D+
  // towards +y, D- towards -y and Dt towards -x, opposite A.
  m->AddAtom(atom(6, 1, 0, 10, "A"));
  m->AddAtom(atom(6, 0, 0, 10, "B"));
  m->AddAtom(atom(6, 0, 0, 11, "C"));
  m->AddAtom(atom(6, 0, 1, 11, "D+"));
  m->AddAtom(atom(6, 0, -1, 11, "D-"));
  m->AddAtom(atom(6, -1, 0, 11, "Dt"));
  // An atom without a label makes the lookup of "" a real test: a plain comparison of labels would
  // find this one.
  m->AddAtom(atom(1, 0, 0, 12, ""));
  return m;
}

TEST(CoreMolecule, GeometryAgainstClosedForms) {
  auto m = water();
  CoreMolecule core(*m);
  FormulaEntity e[10];
  // The order is that in which water() adds the atoms, so the loop can expect index i. The
  // lower-case "o1" checks that case is ignored.
  const char* labels[] = {"o1", "H2", "H3", "A", "B", "C", "D+", "D-", "Dt"};
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(core.EntityByName(labels[i], e[i])) << labels[i];
    EXPECT_EQ(e[i].kind, dz::kKindAtom);
    EXPECT_EQ(e[i].index, i);
  }
  FormulaEntity none;
  EXPECT_FALSE(core.EntityByName("", none));
  EXPECT_FALSE(core.EntityByName("Q9", none));

  double out = 0;
  ASSERT_EQ(core.Distance(e[0], e[1], out), 1);
  EXPECT_NEAR(out, 0.96, 1e-15);
  ASSERT_EQ(core.Distance(e[0], e[2], out), 1);
  EXPECT_NEAR(out, 0.96, 1e-15);
  ASSERT_EQ(core.Angle(&e[1], &e[0], &e[2], out), 1);
  EXPECT_NEAR(out, 104.5, 1e-12);
  ASSERT_EQ(core.Dihedral(&e[3], &e[4], &e[5], &e[6], out), 1);
  EXPECT_NEAR(out, 90.0, 1e-12);
  ASSERT_EQ(core.Dihedral(&e[3], &e[4], &e[5], &e[7], out), 1);
  EXPECT_NEAR(out, -90.0, 1e-12);
  ASSERT_EQ(core.Dihedral(&e[3], &e[4], &e[5], &e[8], out), 1);
  // +180 and -180 are the same dihedral, and the sign of a zero decides which one atan2 returns,
  // so the size alone is compared.
  EXPECT_NEAR(std::fabs(out), 180.0, 1e-12);

  // Too few atoms, coincident or collinear ones: no angle.
  EXPECT_EQ(core.Angle(&e[0], &e[1], nullptr, out), -1);
  // The first two atoms are the same one, which leaves the first arm with zero length.
  EXPECT_EQ(core.Angle(&e[0], &e[0], &e[1], out), -1);
  EXPECT_EQ(core.Dihedral(&e[3], &e[4], &e[5], nullptr, out), -1);
  // B, C, B lie on one line, so the first cross product is zero.
  EXPECT_EQ(core.Dihedral(&e[4], &e[5], &e[4], &e[6], out), -1);
  // Index 0 is also a valid atom index, so the refusal has to come from the kind.
  FormulaEntity plane{dz::kKindPlane, 0};
  EXPECT_EQ(core.Distance(e[0], plane, out), -1);
}

TEST(CoreMolecule, KeywordsShowWhatTheModelHolds) {
  CoreDocument doc;
  doc.add(water());
  // A second molecule makes the row count 2; the @row(empty) case finds it by name in another case
  // and expects 2.
  doc.add(std::make_unique<dz::CMolecule>("Empty"));
  // Each case gives a rule, the text shown and the code. D+ needs its quotes: an unquoted name
  // ends before the "+", and that case expects code 1.
  const Case cases[] = {
      {"=@distance(O1,H2)", "0.960000000", 0},
      {"=@angle(H2,O1,H3)", "104.500000", 0},
      {"=@dihedral(A,B,C,\"D+\")", "90.0000000", 0},
      {"=@dihedral(A,B,C,D+)", "Bad formula", 1},
      {"=@angle(O1,H2)", "Domain!", 8},
      {"=@distance(O1,Q9)", "Label?", 5},
      {"=@mulliken(O1)", "-0.660000000", 0},
      {"=@electrostatic(O1)", "Pending", 4},
      {"=@natural(H2)", "Pending", 4},
      {"=@constraint(O1)", "Domain!", 8},
      {"=@length(O1)", "Label?", 5},
      {"=@area(O1)", "Label?", 5},
      {"=@isotope(O1)", "Bad Number!", 10},
      {"=@weight", "Bad Number!", 10},
      {"=@energy", "Pending", 4},
      {"=@energy(2)", "Pending", 4},
      {"=@dipole", "Pending", 4},
      {"=@homo(-1)", "Pending", 4},
      {"=@prop(E_HOMO)", "Pending", 4},
      {"=@energyaq", "Pending", 4},
      {"=@logpc", "Pending", 4},
      {"=@cpkarea", "Failed!", 11},
      {"=@parea(O)", "Pending", 4},
      {"=@sarea(Density)", "Label?", 5},
      {"=@row(empty)", "2.00000000", 0},
  };
  formula_test::check(doc, cases);
}

}  // namespace
