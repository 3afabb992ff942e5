// archinfo FILE.ovarchive [DIST i j] [ANGLE i j k] [DIHED i j k l] [FREQ]: reads an
// engine archive and prints its E(HF) from the ENERGY section and, from the
// GEOMETRY section (bohr), the requested distances in Angstrom and angles in
// degrees, one line each, in the order asked:
//   ENERGY F18.10
//   DIST   I4 I4 F12.8                (x 0.529177249 Angstrom per bohr)
//   ANGLE  I4 I4 I4 F12.6             (at the middle atom, 0 ... 180)
//   DIHED  I4 I4 I4 I4 F12.6          (i-j-k-l, signed, -180 ... 180)
//   FREQ   I4 F12.4                   (one line per harmonic frequency of the
//                                      HESSIAN section, cm^-1, ascending,
//                                      imaginary negative, as psi4 prints them)
// Atoms are numbered from 1 in the archive's order.
//
// Exit status: 0 done, 1 the archive cannot be read or lacks a section, 2
// bad arguments (an unknown request, a missing or bad atom number).
#include <algorithm>
#include <cmath>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "abinitio/optimise/testing/harmonic.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
constexpr double kBohrToAngstrom = 0.529177249;
constexpr double kPi = 3.14159265358979323846;

int usage(const std::string& why) {
  std::fprintf(stderr, "archinfo: %s\nusage: archinfo FILE.ovarchive [DIST i j] [ANGLE i j k] [DIHED i j k l] [FREQ]\n",
               why.c_str());
  return 2;
}

int damaged(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "archinfo: %s: %s\n", path.c_str(), what.c_str());
  return 1;
}

struct Archive {
  std::vector<double> xyz;  // bohr, 3 per atom
  std::vector<int32_t> z;   // atomic numbers
  double energy = 0.0;
  std::vector<double> hess;  // n x n hartree/bohr^2 when a HESSIAN section was read
};

bool starts(const std::string& line, std::string_view label) { return line.compare(0, label.size(), label) == 0; }

// The job line's centre count, then the GEOMETRY (I3, 3F14.7) and ENERGY
// (1PD19.10) sections.  Returns an empty text or what is wrong.
std::string read_archive(FILE* f, Archive& a, bool want_hessian) {
  std::vector<std::string> lines;
  char buf[4096];
  std::string line;
  while (gFGETS(buf, sizeof buf, f)) {
    line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  if (lines.size() < 3) return "no job line";
  int32_t natoms = 0;
  if (fmt::read_I(std::string_view(lines[2]).substr(0, std::min<size_t>(4, lines[2].size())), natoms) !=
          fmt::ReadStatus::ok ||
      natoms < 1)
    return "the job line holds no atom count";
  bool geometry = false, energy = false;
  for (size_t i = 3; i < lines.size(); ++i) {
    if (!geometry && starts(lines[i], "GEOMETRY")) {
      if (i + static_cast<size_t>(natoms) >= lines.size()) return "GEOMETRY section cut short";
      for (int32_t k = 0; k < natoms; ++k) {
        fmt::ColumnReader r(lines[i + 1 + static_cast<size_t>(k)]);
        int32_t z = 0;
        double x = 0, y = 0, w = 0;
        r.I(3, z).F(14, 7, x).F(14, 7, y).F(14, 7, w);
        if (!r.ok() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w))
          return "unreadable GEOMETRY record " + std::to_string(k + 1);
        a.xyz.insert(a.xyz.end(), {x, y, w});
        a.z.push_back(z);
      }
      geometry = true;
    } else if (!energy && starts(lines[i], "ENERGY")) {
      if (i + 1 >= lines.size()) return "ENERGY section cut short";
      fmt::ColumnReader r(lines[i + 1]);
      r.D(19, 10, a.energy);
      if (!r.ok() || !std::isfinite(a.energy)) return "unreadable ENERGY record";
      energy = true;
    }
  }
  if (!geometry) return "no GEOMETRY section";
  if (want_hessian) {
    // A final archive holds the lower triangle row by row, a frequency
    // checkpoint full rows; each row starts a line, four D19.10 a line.
    const bool full = lines[1].rfind("  NUMERICAL FREQUENCY:  CHECKPOINT", 0) == 0;
    size_t i = 3;
    while (i < lines.size() && !starts(lines[i], "HESSIAN")) ++i;
    if (i + 1 >= lines.size()) return "no HESSIAN section";
    int32_t n = 0;
    if (fmt::read_I(std::string_view(lines[i + 1]).substr(0, std::min<size_t>(4, lines[i + 1].size())), n) !=
            fmt::ReadStatus::ok ||
        n != 3 * natoms)
      return "the HESSIAN order is not 3 x the atom count";
    a.hess.assign(static_cast<size_t>(n) * n, 0.0);
    size_t at = i + 2;
    for (int32_t r = 0; r < n; ++r) {
      const int32_t len = full ? n : r + 1;
      for (int32_t c = 0; c < len; c += 4, ++at) {
        if (at >= lines.size()) return "HESSIAN section cut short";
        fmt::ColumnReader rd(lines[at]);
        for (int32_t k = c; k < std::min(len, c + 4); ++k) {
          double v = 0.0;
          rd.D(19, 10, v);
          if (!rd.ok() || !std::isfinite(v)) return "unreadable HESSIAN row " + std::to_string(r + 1);
          a.hess[static_cast<size_t>(r) + static_cast<size_t>(k) * n] = v;
          if (!full) a.hess[static_cast<size_t>(k) + static_cast<size_t>(r) * n] = v;
        }
      }
    }
  }
  if (!energy) return "no ENERGY section";
  return "";
}

double vec_dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
void vec_sub(const double* a, const double* b, double* d) {
  for (int c = 0; c < 3; ++c) d[c] = a[c] - b[c];
}
void vec_cross(const double* u, const double* v, double* w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no archive named");
  const std::string path = argv[1];

  // Every request is checked before the archive is read.
  struct Request {
    std::string kind;
    std::vector<int32_t> atoms;
  };
  std::vector<Request> requests;
  for (int i = 2; i < argc;) {
    const std::string kind = argv[i++];
    if (kind == "FREQ") {
      requests.push_back({kind, {}});
      continue;
    }
    const int count = kind == "DIST" ? 2 : kind == "ANGLE" ? 3 : kind == "DIHED" ? 4 : 0;
    if (count == 0) return usage("unknown request " + kind);
    Request r{kind, {}};
    for (int k = 0; k < count; ++k) {
      if (i >= argc) return usage(kind + " needs " + std::to_string(count) + " atom numbers");
      char* end = nullptr;
      const long v = std::strtol(argv[i], &end, 10);
      if (end == argv[i] || *end != '\0' || v < 1 || v > 100000) return usage(std::string("bad atom number ") + argv[i]);
      r.atoms.push_back(static_cast<int32_t>(v));
      ++i;
    }
    requests.push_back(r);
  }

  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return damaged(path, "cannot be opened");
  Archive a;
  const bool want_hessian =
      std::any_of(requests.begin(), requests.end(), [](const Request& r) { return r.kind == "FREQ"; });
  const std::string wrong = read_archive(f, a, want_hessian);
  std::fclose(f);
  if (!wrong.empty()) return damaged(path, wrong);
  const int32_t natoms = static_cast<int32_t>(a.xyz.size() / 3);
  for (const Request& r : requests)
    for (int32_t atom : r.atoms)
      if (atom > natoms)
        return damaged(path, "atom " + std::to_string(atom) + " asked for, the archive holds " +
                                 std::to_string(natoms));

  // The analysis may refuse an element; nothing is printed then.
  std::vector<double> freq;
  if (want_hessian) try {
      freq = ov::opt::testing::harmonic_frequencies(natoms, a.z.data(), a.xyz.data(), a.hess.data());
    } catch (const std::exception& e) {
      return damaged(path, e.what());
    }
  std::printf("ENERGY%s\n", fmt::F(a.energy, 18, 10).c_str());
  auto at = [&](int32_t atom) { return a.xyz.data() + 3 * (atom - 1); };
  for (const Request& r : requests) {
    std::string line = fmt::A(r.kind, 6);
    for (int32_t atom : r.atoms) line += fmt::I(atom, 4);
    if (r.kind == "FREQ") {
      for (size_t k = 0; k < freq.size(); ++k)
        std::printf("FREQ  %s%s\n", fmt::I(static_cast<int32_t>(k + 1), 4).c_str(), fmt::F(freq[k], 12, 4).c_str());
      continue;
    }
    if (r.kind == "DIST") {
      double d[3];
      vec_sub(at(r.atoms[0]), at(r.atoms[1]), d);
      line += fmt::F(std::sqrt(vec_dot(d, d)) * kBohrToAngstrom, 12, 8);
    } else if (r.kind == "ANGLE") {
      double u[3], v[3];
      vec_sub(at(r.atoms[0]), at(r.atoms[1]), u);
      vec_sub(at(r.atoms[2]), at(r.atoms[1]), v);
      double c = vec_dot(u, v) / std::sqrt(vec_dot(u, u) * vec_dot(v, v));
      c = std::fmax(-1.0, std::fmin(1.0, c));
      line += fmt::F(std::acos(c) * 180.0 / kPi, 12, 6);
    } else {
      // Praxeolitic form: atan2 of the two projections, signed by the
      // right-hand rule about j-k.
      double b1[3], b2[3], b3[3], n1[3], n2[3], m[3];
      vec_sub(at(r.atoms[1]), at(r.atoms[0]), b1);
      vec_sub(at(r.atoms[2]), at(r.atoms[1]), b2);
      vec_sub(at(r.atoms[3]), at(r.atoms[2]), b3);
      vec_cross(b1, b2, n1);
      vec_cross(b2, b3, n2);
      vec_cross(n1, n2, m);
      const double y = vec_dot(m, b2) / std::sqrt(vec_dot(b2, b2));
      line += fmt::F(std::atan2(y, vec_dot(n1, n2)) * 180.0 / kPi, 12, 6);
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
