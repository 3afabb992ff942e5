#include "tools/gradparts/density_file.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ov::tools {
namespace {

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string w; in >> w;) f.push_back(w);
  return f;
}

// from_chars stops at the first character it cannot use, so the end check is what refuses "12x"; a
// leading plus sign is refused too.
bool to_int(const std::string& s, int32_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// from_chars accepts "inf" and "nan", hence the finite check. An exponent written with D, as in
// "1.0D-3", stops the parse early and is refused.
bool to_double(const std::string& s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

DensityFile read_density_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  // Always throws, so the code after a call may rely on the condition it checked.
  const auto fail = [&](int64_t line, const std::string& why) {
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + why);
  };
  std::string line;
  int64_t no = 0;
  auto next = [&]() {
    if (!std::getline(in, line)) return false;
    // Blank lines are counted too, so reported numbers match the file.
    ++no;
    // The stream is binary, so the carriage return of a CRLF file is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  if (!next()) fail(1, "empty file, expected \"RHF n\", \"UHF n\" or \"nbf n open k\"");
  DensityFile d;
  const auto head = fields(line);
  if (!head.empty() && head[0] == "nbf") {
    // The packed form: sections of lower triangles by rows, one value a line.
    int32_t open = 0;
    if (head.size() != 4 || head[2] != "open" || !to_int(head[1], d.n) || d.n < 1 || !to_int(head[3], open) ||
        (open != 0 && open != 1))
      fail(1, "expected \"nbf n open k\" with n a positive count and k 0 or 1");
    d.open_shell = open == 1;
    const size_t nn = static_cast<size_t>(d.n) * d.n;
    const char* titles[] = {"alpha", "beta", "energy-weighted"};
    std::vector<double>* targets[] = {&d.P, &d.Pb, &d.W};
    for (int s = 0; s < 3; ++s) {
      // A closed-shell file goes straight from "alpha" to "energy-weighted", and Pb stays empty.
      if (s == 1 && !d.open_shell) continue;
      do {
        if (!next()) throw std::runtime_error(path + ": the section \"" + titles[s] + "\" is missing");
      } while (fields(line).empty());
      if (fields(line) != std::vector<std::string>{titles[s]})
        fail(no, std::string("expected the section \"") + titles[s] + "\"");
      std::vector<double>& m = *targets[s];
      m.assign(nn, 0.0);
      // Blank lines may precede a title but not stand inside a triangle, where each line must hold
      // one number.
      for (int32_t i = 1; i <= d.n; ++i)
        for (int32_t j = 1; j <= i; ++j) {
          if (!next())
            throw std::runtime_error(path + ": the section \"" + titles[s] + "\" ends before the pair " +
                                     std::to_string(i) + " " + std::to_string(j));
          const auto f = fields(line);
          double v = 0;
          if (f.size() != 1 || !to_double(f[0], v)) fail(no, "expected one number");
          // For n = 4 the pair (3, 2) goes to 2 + 4 * 1 = 6 and its mirror to 1 + 4 * 2 = 9.
          m[static_cast<size_t>(i - 1) + static_cast<size_t>(d.n) * (j - 1)] = v;
          m[static_cast<size_t>(j - 1) + static_cast<size_t>(d.n) * (i - 1)] = v;
        }
    }
    while (next())
      if (!fields(line).empty()) fail(no, "unexpected text after the last section");
    return d;
  }
  if (head.size() != 2 || (head[0] != "RHF" && head[0] != "UHF") || !to_int(head[1], d.n) || d.n < 1)
    fail(1, "expected \"RHF n\" or \"UHF n\" with n a positive count");
  d.open_shell = head[0] == "UHF";
  const size_t nn = static_cast<size_t>(d.n) * d.n;
  d.P.assign(nn, 0.0);
  d.W.assign(nn, 0.0);
  if (d.open_shell) d.Pb.assign(nn, 0.0);
  // Marks only the lower-triangle position, which is enough because i < j is refused below.
  std::vector<char> seen(nn, 0);
  const size_t width = d.open_shell ? 5 : 4;
  while (next()) {
    const auto f = fields(line);
    if (f.empty()) continue;
    int32_t i = 0, j = 0;
    double v[3] = {0, 0, 0};
    bool ok = f.size() == width && to_int(f[0], i) && to_int(f[1], j);
    for (size_t k = 2; ok && k < width; ++k) ok = to_double(f[k], v[k - 2]);
    if (!ok) fail(no, std::string("expected \"") + (d.open_shell ? "i j Pa Pb W" : "i j P W") + "\"");
    if (j < 1 || i < j || i > d.n) fail(no, "indices must satisfy n >= i >= j >= 1");
    const size_t a = static_cast<size_t>(i - 1) + static_cast<size_t>(d.n) * (j - 1);
    const size_t b = static_cast<size_t>(j - 1) + static_cast<size_t>(d.n) * (i - 1);
    if (seen[a]) fail(no, "the pair " + std::to_string(i) + " " + std::to_string(j) + " is given twice");
    seen[a] = 1;
    d.P[a] = d.P[b] = v[0];
    if (d.open_shell) d.Pb[a] = d.Pb[b] = v[1];
    // W is the last column: v[1] after a single density, v[2] after Pa and Pb.
    d.W[a] = d.W[b] = v[d.open_shell ? 2 : 1];
  }
  // Goes column by column, so with (4, 1) and (3, 2) both absent the message names 4 1.
  for (int32_t j = 1; j <= d.n; ++j)
    for (int32_t i = j; i <= d.n; ++i)
      if (!seen[static_cast<size_t>(i - 1) + static_cast<size_t>(d.n) * (j - 1)])
        throw std::runtime_error(path + ": the line of the pair " + std::to_string(i) + " " + std::to_string(j) +
                                 " is missing");
  return d;
}

std::vector<double> reference_block(const std::string& path, const std::string& title) {
  std::ifstream in(path);
  std::vector<double> v;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // A line that does not start with a digit counts as a title and closes the open block; an
    // indented number row would do so too. A repeated title appends its rows to the same result.
    if (!std::isdigit(static_cast<unsigned char>(line[0]))) {
      inside = line == title;
      continue;
    }
    if (!inside) continue;
    std::istringstream row(line);
    int atom = 0;
    double x = 0, y = 0, z = 0;
    row >> atom >> x >> y >> z;
    v.insert(v.end(), {x, y, z});
  }
  return v;
}

}  // namespace ov::tools
