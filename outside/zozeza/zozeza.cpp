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

// A force-field method (SYBYL, MERCK, MMFF, MMFF94, MMFF94S ...) is the
// mechanics program's, never the engine's.
bool is_mechanics(const std::string& line) {
  std::istringstream words(line);
  for (std::string w; words >> w;)
    if (w == "SYBYL" || w == "MERCK" || w.rfind("MMF", 0) == 0) return true;
  return false;
}
}  // namespace

std::string CmdList(const std::string& keywords, const std::string&, const std::string& property_keywords,
                    const std::string&, int32_t, const std::string&, const std::string&, const AtomCounts&, int32_t,
                    int32_t, int32_t, int32_t& status) {
  if (keywords.empty()) {
    status = 1;
    return {};
  }
  const std::string line = keyword_line(keywords);
  std::string script = (is_mechanics(line) ? "RunMechanics\n" : "RunAbinitio\n") + line + "\nEndStep\n";
  const std::string property = keyword_line(property_keywords);
  if (!property.empty()) script += "RunProperty\n" + property + "\nEndStep\n";
  status = 0;
  return script;
}

}  // namespace ov::zozeza
