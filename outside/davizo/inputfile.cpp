/*
 * Turns job input text into a molecule's contents and back. Reading goes strictly line by line:
 * keyword block, title, charge and multiplicity, then atoms up to ENDCART, and the first problem
 * ends it with a message. Lines are folded to upper case only to be interpreted; keywords and
 * title are kept as typed. Both directions take the unit from the same keyword scan, so
 * coordinates are Angstrom in memory and in the block's own unit in the text.
 */
#include "outside/davizo/inputfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "abinitio/frame/geometry.h"
#include "abinitio/frame/input.h"
#include "abinitio/matrix/elements.h"

namespace ov::davizo {

namespace {

constexpr int kSymbolTableSize = 54;  // the engine's Cartesian symbols, H .. Xe
constexpr size_t kTitleWidth = 80;    // the engine reads 80 columns of a line

// The engine's case folding: a-z to A-Z, a tab to a blank.
std::string folded(const std::string& line) {
  std::string s = line;
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c == '\t') c = ' ';
  }
  return s;
}

// Words separated by blanks (and commas when `commas`), of a folded line.
std::vector<std::string> words(const std::string& line, bool commas) {
  std::vector<std::string> out;
  std::string w;
  for (char c : line) {
    if (c == ' ' || (commas && c == ',')) {
      // Runs of separators give no empty words: with commas on, "0,,1" is two words.
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// The line number within the block as the engine prints it (I3).
std::string line_number(int m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", m);
  return buf;
}

// True when the keyword block (folded lines) sets UNITS=AU, in any of the
// forms the engine's keyword reader accepts; the last UNITS holds.
bool units_au(const std::vector<std::string>& block) {
  bool au = false;
  for (const std::string& line : block) {
    const std::vector<std::string> w = words(line, false);
    // Four spellings give the same key and value: "UNITS=AU", "UNITS= AU", "UNITS =AU" and "UNITS
    // = AU". Moving i past the words used keeps a value from being taken for the next key.
    for (size_t i = 0; i < w.size(); ++i) {
      std::string key = w[i], value;
      const size_t eq = key.find('=');
      if (eq == std::string::npos) {
        if (i + 1 < w.size() && w[i + 1] == "=") {
          value = i + 2 < w.size() ? w[i + 2] : "";
          i += 2;
        } else if (i + 1 < w.size() && w[i + 1][0] == '=') {
          value = w[++i].substr(1);
        }
      } else if (eq + 1 == key.size()) {
        key.pop_back();
        value = i + 1 < w.size() ? w[++i] : "";
      } else {
        value = key.substr(eq + 1);
        key.erase(eq);
      }
      // Any other value leaves an earlier setting in force.
      if (key == "UNITS" && (value == "AU" || value == "ANG")) au = value == "AU";
    }
  }
  return au;
}

std::string keyword_text(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

std::string format_fixed(double v) {
  char buf[64];
  // to_chars ignores the locale. A decimal comma would be read back as a separator and split the
  // number in two.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8);
  return std::string(buf, r.ptr);
}

// Cuts a text to n bytes without splitting a UTF-8 character.
std::string cut_utf8(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  // s[end] is the first byte dropped; while it is a continuation byte the cut moves back. With n =
  // 80 and a two-byte character at bytes 79 and 80, the text ends after 79 bytes.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string read_input_file(CStream& stream, CMolecule::Contents& out) {
  // Cleared first and filled only at the very end, so after an error the caller holds empty
  // contents, never half a molecule.
  out = CMolecule::Contents{};
  std::string line;
  bool first = true;
  auto next = [&]() {
    if (!stream.ReadLine(line)) return false;
    // A UTF-8 byte order mark would otherwise stick to the first keyword.
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    return true;
  };

  // The keyword block runs to its first line whose first word is not "C".
  std::vector<std::string> block, folded_block;
  for (;;) {
    if (!next()) return "Unable to locate end of keyword input";
    block.push_back(line);
    folded_block.push_back(folded(line));
    const std::vector<std::string> w = words(folded_block.back(), false);
    // The line that stops the loop still belongs to the block, even when blank. Only the whole
    // word "C" continues it; a line starting with "CHARGE" ends it.
    if (w.empty() || w[0] != "C") break;
  }
  CMolecule::Contents c;
  c.keywords = keyword_text(block);
  const bool au = units_au(folded_block);

  const std::string no_charge = "Charge and spin multiplicity are not on the line following the title";
  if (!next()) return no_charge;
  c.title = line;
  if (!next()) return no_charge;
  {
    const std::vector<std::string> w = words(folded(line), true);
    if (w.size() < 2) return no_charge;
    for (int k = 0; k < 2; ++k) {
      const auto v = icnvt_value(w[static_cast<size_t>(k)]);
      if (!v) return "Error while attempting to convert \"" + w[static_cast<size_t>(k)] + "\" to an integer";
      (k == 0 ? c.charge : c.multiplicity) = *v;
    }
  }

  const double scale = au ? kBohrToAngstrom : 1.0;
  // m counts dummy centres too, so the number in a message is the line's place in the block.
  for (int m = 1;; ++m) {
    if (!next()) return "Unable to find Z-matrix or Cartesian input";
    const std::vector<std::string> w = words(folded(line), true);
    if (!w.empty() && w[0] == "ENDCART") break;
    if (w.empty()) return "Unable to find atomic number on line " + line_number(m);
    int32_t z = 0;
    // In ASCII this range is the point, the slash and the digits. A word with a leading sign falls
    // outside it and is tried as a symbol.
    if (w[0][0] >= '.' && w[0][0] <= '9') {
      const auto v = icnvt_value(w[0]);
      if (!v) return "Error while attempting to convert \"" + w[0] + "\" to an integer";
      z = *v;
      if (z > kMaxAtomicNumber)
        return "Atomic number " + std::to_string(z) + " on line " + line_number(m) +
               " of the Cartesian block is above " + std::to_string(kMaxAtomicNumber);
    } else {
      const auto v = cartesian_symbol_number(w[0]);
      if (!v) {
        // The message names two characters when the second is a letter, else one: "QQ1" gives
        // "QQ", "Q1" gives "Q".
        const std::string sym = w[0].substr(0, w[0].size() > 1 && w[0][1] >= 'A' && w[0][1] <= 'Z' ? 2 : 1);
        return "Unable to identify atom type " + sym + " in atomic symbol " + w[0].substr(0, 5);
      }
      z = *v;
    }
    // The rest of the line is not looked at, so a dummy may lack coordinates. A block of dummies
    // alone ends in the error for no atoms.
    if (z <= 0) continue;  // a dummy centre
    CAtom atom;
    atom.z = z;
    for (int k = 0; k < 3; ++k) {
      if (w.size() < static_cast<size_t>(k) + 2)
        return "Unable to find coordinate number " + line_number(k + 1) + " on line " + line_number(m);
      const std::string& word = w[static_cast<size_t>(k) + 1];
      const auto v = fcnvt_value(static_cast<int32_t>(word.size()), word);
      if (!v) return "Error while attempting to convert \"" + word + "\" to a floating point number ";
      // Written as a negated comparison so that a NaN fails as well. The limit applies to the
      // number as typed, before scaling to Angstrom.
      if (!(std::fabs(*v) <= kMaxInputCoordinate))
        return "Coordinate number " + line_number(k + 1) + " on line " + line_number(m) +
               " of the Cartesian block is beyond 1000000 in magnitude";
      atom.xyz[k] = *v * scale;
    }
    c.atoms.push_back(atom);
  }
  if (c.atoms.empty()) return "Unable to find Z-matrix or Cartesian input";
  out = std::move(c);
  return {};
}

std::string input_file_text(const CMolecule::Contents& in) {
  std::string text;
  std::vector<std::string> block;
  // The <= makes empty keywords yield one empty line, so block.back() below is always valid. For
  // "A\nB" start goes 0, 2, 4 and stops, giving two lines.
  for (size_t start = 0; start <= in.keywords.size();) {
    const size_t end = std::min(in.keywords.find('\n', start), in.keywords.size());
    block.push_back(in.keywords.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& line : block) text += line + "\n";
  // A block whose last line goes on with "C" would swallow the title: a
  // blank line ends it.
  const std::vector<std::string> last = words(folded(block.back()), false);
  if (!last.empty() && last[0] == "C") text += "\n";
  std::vector<std::string> folded_block;
  for (const std::string& line : block) folded_block.push_back(folded(line));
  const double scale = units_au(folded_block) ? kAngstromToBohr : 1.0;

  std::string title = in.title;
  // A line break here would push the charge line down, and the reader would take the rest of the
  // title for it.
  for (char& ch : title)
    if (ch == '\n' || ch == '\r') ch = ' ';
  text += cut_utf8(title, kTitleWidth) + "\n";
  text += std::to_string(in.charge) + " " + std::to_string(in.multiplicity) + "\n";
  for (const CAtom& a : in.atoms) {
    // The engine knows 54 symbols; heavier atoms go by their number.
    const char* symbol = a.z <= kSymbolTableSize ? ov::matrix::element_symbol(a.z) : nullptr;
    // Xenon (54) is written by symbol, caesium as "55", which the reader takes through its number
    // branch.
    std::string row = symbol != nullptr ? symbol : std::to_string(a.z);
    for (double x : a.xyz) row += " " + format_fixed(x * scale);
    text += row + "\n";
  }
  text += "ENDCART\n";
  return text;
}

}  // namespace ov::davizo
