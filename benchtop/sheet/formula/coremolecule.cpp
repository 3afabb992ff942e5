/*
 * Answers a formula's questions about molecular geometry from atom positions. EntityByName first
 * turns a label into an entity, a kind with an atom index; the geometry calls then pass each
 * entity through position, which yields coordinates or null. They return 1 with the result in out,
 * or -1 with out left untouched. Quantities the model lacks come back as NaN, so a caller has to
 * test for it.
 */
#include "benchtop/sheet/formula/coremolecule.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "benchtop/sheet/formula/formulavalue.h"
#include "outside/davizo/entity.h"

namespace ov::benchtop {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

struct Vec {
  double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec vec(const double* p) { return {p[0], p[1], p[2]}; }

}  // namespace

// The model keeps no masses or isotopes yet.
double CoreMolecule::MolecularWeight() { return kNaN; }
double CoreMolecule::GetAtomIsotope(int) { return kNaN; }
// Nor planes or labelled bonds: EntityByName never gives them.
double CoreMolecule::GetPlaneArea(int) { return kNaN; }
double CoreMolecule::GetLinkLength(int) { return kNaN; }

bool CoreMolecule::EntityByName(const std::string& label, FormulaEntity& entity) {
  if (label.empty()) return false;
  // The first match wins, so of two atoms sharing a label the later one cannot be reached by name.
  for (int i = 0; i < m_molecule.NumberOfAtoms(); ++i) {
    if (SameName(m_molecule.GetAtom(i).label, label)) {
      entity = {ov::davizo::kKindAtom, i};
      return true;
    }
  }
  return false;
}

const double* CoreMolecule::position(const FormulaEntity* entity) const {
  // The kind is tested as well as the index, because a plane with index 0 would otherwise pass for
  // the first atom.
  if (!entity || entity->kind != ov::davizo::kKindAtom || entity->index < 0 ||
      entity->index >= m_molecule.NumberOfAtoms()) {
    return nullptr;
  }
  return m_molecule.GetAtom(entity->index).xyz;
}

int CoreMolecule::Distance(const FormulaEntity& a, const FormulaEntity& b, double& out) {
  const double* p = position(&a);
  const double* q = position(&b);
  if (!p || !q) return -1;
  out = norm(vec(p) - vec(q));
  return 1;
}

int CoreMolecule::Angle(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, double& out) {
  const double *p = position(a), *q = position(b), *r = position(c);
  if (!p || !q || !r) return -1;
  const Vec u = vec(p) - vec(q), w = vec(r) - vec(q);
  const double nu = norm(u), nw = norm(w);
  // An arm of zero length has no direction; atan2(0, 0) would give 0 and pass for a real angle.
  if (nu == 0.0 || nw == 0.0) return -1;
  // atan2 keeps full precision near 0 and 180 degrees.
  out = std::atan2(norm(cross(u, w)), dot(u, w)) * kDegreesPerRadian;
  return 1;
}

int CoreMolecule::Dihedral(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c,
                           const FormulaEntity* d, double& out) {
  const double *p = position(a), *q = position(b), *r = position(c), *s = position(d);
  if (!p || !q || !r || !s) return -1;
  const Vec b1 = vec(q) - vec(p), b2 = vec(r) - vec(q), b3 = vec(s) - vec(r);
  const Vec n1 = cross(b1, b2), n2 = cross(b2, b3);
  if (norm(n1) == 0.0 || norm(n2) == 0.0) return -1;
  // The factor norm(b2) gives both arguments the same scale, |n1||n2| times sine and cosine. With
  // b1 = (-1,0,0), b2 = (0,0,1), b3 = (0,1,0), n1 is (0,1,0) and n2 is (-1,0,0), so atan2(1, 0)
  // gives +90.
  out = std::atan2(norm(b2) * dot(b1, n2), dot(n1, n2)) * kDegreesPerRadian;
  return 1;
}

}  // namespace ov::benchtop
