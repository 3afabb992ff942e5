// Stub of the curve entity that the document keeps (kind 0x800): its name,
// the type it was made with and its deleted mark.  The plots issue gives it
// axes, cards and drawing here.
#pragma once

#include <string>

namespace ov::benchtop {

class CCurve {
 public:
  static constexpr int kEntityKind = 0x800;
  CCurve(std::string name, int type) : m_name(std::move(name)), m_type(type) {}
  const std::string& GetName() const { return m_name; }
  int GetKind() const { return kEntityKind; }
  int GetType() const { return m_type; }
  bool m_bDeleted = false;

 private:
  std::string m_name;
  int m_type;
};

}  // namespace ov::benchtop
