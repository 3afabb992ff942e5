// The molecule's entities and its pick stack.
#include <algorithm>

#include "outside/davizo/molecule.h"
#include "outside/davizo/services.h"

namespace ov::davizo {

namespace {
// Keeps an entity for each atom and bond, and a pick stack that refers to entities by handle.
// Entity i stands for atom or bond i, so the lists need rebuild_entities() after atoms or bonds
// are added or removed. A pick is filtered, checked for ownership, entered in the alignment order
// if that mode is on, and then pushed on the stack or taken off it. Handles are resolved to
// pointers at each use, and those that no longer resolve are passed over.
constexpr uint32_t kContentsChanged = 1;
constexpr uint32_t kDisplayChanged = 32;
constexpr uint64_t kPlotObjects = kKindPlot | kKindCurve | kKindRegression;
}  // namespace

// The lists are cut or extended only at the end, so kept entities keep their names. With five
// entities and seven atoms, new ones are made for indices 5 and 6. A new bond's label reads both
// end atoms, so b.a and b.b must be valid atom indices.
void CMolecule::rebuild_entities() {
  // Entities follow the atoms: those of atoms gone go, new atoms get theirs.
  m_atomEntities.resize(std::min(m_atomEntities.size(), m_contents.atoms.size()));
  for (size_t i = m_atomEntities.size(); i < m_contents.atoms.size(); ++i)
    m_atomEntities.push_back(std::make_unique<CCenter>(m_contents.atoms[i].label, this, static_cast<int>(i)));
  m_bondEntities.resize(std::min(m_bondEntities.size(), m_contents.bonds.size()));
  for (size_t i = m_bondEntities.size(); i < m_contents.bonds.size(); ++i) {
    const CBond& b = m_contents.bonds[i];
    const std::string label = m_contents.atoms[static_cast<size_t>(b.a)].label + "-" + m_contents.atoms[static_cast<size_t>(b.b)].label;
    m_bondEntities.push_back(std::make_unique<CBondEntity>(label, this, static_cast<int>(i)));
  }
}

CEntity* CMolecule::GetBondEntity(int i) const {
  return i >= 0 && i < static_cast<int>(m_bondEntities.size()) ? m_bondEntities[static_cast<size_t>(i)].get() : nullptr;
}

// Null, another kind of entity, another molecule's atom and an index past the list all give null.
// The result points into the atoms vector, so it must not be kept across a change of that vector's
// size.
CAtom* CMolecule::AtomOf(const CEntity* entity) {
  const auto* c = dynamic_cast<const CCenter*>(entity);
  if (!c || c->m_molecule != this || c->m_index < 0 || c->m_index >= NumberOfAtoms()) return nullptr;
  return &m_contents.atoms[static_cast<size_t>(c->m_index)];
}

CBond* CMolecule::BondOf(const CEntity* entity) {
  const auto* b = dynamic_cast<const CBondEntity*>(entity);
  if (!b || b->m_molecule != this || b->m_index < 0 || b->m_index >= NumberOfBonds()) return nullptr;
  return &m_contents.bonds[static_cast<size_t>(b->m_index)];
}

// The molecule owns the entity from here on. The returned pointer survives growth of the list,
// because only the unique_ptr moves.
CEntity* CMolecule::AdoptEntity(std::unique_ptr<CEntity> entity) {
  m_otherEntities.push_back(std::move(entity));
  return m_otherEntities.back().get();
}

void CMolecule::SetAtomNumber(CEntity* atom, int z) {
  if (CAtom* a = AtomOf(atom)) {
    a->z = z;
    // A mass number set for the old element would not fit the new one.
    a->massNumber = 0;
    touch_geometry();
    SetModified(kContentsChanged);
  }
}

void CMolecule::ToggleFreeze(CEntity* atom) {
  if (CAtom* a = AtomOf(atom)) a->frozen = !a->frozen;
}

void CMolecule::SetStackModels(uint64_t model) {
  for (CEntity* e : GetPickStack()) e->SetModelWord(model);
  SetModified(kDisplayChanged);
}

CEntity* CMolecule::GetAtomEntity(int i) const {
  return i >= 0 && i < static_cast<int>(m_atomEntities.size()) ? m_atomEntities[static_cast<size_t>(i)].get() : nullptr;
}

// Atoms are searched first, then bonds, adopted entities and graphics. The first match wins, so an
// atom hides a surface of the same name.
CEntity* CMolecule::EntityByName(const std::string& label) const {
  if (label.empty()) return nullptr;
  for (const auto* list : {&m_atomEntities, &m_bondEntities, &m_otherEntities})
    for (const auto& e : *list)
      if (EqualNoCase(e->GetName(), label)) return e.get();
  return m_graphics.EntityByName(label);
}

bool CMolecule::OwnsEntity(const CEntity* entity) const {
  if (!entity) return false;
  for (const auto* list : {&m_atomEntities, &m_bondEntities, &m_otherEntities})
    for (const auto& e : *list)
      if (e.get() == entity) return true;
  for (int i = 0; i < m_graphics.GetCount(); ++i)
    if (m_graphics.GetSurface(i) == entity) return true;
  return false;
}

std::vector<CEntity*> CMolecule::GetPickStack() const {
  std::vector<CEntity*> live;
  for (uint32_t h : m_pickStack)
    if (CEntity* e = EntityOfHandle(h)) live.push_back(e);
  return live;
}

CEntity* CMolecule::GetTop() const {
  for (auto it = m_pickStack.rbegin(); it != m_pickStack.rend(); ++it)
    if (CEntity* e = EntityOfHandle(*it)) return e;
  return nullptr;
}

std::vector<std::string> CMolecule::GetStackLabels() const {
  std::vector<std::string> labels;
  for (const CEntity* e : GetPickStack()) labels.push_back(e->GetName());
  return labels;
}

// Erasing the handle first keeps it on the stack only once and moves it to the top: pushing 7 on
// {3, 7, 9} leaves {3, 9, 7}.
void CMolecule::PushStackEntities(const std::vector<CEntity*>& entities) {
  for (CEntity* e : entities) {
    if (!e) continue;
    const uint32_t h = e->GetHandle();
    m_pickStack.erase(std::remove(m_pickStack.begin(), m_pickStack.end(), h), m_pickStack.end());
    m_pickStack.push_back(h);
  }
}

// This also drops entities that still resolve but are marked deleted, which GetPickStack() would
// return.
void CMolecule::RemoveDeletedPickStack() {
  std::erase_if(m_pickStack, [](uint32_t h) {
    const CEntity* e = EntityOfHandle(h);
    return !e || e->IsDeleted();
  });
}

int CMolecule::HandlePick(const CPickRecord& record, int hits) {
  CPickFrame hit;
  if (PickFilter(record, hits, kAllKinds, hit) < 0) {
    ClearPickStack();
    return 0;
  }
  const bool ours = hit.molecule == this && OwnsEntity(hit.entity);
  // Plot objects may be picked without belonging to this molecule; other foreign entities leave
  // the stack as it is.
  if (!ours && !(hit.entity->GetKind() & kPlotObjects)) return 0;
  if (ours && (m_state & kAlignMode)) mark_for_alignment(hit.entity);
  // Picking the top entity takes it off, while picking one deeper in the stack raises it to the
  // top.
  if (GetTop() == hit.entity) {
    m_pickStack.erase(std::remove(m_pickStack.begin(), m_pickStack.end(), hit.entity->GetHandle()), m_pickStack.end());
  } else {
    PushStackEntities({hit.entity});
  }
  return 0;
}

void CMolecule::mark_for_alignment(const CEntity* entity) {
  // A picked atom takes the next number of the pick order; picked again it
  // leaves the order, and the atoms after it move up.
  int32_t top = 0;
  // With numbers {1, 2, 3}, picking the second atom again gives {1, 0, 2}, so the order has no
  // gaps; an unmarked atom would have got 4. Entities that are not atoms match nothing in the loop
  // and change nothing.
  for (const CAtom& a : m_contents.atoms) top = std::max(top, a.align);
  for (size_t i = 0; i < m_atomEntities.size(); ++i) {
    if (m_atomEntities[i].get() != entity) continue;
    CAtom& atom = m_contents.atoms[i];
    if (atom.align == 0) {
      atom.align = top + 1;
    } else {
      const int32_t was = atom.align;
      for (CAtom& a : m_contents.atoms)
        if (a.align > was) --a.align;
      atom.align = 0;
    }
  }
}

int CMolecule::HandleDoublePick(const CPickRecord&, int hits) {
  record("HandleDoublePick " + std::to_string(hits));
  return 0;
}

bool CMolecule::SetEntityLabel(CEntity* entity, const std::string& label) {
  if (!OwnsEntity(entity)) return false;
  entity->SetName(label);
  // The atom's own label has to follow, since DrawScene draws that and not the entity's name.
  for (size_t i = 0; i < m_atomEntities.size(); ++i)
    if (m_atomEntities[i].get() == entity) m_contents.atoms[i].label = label;
  SetModified(kContentsChanged);
  return true;
}

CSurface* CMolecule::AddGraphic(const std::string& request, const std::string& name, const double* centre) {
  CSurface* surface = m_graphics.Add(request, name, centre);
  SetModified(kContentsChanged);
  return surface;
}

bool CMolecule::SetSurfaceDisplay(const std::string& label, bool show) { return m_graphics.SetSurfaceDisplay(label, show); }

}  // namespace ov::davizo
