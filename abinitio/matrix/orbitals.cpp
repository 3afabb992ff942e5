// Basis-function labels and the molecular-orbital table.
#include <algorithm>
#include <cstring>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/printing.h"
#include "abinitio/matrix/elements.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;


// Function names by shell type (rows) and pure mark (0, 1).
struct Names {
  // Only the first count entries of name are set; the rest are null and must not be read.
  int count;
  const char* name[6];
};
// The pure mark drops S from the sp row and replaces six d functions by five, so it also changes
// how many labels a shell yields.
constexpr Names kFunctions[3][2] = {
    {{1, {" S     "}}, {1, {" S     "}}},
    {{4, {" S     ", " PX    ", " PY    ", " PZ    "}}, {3, {" PX    ", " PY    ", " PZ    "}}},
    {{6, {" DXX   ", " DYY   ", " DZZ   ", " DXY   ", " DXZ   ", " DYZ   "}},
     {5, {" DZ**2 ", " DYY-ZZ", " DXY   ", " DXZ   ", " DYZ   "}}},
};

// An integer as it reads in a sentence.
std::string num(int64_t v) {
  // The number is right-justified in 20 columns, wide enough for every int64_t, and the blanks are
  // then cut off.
  const std::string f = fmt::I(v, 20);
  return f.substr(f.find_first_not_of(' '));
}

// getaol_ relies on this not returning: it indexes the name table and uses the symbol right after
// its checks.
[[noreturn]] void refuse(const std::string& what) {
  ov::out::write_line("");
  ov::out::write_line("  " + what);
  ov::out::write_line("");
  ovexit_(1);
}

}  // namespace

// The write position moves 12 characters per function, so the caller must provide room for every
// function of every shell; an sp shell without the pure mark takes 48.
void getaol_(const int32_t& nshell, const int32_t* shell_info, const int32_t* Z, char* labels) {
  char* out = labels;
  for (int32_t s = 0; s < nshell; ++s) {
    const int32_t* info = shell_info + 5 * static_cast<int64_t>(s);
    const int32_t type = info[0];
    const int32_t atom = info[3];
    const int32_t pure = info[4] != 0 ? 1 : 0;
    // The type is checked before it serves as a row index into kFunctions.
    if (type < 0 || type > 2)
      refuse("Shell " + num(s + 1) + " has type " + num(type) + ", which has no function labels");
    const int32_t z = Z[atom - 1];
    if (ov::matrix::element_symbol(z) == nullptr)
      refuse("No element symbol for atomic number " + num(z) + " (atom " + num(atom) +
             "); symbols exist for 1 to 86");
    // Two columns of symbol and three of atom number, plus the seven of the function name, give
    // exactly kAoLabelWidth.
    const std::string prefix = fmt::A(ov::matrix::element_symbol(z), 2) + fmt::I(atom, 3);
    const Names& names = kFunctions[type][pure];
    for (int f = 0; f < names.count; ++f) {
      const std::string label = prefix + names.name[f];
      std::memcpy(out, label.data(), kAoLabelWidth);
      out += kAoLabelWidth;
    }
  }
}

void eigout_(const int32_t& n, const double* E, const double* C, const char* labels,
             const char* symlabels) {
  constexpr int kPerBlock = 5;
  const ov::mat::Sq c{C, n};
  // With n = 7 the blocks are 1-5 and 6-7; with n = 0 nothing is printed.
  for (int32_t first = 1; first <= n; first += kPerBlock) {
    const int32_t last = std::min(first + kPerBlock - 1, n);
    std::string line = "  MO:" + fmt::X(13);
    // Each orbital takes 4 + 3 + 4 = 11 columns, the same step as a blank and F10.5 below, so the
    // headings move in line with the numbers.
    for (int32_t j = first; j <= last; ++j) line += fmt::X(4) + fmt::I(j, 3) + fmt::X(4);
    ov::out::write_line("");
    ov::out::write_line(line);

    line = "  Eigenvalues:" + fmt::X(3);
    for (int32_t j = first; j <= last; ++j) line += " " + fmt::F(E[j - 1], 10, 5);
    ov::out::write_line("");
    ov::out::write_line(line);

    ov::out::write_line(" ");
    line = fmt::X(19);
    for (int32_t j = first; j <= last; ++j)
      line += fmt::X(4) + fmt::A({symlabels + kSymLabelWidth * static_cast<int64_t>(j - 1), kSymLabelWidth},
                                 kSymLabelWidth) + fmt::X(4);
    ov::out::write_line(line);

    // All n rows are repeated in every block, for that block's orbitals only.
    for (int32_t i = 1; i <= n; ++i) {
      line = " " + fmt::I(i, 3) + " " +
             std::string(labels + kAoLabelWidth * static_cast<int64_t>(i - 1), kAoLabelWidth);
      for (int32_t j = first; j <= last; ++j) line += " " + fmt::F(c(i, j), 10, 5);
      ov::out::write_line(line);
    }
  }
}
