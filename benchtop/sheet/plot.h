// Stub of the plot entity that the document keeps (kind 0x8000): its name,
// its plot kind and its deleted mark.  The plots issue gives it axes,
// curves, cards and drawing here.
#pragma once

#include <string>
#include <utility>

#include "benchtop/sheet/sheet_entity.h"

namespace ov::benchtop {

class CPlot : public CSheetEntity {
 public:
  static constexpr int kEntityKind = 0x8000;
  static constexpr int kXY = 0;
  static constexpr int kXYZ = 1;
  CPlot(std::string name, int type) : CSheetEntity(std::move(name), type, kEntityKind) {}
  // 0 XY, 1 XYZ: the type it was made with.
  int GetPlotKind() const { return GetType(); }
};

}  // namespace ov::benchtop
