#include "outside/zozeza/zozeza.h"

#include <sstream>

namespace ov::zozeza {
namespace {
// The words of a joined keyword text on one line, its "C" markers dropped.
std::string keyword_line(const std::string& text) {
  std::string line;
  std::string word;
  std::istringstream words(text);
  while (words >> word) {
    if (word == "C") continue;
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}
}  // namespace

std::string CmdList(const std::string& keywords, const std::string&, const std::string& property_keywords,
                    const std::string&, int32_t, const std::string&, const std::string&, const AtomCounts&, int32_t,
                    int32_t, int32_t, int32_t& status) {
  if (keywords.empty()) {
    status = 1;
    return {};
  }
  std::string script = "RunAbinitio\n" + keyword_line(keywords) + "\nEndStep\n";
  const std::string property = keyword_line(property_keywords);
  if (!property.empty()) script += "RunProperty\n" + property + "\nEndStep\n";
  status = 0;
  return script;
}

}  // namespace ov::zozeza
