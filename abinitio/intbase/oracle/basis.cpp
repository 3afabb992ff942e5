/*
 * Turns basis-set text into shells and then into flat engine arrays. make_basis reads the entries
 * of each atom's element, converts coefficients over normalised primitives into coefficients over
 * bare ones with unit self-overlap, and engine_arrays then lays the shells end to end. Nothing is
 * cached, so the file is read again for every atom.
 */
#include "abinitio/intbase/oracle/basis.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ov::oracle {

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Carriage return counts as blank, so a file with CRLF line ends still matches the "****"
// separator.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

double number(std::string s) {
  std::replace(s.begin(), s.end(), 'D', 'E');
  std::replace(s.begin(), s.end(), 'd', 'e');
  return std::stod(s);
}

// Self-overlap of the unnormalised primitive product with exponent sum s:
// s type exp; p type x exp; d type x^2 exp.
long double primitive_overlap(int l, long double s) {
  // Integral of exp(-s r^2) over all space. The p and d cases multiply it by the Gaussian means of
  // x^2, 1/(2s), and of x^4, 3/(4 s^2).
  const long double base = std::pow(kPi / s, 1.5L);
  if (l == 0) return base;
  if (l == 1) return base / (2 * s);
  return base * 3 / (4 * s * s);
}

// Normalisation of the primitive x^l exp(-a r^2) (for l = 2 the xx function).
long double primitive_norm(int l, long double a) { return 1.0L / std::sqrt(primitive_overlap(l, 2 * a)); }

// Coefficients over unnormalised primitives, scaled to unit self-overlap.
std::vector<double> contract(int l, const std::vector<double>& exps, const std::vector<double>& c) {
  // w holds coefficients over bare primitives, and S is the self-overlap of their sum. One
  // primitive with c = 2 and norm N gives w = 2N and S = 4, hence N: the overall scale of c
  // cancels.
  std::vector<long double> w(c.size());
  for (size_t i = 0; i < c.size(); ++i) w[i] = c[i] * primitive_norm(l, exps[i]);
  long double S = 0;
  for (size_t i = 0; i < c.size(); ++i)
    for (size_t j = 0; j < c.size(); ++j)
      S += w[i] * w[j] * primitive_overlap(l, static_cast<long double>(exps[i]) + exps[j]);
  std::vector<double> out(c.size());
  for (size_t i = 0; i < c.size(); ++i) out[i] = static_cast<double>(w[i] / std::sqrt(S));
  return out;
}

}  // namespace

std::string fixture(const std::string& name) { return std::string(OV_ORACLE_TESTDATA) + "/" + name; }

std::vector<GbsShell> read_gbs(const std::string& path, const std::string& element) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<GbsShell> shells;
  std::string line;
  bool inside = false, found = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '!') continue;
    // Before the wanted element the separator is skipped; after it, the separator ends the
    // element's entry and the reading.
    if (line == "****") {
      if (inside) break;
      continue;
    }
    std::istringstream w(line);
    std::string first;
    w >> first;
    if (!inside) {
      // The 0 after the symbol tells an element line such as "S 0" from a shell line such as "S 3
      // 1.00".
      int zero = -1;
      if (first == element && (w >> zero) && zero == 0) inside = found = true;
      continue;
    }
    GbsShell s;
    int n = 0;
    std::string scale;
    s.kind = first;
    w >> n >> scale;
    s.scale = number(scale);
    // Primitive lines are taken directly, without the skipping of blank and '!' lines done above,
    // so they must follow the shell line without a gap.
    for (int k = 0; k < n; ++k) {
      if (!std::getline(in, line)) throw std::runtime_error("short shell in " + path);
      std::istringstream p(trim(line));
      std::string e, a, b;
      p >> e >> a;
      // Scaling r by a factor f turns exp(-a r^2) into exp(-a f^2 r^2): with f = 2 an exponent of
      // 0.5 is stored as 2. Since exps already include the factor, make_basis must not apply scale
      // again.
      s.exps.push_back(number(e) * s.scale * s.scale);
      s.c1.push_back(number(a));
      if (s.kind == "SP") {
        p >> b;
        s.c2.push_back(number(b));
      }
    }
    shells.push_back(s);
  }
  if (!found) throw std::runtime_error(element + " not found in " + path);
  return shells;
}

// The pure mark is ignored here. Blocks keep the full cartesian width, and function_rows in
// eri.cpp later reduces it to the count given by functions().
int32_t components(const Shell& s) { return s.type == 0 ? 1 : s.type == 1 ? 4 : 6; }

int32_t functions(const Shell& s) {
  if (s.type == 0) return 1;
  if (s.type == 1) return s.pure ? 3 : 4;
  return s.pure ? 5 : 6;
}

std::vector<Shell> make_basis(const std::vector<Atom>& atoms, const std::string& gbs_path, bool pure_d) {
  std::vector<Shell> out;
  for (size_t a = 0; a < atoms.size(); ++a) {
    for (const GbsShell& g : read_gbs(gbs_path, atoms[a].element)) {
      Shell s;
      s.atom = static_cast<int32_t>(a + 1);
      s.centre = atoms[a].xyz;
      s.exps = g.exps;
      // All three coefficient vectors get the length of exps, so engine_arrays can read cs, cp and
      // cd at every primitive whatever the type.
      const std::vector<double> zero(g.exps.size(), 0.0);
      s.cs = s.cp = s.cd = zero;
      if (g.kind == "S") {
        s.type = 0;
        s.cs = contract(0, g.exps, g.c1);
      } else if (g.kind == "SP") {
        s.type = 1;
        s.cs = contract(0, g.exps, g.c1);
        s.cp = contract(1, g.exps, g.c2);
      } else if (g.kind == "P") {
        // A lone p shell is stored as an sp shell whose s coefficients stay zero.
        s.type = 1;
        s.pure = 1;
        s.cp = contract(1, g.exps, g.c1);
      } else if (g.kind == "D") {
        s.type = 2;
        s.pure = pure_d ? 1 : 0;
        s.cd = contract(2, g.exps, g.c1);
      } else {
        throw std::runtime_error("shell kind " + g.kind + " is not handled");
      }
      out.push_back(s);
    }
  }
  return out;
}

EngineArrays engine_arrays(const std::vector<Shell>& shells, const std::vector<Atom>& atoms) {
  EngineArrays e;
  e.nshell = static_cast<int32_t>(shells.size());
  e.natoms = static_cast<int32_t>(atoms.size());
  for (const Shell& s : shells) {
    const auto n = static_cast<int32_t>(s.exps.size());
    // The first-primitive field is 1-based and must be taken before nprim grows: shells of 3 and 1
    // primitives start at 1 and 4.
    e.shell_info.insert(e.shell_info.end(), {s.type, n, e.nprim + 1, s.atom, s.pure});
    for (int32_t k = 0; k < n; ++k) {
      e.EXX.push_back(s.exps[k]);
      e.CXX.insert(e.CXX.end(), {s.cs[k], s.cp[k], s.cd[k], 0.0});
    }
    e.nprim += n;
  }
  // Shells refer to atoms by position, so atoms must be the list, in the order, that make_basis
  // was given.
  for (const Atom& a : atoms) e.coords.insert(e.coords.end(), a.xyz.begin(), a.xyz.end());
  return e;
}

}  // namespace ov::oracle
