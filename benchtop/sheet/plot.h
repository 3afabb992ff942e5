// Stub of the plot entity that the document keeps (kind 0x8000): its name,
// its plot kind and its deleted mark.  The plots issue gives it axes,
// curves, cards and drawing here.
#pragma once

#include <string>

#include "outside/davizo/entity.h"

namespace ov::benchtop {

class CPlot : public ov::davizo::CEntity {
 public:
  static constexpr int kXY = 0;
  static constexpr int kXYZ = 1;
  CPlot(const std::string& name, int type) : CEntity(name, ov::davizo::kKindPlot), m_type(type) {}
  // 0 XY, 1 XYZ: the type it was made with.
  int GetPlotKind() const { return m_type; }

 private:
  int m_type;
};

}  // namespace ov::benchtop
