// Stub of the curve entity that the document keeps (kind 0x800): its name,
// the type it was made with and its deleted mark.  The plots issue gives it
// axes, cards and drawing here.
#pragma once

#include <string>
#include <utility>

#include "benchtop/sheet/sheet_entity.h"

namespace ov::benchtop {

class CCurve : public CSheetEntity {
 public:
  static constexpr int kEntityKind = 0x800;
  CCurve(std::string name, int type) : CSheetEntity(std::move(name), type, kEntityKind) {}
};

}  // namespace ov::benchtop
