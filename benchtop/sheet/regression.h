// Stub of the regression entity that the document keeps (kind 0, sub-kind
// 64, named "Fit%d" by its maker): its name, the type it was made with and
// its deleted mark.  The regression issue gives it its fit and card here.
#pragma once

#include <string>
#include <utility>

#include "benchtop/sheet/sheet_entity.h"

namespace ov::benchtop {

class CRegression : public CSheetEntity {
 public:
  static constexpr int kEntityKind = 0;
  static constexpr int kSubKind = 64;
  CRegression(std::string name, int type) : CSheetEntity(std::move(name), type, kEntityKind) {}
  int GetSubKind() const { return kSubKind; }
};

}  // namespace ov::benchtop
