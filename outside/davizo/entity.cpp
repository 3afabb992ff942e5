/*
 * Keeps the parent and child links of entities matched on both sides, and spreads deletion down
 * them. Deleting only marks and collects entities; the links stay until a detach or the destructor
 * removes them.
 */
#include "outside/davizo/entity.h"

#include <algorithm>

namespace ov::davizo {

namespace {
void remove_from(std::vector<CEntity*>& list, const CEntity* e) { list.erase(std::remove(list.begin(), list.end(), e), list.end()); }
}  // namespace

CEntity::~CEntity() {
  for (CEntity* p : m_parents) remove_from(p->m_children, this);
  for (CEntity* c : m_children) remove_from(c->m_parents, this);
}

void CEntity::ChildAttach(CEntity* child) {
  if (!child || child == this) return;
  m_children.push_back(child);
  child->m_parents.push_back(this);
}

// Removes every occurrence, so one detach undoes repeated attachments of the same child.
void CEntity::ChildDetach(CEntity* child) {
  if (!child || std::find(m_children.begin(), m_children.end(), child) == m_children.end()) return;
  remove_from(m_children, child);
  remove_from(child->m_parents, this);
}

void CEntity::Delete(std::vector<CEntity*>& deleted) {
  if (m_deleted) return;
  // Marked before the children are visited, because their test counts this parent as deleted; a
  // child with a second, living parent stays.
  m_deleted = true;
  deleted.push_back(this);
  for (CEntity* c : m_children)
    if (std::all_of(c->m_parents.begin(), c->m_parents.end(), [](const CEntity* p) { return p->m_deleted; }))
      c->Delete(deleted);
}

}  // namespace ov::davizo
