// The rectangles a script's screenshot prints ("rect <name> X Y W H"), by
// name, in the order printed: what the program tests on Xvfb read back.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace benchtop_test {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

inline std::map<std::string, std::vector<Rect>> script_rects(const std::string& out) {
  std::map<std::string, std::vector<Rect>> rects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, name;
    Rect r;
    if (words >> word >> name >> r.x >> r.y >> r.w >> r.h && word == "rect") rects[name].push_back(r);
  }
  return rects;
}

}  // namespace benchtop_test
