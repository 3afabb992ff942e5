// spacevol_probe FILE: the volume and area of the union of the spheres listed
// in FILE, through the shared library's export.  Each line holds "x y z r"
// (Angstrom); '#' starts a comment and blank lines are skipped.  Prints
// "V %.6f A %.6f".  Exit status 0, 1 for a bad file or a failed calculation,
// 2 for bad usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/spacevol/spacevol.h"

namespace {

constexpr const char* kUsage =
    "usage: spacevol_probe FILE\n"
    "  FILE: one sphere a line, \"x y z r\": centre and radius in Angstrom (r >= 0);\n"
    "        '#' starts a comment, blank lines are skipped\n"
    "  prints \"V volume A area\": the volume (cubic Angstrom) and the surface area\n"
    "        (square Angstrom) of the union of the spheres\n";

bool parse_double(const std::string& s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "spacevol_probe: %s: cannot be opened\n", path.c_str());
    return 1;
  }
  std::vector<double> xyz, radius;
  std::vector<int> type;
  std::string line;
  for (int lineno = 1; std::getline(in, line); ++lineno) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    double v[4];
    bool ok = w.size() == 4;
    for (size_t k = 0; ok && k < 4; ++k) ok = parse_double(w[k], v[k]) && std::isfinite(v[k]);
    if (!ok || v[3] < 0) {
      std::fprintf(stderr, "spacevol_probe: %s:%d: expected \"x y z r\" with r >= 0\n", path.c_str(), lineno);
      return 1;
    }
    xyz.insert(xyz.end(), v, v + 3);
    radius.push_back(v[3]);
    type.push_back(static_cast<int>(type.size()));  // every atom its own radius type
  }
  if (in.bad()) {
    std::fprintf(stderr, "spacevol_probe: %s: read error\n", path.c_str());
    return 1;
  }
  int n = static_cast<int>(type.size());
  double volume = 0, area = 0;
  if (GetCPKVolumeArea(&n, xyz.data(), type.data(), radius.data(), &volume, &area) != 1) {
    std::fprintf(stderr, "spacevol_probe: %s: the volume and area could not be computed\n", path.c_str());
    return 1;
  }
  std::printf("V %.6f A %.6f\n", volume, area);
  return 0;
}
