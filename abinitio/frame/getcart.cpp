// The Cartesian block: one line per centre, an atomic number or element
// symbol and x, y, z, ended by the line whose first word is ENDCART.
#include <cmath>
#include <string>

#include "abinitio/frame/input.h"
#include "utils/format.h"

namespace {
// Element symbols of atomic numbers 1 to 54, two characters each.
constexpr char kSymbols[] =
    "H HELIBEB C N O F NENAMGALSIP S CLARK CASCTIV CRMNFECONICUZNGAGEASSEBRKRRBSRY ZRNBMOTCRURHPDAGCDINSNSBTEI XE";
constexpr int kNumSymbols = 54;

std::string first_word(const char* line) {
  int32_t pos = 1, len = 0, eol = 0;
  std::string w;
  getstr_(line, pos, len, w, eol);
  return w;
}

// The two characters of a symbol word that name the element.
std::string symbol_of(const std::string& word) {
  std::string sym(1, word[0]);
  sym += word.size() > 1 && word[1] >= 'A' && word[1] <= 'Z' ? word[1] : ' ';
  return sym;
}

// Atomic number of a symbol word; 0 for the dummy symbols X and -.
int32_t symbol_number(const std::string& word) {
  if (const auto z = cartesian_symbol_number(word)) return *z;
  const std::string sym = symbol_of(word);
  input_fail("Unable to identify atom type " + sym + " in atomic symbol " + ov::fmt::A(word, 5), false);
}
}  // namespace

std::optional<int32_t> cartesian_symbol_number(const std::string& word) {
  if (word.empty()) return std::nullopt;
  const std::string sym = symbol_of(word);
  if (sym == "X " || sym == "- ") return 0;
  for (int k = 0; k < kNumSymbols; ++k)
    if (sym.compare(0, 2, kSymbols + 2 * k, 2) == 0) return k + 1;
  return std::nullopt;
}

void getcart_(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t& q, int32_t maxat,
              int32_t& natoms, int32_t* z, double* xyz, int32_t* map, int32_t mode) {
  natoms = 0;
  int32_t end = -1;  // 0-based index of the ENDCART line
  for (int32_t i = q - 1; i < nlines && end < 0; ++i)
    if (first_word(lines[i]) == "ENDCART") end = i;
  if (end < 0) return;

  const int32_t first = q - 1;
  if (end - first > maxat)
    input_fail("The Cartesian block has " + std::to_string(end - first) + " lines; this job has room for " +
               std::to_string(maxat) + " centres");

  for (int32_t i = first; i < end; ++i) {
    const int32_t m = i - first + 1;  // line number within the block
    const char* line = lines[i];
    int32_t pos = 1, len = 0, eol = 0;
    std::string word;
    getstr_(line, pos, len, word, eol);
    if (len == 0) input_fail("Unable to find atomic number on line " + ov::fmt::I(m, 3));

    int32_t an = 0;
    if (word[0] >= '.' && word[0] <= '9') {
      an = icnvt_(word);
      // Per-element tables of the engine end at 110; a larger number would
      // index past them.
      if (an > kMaxAtomicNumber)
        input_fail("Atomic number " + std::to_string(an) + " on line " + ov::fmt::I(m, 3) +
                   " of the Cartesian block is above " + std::to_string(kMaxAtomicNumber));
    } else {
      an = symbol_number(word);
    }
    if (an <= 0) {
      map[m - 1] = -1;  // a dummy centre
      continue;
    }
    ++natoms;
    z[natoms - 1] = an;
    map[m - 1] = natoms;
    if (mode != -1) continue;
    for (int k = 1; k <= 3; ++k) {
      // After a word that reached column 80 the line has no more words.
      len = 0;
      if (eol == 0) getstr_(line, pos, len, word, eol);
      if (len == 0)
        input_fail("Unable to find coordinate number " + ov::fmt::I(k, 3) + " on line " + ov::fmt::I(m, 3));
      const double v = fcnvt_(len, word);
      // Far from the origin a coordinate keeps too few decimals for the bond
      // lengths the job is made of (and an infinite one none at all).
      if (!(std::fabs(v) <= kMaxInputCoordinate))
        input_fail("Coordinate number " + ov::fmt::I(k, 3) + " of atom " + ov::fmt::I(natoms, 3) + " (line " +
                   ov::fmt::I(m, 3) + " of the Cartesian block) is beyond 1000000 in magnitude");
      xyz[3 * (natoms - 1) + (k - 1)] = v;
    }
  }
  q = end + 2;
}
