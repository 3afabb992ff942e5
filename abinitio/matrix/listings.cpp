// Matrix and coordinate listings of the job output.
#include "abinitio/matrix/listings.h"

#include <string>

#include "abinitio/matrix/elements.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

// Element symbol in two columns, "X " for a dummy centre.
std::string symbol(int32_t z) {
  // Zero has to be caught before the table lookup, because it stands for a dummy centre and not
  // for a missing symbol.
  if (z == 0) return fmt::A("X", 2);
  const char* s = ov::matrix::element_symbol(z);
  // A null symbol becomes two question marks, which fill the same two columns, so the number and
  // coordinates after it keep their places.
  return s ? fmt::A(s, 2) : "??";
}

// The engine's bohr, used by the plain coordinate table.
constexpr double kBohrToAngstrom = 0.529177249;

// The stored reciprocal of 1.889726878 that this table has always used, a
// little off the engine's bohr.
constexpr double kTableBohrToAngstrom = 0.5291769999368131;

}  // namespace

void prntv_(const int32_t& m, const int32_t& n, const double* A) {
  auto group = [&](int32_t first, int32_t last) {
    ov::out::write_line("");
    ov::out::write_line("");
    for (int32_t i = 1; i <= n; ++i) {
      std::string line = " ";
      // The column index is widened to 64 bits before it is multiplied: at n = 50000 the last
      // column starts at 49999 * 50000 = 2499950000, past the int32_t range.
      for (int32_t j = first; j <= last; ++j)
        line += fmt::F(A[(i - 1) + static_cast<int64_t>(j - 1) * n], 12, 6);
      ov::out::write_line(line);
    }
  };
  // Whole groups come first, then the remainder. m = 13 gives full = 2, so columns 1-6, 7-12 and
  // 13-13. For m = 12 the remainder test skips a third group, which would print blank lines
  // without values.
  const int32_t full = m / 6;
  for (int32_t g = 1; g <= full; ++g) group(6 * g - 5, 6 * g);
  if (m % 6 != 0) group(6 * full + 1, m);
}

void prnthess_(const int32_t& n, const double* A) {
  for (int32_t i = 1; i <= n; ++i) {
    std::string line;
    for (int32_t j = 1; j <= n; ++j) {
      // A line is written only when the next one begins: j = 7 gives k = 0, which sends out
      // columns 1-6 and starts again. The j > 1 test keeps an empty line from appearing ahead of
      // column 1.
      const int32_t k = (j - 1) % 6;  // place in the six-value format
      if (k == 0) {
        if (j > 1) ov::out::write_line(line);
        // The first value has one character less than the others: -12.5 needs ten characters in
        // this format, so it fits F10.6 but not F9.6.
        line = " " + fmt::F(A[(i - 1) + static_cast<int64_t>(j - 1) * n], 9, 6);
      } else {
        line += fmt::F(A[(i - 1) + static_cast<int64_t>(j - 1) * n], 10, 6);
      }
    }
    // The last line of a row is still pending here, whether it is full or not.
    ov::out::write_line(line);
  }
}

void prntgrd_(const int32_t& kind, const int32_t& n, const int32_t* Z, const double* g) {
  // The surrounding blank lines belong to the title, so another kind starts directly with the
  // column heads.
  if (kind == 0 || kind == 1) {
    ov::out::write_line("");
    ov::out::write_line("    " + std::string(kind == 0 ? "               Cartesian gradient (a.u.)"
                                                       : "   Constrained Cartesian gradient (a.u.)"));
    ov::out::write_line("");
  }
  ov::out::write_line("    Atom         X             Y             Z     ");
  ov::out::write_line("    ----   ------------- ------------- -------------");
  ov::out::write_line("");
  for (int32_t i = 1; i <= n; ++i) {
    std::string line = "    " + symbol(Z[i - 1]) + fmt::I(i, 3);
    for (int c = 0; c < 3; ++c) line += fmt::X(3) + fmt::F(g[3 * static_cast<int64_t>(i - 1) + c], 11, 7);
    ov::out::write_line(line);
  }
}

void proptc_(const int32_t& /*unit*/, const int32_t& units, const int32_t& n, const int32_t* Z, const double* xyz,
             int32_t print_fix) {
  // print_fix matters for units 1 alone. Units 0 is already Angstrom and is neither scaled nor
  // retitled by it.
  const bool convert = units == 1 && print_fix == 0;
  ov::out::write_line("");
  if (units == 0 || convert)
    ov::out::write_line("    " + std::string("            Cartesian Coordinates (Angstroms)"));
  else
    ov::out::write_line("    " + std::string("               Cartesian Coordinates (a.u.)"));
  ov::out::write_line("    Atom          X             Y             Z     ");
  ov::out::write_line("    ----    ------------- ------------- -------------");
  ov::out::write_line("");
  for (int32_t i = 1; i <= n; ++i) {
    std::string line = "    " + symbol(Z[i - 1]) + " " + fmt::I(i, 3);
    for (int c = 0; c < 3; ++c) {
      // Scaling works on a copy, so the caller's coordinates stay in their own unit.
      double v = xyz[3 * static_cast<int64_t>(i - 1) + c];
      if (convert) v *= kBohrToAngstrom;
      line += fmt::X(3) + fmt::F(v, 11, 7);
    }
    ov::out::write_line(line);
  }
}

void proptl_(const int32_t& /*unit*/, const int32_t& units, const int32_t& n, const int32_t* Z, const double* xyz,
             const char* labels, const int32_t* list, const int32_t* frozen, const int32_t& mark_frozen,
             int32_t print_fix) {
  const bool angstrom_title = units == 0 || (units == 1 && print_fix == 0);
  const bool convert = units == 1 && print_fix == 0;
  ov::out::write_line("");
  if (angstrom_title)
    ov::out::write_line("    " + std::string("                 Cartesian Coordinates (Angstroms)"));
  else
    ov::out::write_line("    " + std::string("                    Cartesian Coordinates (a.u.)"));
  ov::out::write_line("    Atom Label         X             Y             Z     ");
  ov::out::write_line("    -- --------  ------------- ------------- -------------");
  ov::out::write_line("");

  // Each atom uses up one entry of at least 1, and smaller entries are stepped over. With list =
  // {1, -1, 2}, atom 1 takes 1 and atom 2 passes -1 to take 2. The list must hold at least n such
  // entries, since the search has no other end.
  int64_t next = 0;  // position in list, read on from atom to atom
  for (int32_t u = 1; u <= n; ++u) {
    // The frozen array is read only when marking is on.
    const std::string mark = (mark_frozen == 1 && frozen[u - 1] == 0) ? "f" : " ";
    while (list[next] < 1) ++next;
    // The entry is consumed even if the atom ends up printing its number; otherwise later atoms
    // would get the wrong label.
    const int32_t k = list[next++];
    std::string coords;
    for (int c = 0; c < 3; ++c) {
      double v = xyz[3 * static_cast<int64_t>(u - 1) + c];
      // This factor shows in the last digit: 1.0 bohr prints as 0.5291770 here and as 0.5291772 in
      // proptc_.
      if (convert) v *= kTableBohrToAngstrom;
      coords += fmt::X(3) + fmt::F(v, 11, 7);
    }
    const std::string own(labels + static_cast<int64_t>(u - 1) * 8, 8);
    const std::string head = "  " + mark + " " + symbol(Z[u - 1]) + " ";
    // Label u decides whether a label is printed, but label k is the one shown. The number branch
    // is also eight columns wide (3 + 5), which keeps the coordinates aligned.
    if (own.find_first_not_of(' ') != std::string::npos)
      ov::out::write_line(head + std::string(labels + static_cast<int64_t>(k - 1) * 8, 8) + coords);
    else
      ov::out::write_line(head + fmt::I(u, 3) + fmt::X(5) + coords);
  }
}
