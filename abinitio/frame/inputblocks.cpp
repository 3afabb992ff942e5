// The blocks after ENDCART that the engine reads itself: FROZEN ... ENDFROZEN
// and ATOMLABELS ... END.  They are not among the collected lines, so they
// are read from the input file, in their own case.
#include <cstdio>
#include <cstring>
#include <string>

#include "abinitio/frame/input.h"
#include "abinitio/frame/startup.h"
#include "utils/cmdline.h"
#include "utils/format.h"

namespace {
FILE* open_input() {
  const std::string path = job_input_path();
  return path.empty() ? nullptr : std::fopen(path.c_str(), "r");
}

bool starts_with(const std::string& line, const char* text) {
  return line.compare(0, std::strlen(text), text) == 0;
}

// The label between the double quotes of a label line, blank when it has none.
std::string label_of(const std::string& line99) {
  const std::string blank(kLabelWidth, ' ');
  const size_t open = line99.find('"');
  if (open == std::string::npos) return blank;
  size_t start = open + 1;
  // Blanks after the quote are skipped, but the text starts no later than
  // column 4 (index 3); a quote in column 4 or later is followed directly.
  if (open < 3) {
    while (start < line99.size() && start < 3 && line99[start] == ' ') ++start;
  }
  const size_t close = line99.find('"', start);
  if (close == std::string::npos || close == start) return blank;
  const std::string text = line99.substr(start, close - start);
  if (text.size() <= static_cast<size_t>(kLabelWidth)) return ov::fmt::A(text, kLabelWidth);
  return text.substr(0, 3) + "~" + text.substr(text.size() - 4);
}
}  // namespace

std::string job_input_path() { return ov::cmdline::file_for(gradient_file_mode() ? "TMPGIN" : "INPUT"); }

void load_selected_(int32_t natoms, int32_t* frozen, const int32_t* map) {
  FILE* f = open_input();
  if (!f) return;
  std::string line;
  bool in_block = false;
  while (read_text_line(f, line)) {
    line = ov::fmt::A(line, 132);
    if (!in_block) {
      in_block = starts_with(line, "FROZEN");
      continue;
    }
    if (starts_with(line, "ENDFROZEN")) break;
    int32_t k[12] = {};
    ov::fmt::ColumnReader rd(line);
    for (int32_t& v : k) rd.I(5, v);
    if (!rd.ok()) {
      std::fclose(f);
      input_fail("Error reading selected atom information");
    }
    for (int32_t v : k)
      if (v >= 1 && v <= natoms && map[v - 1] > 0) frozen[v - 1] = 0;
  }
  // The end of the file inside the block ends it with the flags set so far.
  std::fclose(f);
}

void nulllabs_(int32_t natoms, char (*labels)[kLabelWidth]) {
  for (int32_t a = 0; a < natoms; ++a) std::memset(labels[a], ' ', kLabelWidth);
}

void readlabs_(int32_t natoms, char (*labels)[kLabelWidth]) {
  nulllabs_(natoms, labels);
  FILE* f = open_input();
  if (!f) return;
  std::string line;
  bool found = false;
  while (!found && read_text_line(f, line)) found = ov::fmt::A(line, 10) == "ATOMLABELS";
  for (int32_t k = 0; found && read_text_line(f, line); ++k) {
    line = ov::fmt::A(line, 99);
    if (starts_with(line, "END")) break;
    if (k >= natoms) continue;  // one label per centre: extra lines are not stored
    std::memcpy(labels[k], label_of(line).data(), kLabelWidth);
  }
  std::fclose(f);
}
