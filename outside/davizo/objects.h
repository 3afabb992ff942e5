// The entities of a molecule beyond its atoms and surfaces, with the fields
// the property panels read and write: atoms and bonds as entities of their
// molecule's atom and bond lists, geometry constraints, rings, residues and
// nucleotides.  The molecule owns them all (CMolecule::AdoptEntity for the
// ones that are not atoms, bonds or surfaces).
#pragma once

#include <cstdint>
#include <string>

#include "outside/davizo/entity.h"

namespace ov::davizo {

class CMolecule;

// An atom as an entity (kind 4): index `m_index` of its molecule's atoms.
class CCenter : public CEntity {
 public:
  CCenter(const std::string& label, const CMolecule* molecule, int index)
      : CEntity(label, kKindAtom), m_molecule(molecule), m_index(index) {}
  const CMolecule* m_molecule;
  int m_index;
};

// A bond as an entity (kind 1): index `m_index` of its molecule's bonds.
class CBondEntity : public CEntity {
 public:
  CBondEntity(const std::string& label, const CMolecule* molecule, int index)
      : CEntity(label, kKindBond), m_molecule(molecule), m_index(index) {}
  const CMolecule* m_molecule;
  int m_index;
};

// A geometry constraint (kinds 0x80, 0x100, 0x200): its kind (2 a
// distance, 3 and 4 the angular kinds), value and, for a dynamic one (a
// step count above 0), the end value it is stepped to.
class CConstraint : public CEntity {
 public:
  CConstraint(const std::string& label, uint64_t kind, int32_t constraintKind, double value)
      : CEntity(label, kind), m_constraintKind(constraintKind), m_value(value) {}
  int32_t m_constraintKind;
  double m_value;
  double m_endValue = 0;
  int32_t m_steps = 0;
};

// A ring (kind 0x4000000) drawn as bonds (1), a circle (2) or aromatics (3).
class CRing : public CEntity {
 public:
  explicit CRing(const std::string& label) : CEntity(label, kKindRing) {}
  int32_t m_displayStyle = 1;
};

// An amino-acid residue (kind 0x8000000) or a nucleotide (high 32): the
// residue or nucleotide type, the strand, the secondary structure (0 none,
// 1 helix, 2 beta sheet, 3 turn) and a residue's alpha carbon.
class CResidue : public CEntity {
 public:
  CResidue(const std::string& label, uint64_t kind, int32_t type) : CEntity(label, kind), m_type(type) {}
  int32_t m_type;
  int32_t m_strand = 0;
  int32_t m_secondary = 0;
  const CEntity* m_alphaCarbon = nullptr;
};

}  // namespace ov::davizo
