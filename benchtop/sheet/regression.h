// Stub of the regression entity that the document keeps (kind 0, sub-kind
// 64, named "Fit%d" by its maker): its name, the type it was made with and
// its deleted mark.  The regression issue gives it its fit and card here.
#pragma once

#include <string>

namespace ov::benchtop {

class CRegression {
 public:
  static constexpr int kEntityKind = 0;
  static constexpr int kSubKind = 64;
  CRegression(std::string name, int type) : m_name(std::move(name)), m_type(type) {}
  const std::string& GetName() const { return m_name; }
  int GetKind() const { return kEntityKind; }
  int GetSubKind() const { return kSubKind; }
  int GetType() const { return m_type; }
  bool m_bDeleted = false;

 private:
  std::string m_name;
  int m_type;
};

}  // namespace ov::benchtop
