/*
 * Reads a molfile in one forward pass: three header lines, the counts line, then as many atom and
 * bond lines as the counts announce. Values are cut out by column and not split at blanks, because
 * neighbouring numbers may touch. A helper advances the shared current line and its number
 * together, so a format error can name the line it was found on. The atom count must be known
 * before the bonds, whose atom numbers are checked against it.
 */
#include "tools/bondrot/molfile.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

#include "tools/xyz/xyz.h"

namespace ov::tools {
namespace {

[[noreturn]] void bad(const std::string& path, int line, const std::string& what) {
  throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

// Takes a 0-based start column and strips blanks at both ends, as from_chars accepts no leading
// blanks. A line that ends before the column gives an empty string, which parse rejects.
std::string field(const std::string& line, size_t from, size_t width) {
  if (from >= line.size()) return {};
  std::string s = line.substr(from, width);
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The whole text must be used up: "12" is read, while "12a" and an empty field fail.
template <typename T>
bool parse(const std::string& s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

Molfile read_molfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  int lineno = 0;
  std::string line;
  auto next = [&](const char* what) {
    ++lineno;
    if (!std::getline(in, line)) bad(path, lineno, std::string("end of file before ") + what);
    if (!line.empty() && line.back() == '\r') line.pop_back();
  };
  for (int i = 0; i < 3; ++i) next("the counts line");
  next("the counts line");
  int natoms = 0, nbonds = 0;
  // Each count has three columns: " 14 13" gives 14 atoms and 13 bonds.
  if (!parse(field(line, 0, 3), natoms) || !parse(field(line, 3, 3), nbonds) || natoms < 0 ||
      nbonds < 0)
    bad(path, lineno, "the counts line must give the atom and bond counts in columns 1-6");
  // A counts line without a version word is accepted as V2000.
  std::string version = field(line, 34, 5);
  if (!version.empty() && version != "V2000")
    bad(path, lineno, "only V2000 molfiles are read, not " + version);

  Molfile mol;
  for (int a = 0; a < natoms; ++a) {
    next("the end of the atom block");
    MolfileAtom atom{};
    if (!parse(field(line, 0, 10), atom.x) || !parse(field(line, 10, 10), atom.y) ||
        !parse(field(line, 20, 10), atom.z))
      bad(path, lineno, "expected x, y and z in columns 1-30");
    std::string symbol = field(line, 31, 3);
    atom.atomicNumber = element_number(symbol);
    if (atom.atomicNumber == 0) bad(path, lineno, "unknown element '" + symbol + "'");
    mol.atoms.push_back(atom);
  }
  for (int b = 0; b < nbonds; ++b) {
    next("the end of the bond block");
    int a1 = 0, a2 = 0, type = 0;
    if (!parse(field(line, 0, 3), a1) || !parse(field(line, 3, 3), a2) ||
        !parse(field(line, 6, 3), type))
      bad(path, lineno, "expected two atoms and a bond type in columns 1-9");
    // Checked while still 1-based; with 14 atoms, 1..14 is then stored as 0..13.
    if (a1 < 1 || a1 > natoms || a2 < 1 || a2 > natoms)
      bad(path, lineno, "bond atom outside 1.." + std::to_string(natoms));
    if (type < 1 || type > 4) bad(path, lineno, "unsupported bond type " + std::to_string(type));
    mol.bonds.push_back({a1 - 1, a2 - 1, type == 4 ? 5 : type});
  }
  return mol;
}

}  // namespace ov::tools
