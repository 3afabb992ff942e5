// The document's sheet definition: three cell lists, the columns ("Titles":
// column name -> the rule every molecule without its own takes), the summary
// rows ("Labels": row name -> row rule) and the summary cells ("Calculator":
// column and row -> rule), kept in the document file's storage "Sheet".
#pragma once

#include "outside/davizo/cell_list.h"
#include "outside/davizo/docstorage.h"

namespace ov::benchtop {

class CCellListSet {
 public:
  CCellListSet();

  // The three lists from the storage "Sheet" of `parent`, in the order
  // above: kDone (10001), a list whose stream is missing or breaks off
  // reading as far as it goes; kFailed (10002) when there is no "Sheet" (the
  // lists stay as they were).
  int GetFromStorage(const ov::davizo::StoragePtr& parent);
  // The three lists into "Sheet" of `parent` (created when missing): kDone,
  // or kFailed when the storage or a list cannot be written.
  int PutToStorage(const ov::davizo::StoragePtr& parent) const;

  ov::davizo::CCellList m_titles;      // columns
  ov::davizo::CCellList m_labels;      // summary rows
  ov::davizo::CCellList m_calculator;  // summary cells
};

}  // namespace ov::benchtop
