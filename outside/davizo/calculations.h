// A molecule's calculation request: the keyword block its job input carries.
#pragma once

#include <string>

namespace ov::davizo {

struct CCalculations {
  std::string m_keywords;  // lines joined by '\n'
  bool operator==(const CCalculations&) const = default;
};

}  // namespace ov::davizo
