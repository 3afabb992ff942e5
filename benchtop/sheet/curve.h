// Stub of the curve entity that the document keeps (kind 0x800): its name,
// the type it was made with and its deleted mark.  The plots issue gives it
// axes, cards and drawing here.
#pragma once

#include <string>

#include "outside/davizo/entity.h"

namespace ov::benchtop {

class CCurve : public ov::davizo::CEntity {
 public:
  CCurve(const std::string& name, int type) : CEntity(name, ov::davizo::kKindCurve), m_type(type) {}
  int GetType() const { return m_type; }

 private:
  int m_type;
};

}  // namespace ov::benchtop
