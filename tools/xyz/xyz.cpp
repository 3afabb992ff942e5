/*
 * Turns an xyz text file into atomic numbers and one flat coordinate array, or stops at the first
 * bad line with an exception that names the file and the line. read_xyz goes through the text
 * once: count, title, then as many atom lines as the count says, with symbols looked up by
 * element_number. read_xyz_or_report wraps it for a main function and turns the exception into a
 * message and false. Nothing is kept between calls.
 */
#include "tools/xyz/xyz.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ov::tools {
namespace {
// The position gives the atomic number: index 0 is 1 and the last, index 109, is 110. The order
// must not change, and a longer table needs the limit of 110 in read_xyz raised too.
const char* const kSymbols[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni",
    "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo",
    "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba",
    "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf",
    "Es", "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds"};

// The whole text must be used up, so "0.1x" fails. from_chars ignores the locale and takes no
// leading '+', so "+1.0" fails as well.
bool parse_double(const std::string& s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[noreturn]] void bad(const std::string& path, int line, const std::string& what) {
  throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}
}  // namespace

int32_t element_number(const std::string& symbol) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kSymbols)); ++i) {
    const std::string s = kSymbols[i];
    // Keeps "C" from matching "Cl" and keeps symbol[k] below in range.
    if (s.size() != symbol.size()) continue;
    bool same = true;
    for (size_t k = 0; k < s.size(); ++k)
      same = same && std::tolower(static_cast<unsigned char>(s[k])) ==
                         std::tolower(static_cast<unsigned char>(symbol[k]));
    if (same) return i + 1;
  }
  return 0;
}

XyzAtoms read_xyz(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  XyzAtoms mol;
  std::string line;
  int lineno = 1;
  if (!std::getline(in, line)) bad(path, lineno, "no atom count");
  // getline leaves the '\r' of a CRLF file at the end of the line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  long count = -1;
  {
    std::istringstream ls(line);
    std::string w;
    ls >> w;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), count);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || count < 0)
      bad(path, lineno, "the first line must be the number of atoms");
  }
  ++lineno;
  if (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    mol.title = line;
  }
  for (long a = 0; a < count; ++a) {
    ++lineno;
    if (!std::getline(in, line)) bad(path, lineno, "expected " + std::to_string(count) + " atoms");
    // No '\r' needs removing here, since >> treats it as white space. Columns after the third
    // coordinate are ignored.
    std::istringstream ls(line);
    std::string el, x, y, z;
    if (!(ls >> el >> x >> y >> z)) bad(path, lineno, "expected an element and three coordinates");
    int32_t zn = 0;
    if (std::isdigit(static_cast<unsigned char>(el[0]))) {
      const auto r = std::from_chars(el.data(), el.data() + el.size(), zn);
      // A plain 0 is accepted as a number, although 0 from element_number means an unknown symbol.
      if (r.ec != std::errc() || r.ptr != el.data() + el.size() || zn < 0 || zn > 110)
        bad(path, lineno, "bad atomic number " + el);
    } else {
      zn = element_number(el);
      if (zn == 0) bad(path, lineno, "unknown element " + el);
    }
    double v[3];
    if (!parse_double(x, v[0]) || !parse_double(y, v[1]) || !parse_double(z, v[2]))
      bad(path, lineno, "bad coordinate");
    mol.z.push_back(zn);
    mol.xyz.insert(mol.xyz.end(), v, v + 3);
  }
  return mol;
}

bool read_xyz_or_report(const char* program, const std::string& path, XyzAtoms& mol) {
  try {
    // When read_xyz throws, the assignment does not happen and mol keeps its old contents.
    mol = read_xyz(path);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return false;
  }
}

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF, hence the cast.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace ov::tools
