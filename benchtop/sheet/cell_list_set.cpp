/*
 * Reads and writes the three cell lists as one unit inside a single storage, each list under the
 * name given to it in the constructor, which both directions rely on.
 */
#include "benchtop/sheet/cell_list_set.h"

#include "outside/davizo/molecule.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

namespace {
constexpr const char* kSheetStorage = "Sheet";
}

CCellListSet::CCellListSet() {
  m_titles.SetStorageName("Titles");
  m_labels.SetStorageName("Labels");
  m_calculator.SetStorageName("Calculator");
}

int CCellListSet::GetFromStorage(const dz::StoragePtr& parent) {
  const dz::StoragePtr sheet = dz::OpenStorage(kSheetStorage, parent);
  if (!sheet) return dz::kFailed;
  for (dz::CCellList* list : {&m_titles, &m_labels, &m_calculator}) list->GetFromStorage(sheet);
  return dz::kOk;
}

int CCellListSet::PutToStorage(const dz::StoragePtr& parent) const {
  const dz::StoragePtr sheet = dz::OpenCreateStorage(kSheetStorage, parent);
  if (!sheet) return dz::kFailed;
  // Stops at the first list that fails; lists written before it stay in the storage.
  for (const dz::CCellList* list : {&m_titles, &m_labels, &m_calculator})
    if (list->PutToStorage(sheet) != dz::kOk) return dz::kFailed;
  return dz::kOk;
}

}  // namespace ov::benchtop
