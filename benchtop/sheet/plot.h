// Stub of the plot entity that the document keeps (kind 0x8000): its name,
// its plot kind and its deleted mark.  The plots issue gives it axes,
// curves, cards and drawing here.
#pragma once

#include <string>

namespace ov::benchtop {

class CPlot {
 public:
  static constexpr int kEntityKind = 0x8000;
  static constexpr int kXY = 0;
  static constexpr int kXYZ = 1;
  CPlot(std::string name, int type) : m_name(std::move(name)), m_type(type) {}
  const std::string& GetName() const { return m_name; }
  int GetKind() const { return kEntityKind; }
  int GetPlotKind() const { return m_type; }
  bool m_bDeleted = false;

 private:
  std::string m_name;
  int m_type;
};

}  // namespace ov::benchtop
