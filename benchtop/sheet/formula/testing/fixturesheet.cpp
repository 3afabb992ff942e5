/*
 * Serves a spreadsheet document from plain text, so that formula rules can be evaluated against
 * scripted answers. ReadFixtureSheet cuts a line into words and hands them to a short-lived
 * Reader, which appends to the Document or fills in its newest molecule; a molecule line must
 * therefore come before the lines that describe it. Molecule and Document then answer lookups from
 * that stored data and compute no chemistry. PrintSheet goes the other way: it picks a rule for a
 * cell, runs it through one evaluator and joins the results with tabs.
 */
#include "benchtop/sheet/formula/testing/fixturesheet.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>

#include "benchtop/sheet/formula/evaluator.h"
#include "benchtop/sheet/formula/formulavalue.h"
#include "graphics/common/text.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/services.h"

namespace ov::benchtop::fixture {

namespace {

// Changes ASCII a to z and leaves other bytes as they are, so keys do not depend on the locale.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Builds the key of both property maps. Reader stores under it and the getters search with it, so
// the two sides agree whatever the case of the name: ("charge", 1, 0) gives "CHARGE 1 0".
std::string property_key(const std::string& name, int i, int j) {
  return upper(name) + " " + std::to_string(i) + " " + std::to_string(j);
}

// The words of one line, and the rest of the line after a given word.
struct Line {
  std::string text;
  std::vector<std::string> words;
  std::vector<size_t> ends;  // where each word ends in text
};

// At most `most` words: what follows them is a rule or a text as it stands,
// quotes and all.
bool split(const std::string& text, size_t most, Line& line, std::string& reason) {
  line.text = text;
  line.words.clear();
  line.ends.clear();
  size_t p = 0;
  while (line.words.size() < most) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Running out of text is not an error here. The caller gets fewer words than it allowed and
    // must check the count before indexing.
    if (p == text.size()) return true;
    std::string word;
    if (text[p] == '"') {
      ++p;
      for (;;) {
        if (p == text.size()) {
          reason = "a quoted word without its closing quote";
          return false;
        }
        // A backslash is special only directly before a quote; elsewhere in a quoted word it is
        // kept as a character. So "a\"b" reads as a"b, while "a\b" stays a\b.
        if (text[p] == '\\' && p + 1 < text.size() && text[p + 1] == '"') {
          word += '"';
          p += 2;
        } else if (text[p] == '"') {
          // Steps over the closing quote so that the recorded end lies behind it; rest_after would
          // otherwise hand back the quote as part of the rule.
          ++p;
          break;
        } else {
          word += text[p++];
        }
      }
    } else {
      while (p < text.size() && text[p] != ' ' && text[p] != '\t') word += text[p++];
    }
    line.words.push_back(word);
    line.ends.push_back(p);
  }
  return true;
}

// The words before the rest of the line: a rule after "column NAME",
// "summary NAME", "entry COLUMN" and "scell COLUMN ROW", a text after "text
// NAME I J".
size_t words_before_rest(const std::string& keyword) {
  if (keyword == "column" || keyword == "summary" || keyword == "entry") return 2;
  if (keyword == "scell") return 3;
  if (keyword == "text") return 4;
  // No limit: the whole line is cut into words, and Reader checks how many there are.
  return std::string::npos;
}

// The rest of the line after word `n` (0 the keyword) and one blank.
std::string rest_after(const Line& line, size_t n) {
  size_t p = line.ends[n];
  // Drops a single blank, so further leading blanks belong to the rule. With nothing after the
  // word, p equals the text size and substr gives an empty string.
  if (p < line.text.size() && line.text[p] == ' ') ++p;
  return line.text.substr(p);
}

bool number(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end;
  // strtod follows the current locale. Under one with a decimal comma it would stop at the point
  // of "1.5", and the end check below would refuse the word.
  ov::graphics::c_locale_scope c;
  out = std::strtod(word.c_str(), &end);
  return *end == '\0';
}

bool integer(const std::string& word, int& out) {
  if (word.empty()) return false;
  char* end;
  errno = 0;
  const long n = std::strtol(word.c_str(), &end, 10);
  // Two overflow checks are needed because long differs by platform: where it has 32 bits strtol
  // reports through errno, where it has 64 the comparison with the int range catches it. The
  // minimum is written as -2147483647L - 1 because 2147483648 does not fit a 32-bit long.
  if (*end != '\0' || errno != 0 || n < -2147483647L - 1 || n > 2147483647L) return false;
  out = static_cast<int>(n);
  return true;
}

}  // namespace

// ---- molecule ------------------------------------------------------------

bool Molecule::GetEnergy(double& out, int k) {
  calls.push_back("energy " + std::to_string(k));
  // The call is already logged, so refused requests show up in calls too. The range test must stay
  // ahead of the array access.
  if (k < 0 || k > 2 || !hasEnergy[k]) return false;
  out = energy[k];
  return true;
}

bool Molecule::GetDipole(double out[3]) {
  if (!hasDipole) return false;
  for (int k = 0; k < 3; ++k) out[k] = dipole[k];
  return true;
}

bool Molecule::GetCPKVolumeArea(double& volume, double& area) {
  if (!hasCpk) return false;
  volume = cpkVolume;
  area = cpkArea;
  return true;
}

// Shared by the area and volume getters. The flag is logged for tests to check but does not change
// the answer; `area` selects the first or second number of the pair. An element without a polar
// line gives false and leaves value alone.
bool Molecule::polar_value(const char* what, int z, int flag, bool area, double& value) {
  calls.push_back(std::string(what) + " " + std::to_string(z) + " " + std::to_string(flag));
  const auto it = polar.find(z);
  if (it == polar.end()) return false;
  value = area ? it->second.first : it->second.second;
  return true;
}

bool Molecule::GetPolarCPKArea(int z, double& value, int flag) { return polar_value("parea", z, flag, true, value); }

bool Molecule::GetPolarCPKVolume(int z, double& value, int flag) {
  return polar_value("pvolume", z, flag, false, value);
}

// Logs the normalized key, so a test sees the name in capitals whatever case the rule used.
bool Molecule::GetPropertyValue(const std::string& property, int i, int j, double& value) {
  calls.push_back("value " + property_key(property, i, j));
  const auto it = numbers.find(property_key(property, i, j));
  if (it == numbers.end()) return false;
  value = it->second;
  return true;
}

bool Molecule::GetPropertyString(const std::string& property, int i, int j, std::string& text) {
  const auto it = texts.find(property_key(property, i, j));
  if (it == texts.end()) return false;
  text = it->second;
  return true;
}

// Searches across all kinds in file order, so when an atom and a bond share a label the earlier
// line wins.
bool Molecule::EntityByName(const std::string& label, FormulaEntity& entity) {
  for (const Entity& e : entities) {
    if (SameName(e.label, label)) {
      entity = e.entity;
      return true;
    }
  }
  return false;
}

// Looks up by kind and index together, since an atom and a bond may both have index 1. The pointer
// goes into the entities vector and is good only until that vector changes.
const Entity* Molecule::find(uint64_t kind, int index) const {
  for (const Entity& e : entities) {
    if (e.entity.kind == kind && e.entity.index == index) return &e;
  }
  return nullptr;
}

// An unknown atom answers infinity, the same value that "inf" gives in an atom line for a missing
// charge. Slots 0 to 3 follow the order of the numbers in that line.
double Molecule::atom_value(int atom, int slot) const {
  const Entity* e = find(ov::davizo::kKindAtom, atom);
  return e ? e->values[slot] : std::numeric_limits<double>::infinity();
}

// Turns an entity back into the label used in geometry keys. A null pointer becomes "-", which is
// what a fixture line writes for a missing label; an entity the molecule does not hold becomes
// "?".
std::string Molecule::label_of(const FormulaEntity* entity) const {
  if (!entity) return "-";
  const Entity* e = find(entity->kind, entity->index);
  return e ? upper(e->label) : "?";
}

// Gives back the RESULT of the matching line and puts its VALUE in out. Without such a line the
// result is -1 and out keeps its old content. Label order counts: a line "distance C1 O2" does not
// answer a request for O2 and C1.
int Molecule::scripted(const std::string& key, double& out) const {
  const auto it = geometry.find(key);
  if (it == geometry.end()) return -1;
  out = it->second.second;
  return it->second.first;
}

int Molecule::Distance(const FormulaEntity& a, const FormulaEntity& b, double& out) {
  return scripted("distance " + label_of(&a) + " " + label_of(&b), out);
}

int Molecule::Angle(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, double& out) {
  return scripted("angle " + label_of(a) + " " + label_of(b) + " " + label_of(c), out);
}

int Molecule::Dihedral(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, const FormulaEntity* d,
                       double& out) {
  return scripted("dihedral " + label_of(a) + " " + label_of(b) + " " + label_of(c) + " " + label_of(d), out);
}

int Molecule::Constraint(const FormulaEntity& a, double& out) {
  const Entity* e = find(a.kind, a.index);
  // Entities of other kinds are refused even when found, because their first value means something
  // else, such as a bond length.
  if (!e || a.kind != ov::davizo::kKindConstraint) return -1;
  out = e->values[0];
  return 1;
}

// Unlike the atom values, a missing plane gives 0 and not infinity; GetLinkLength does the same
// for bonds.
double Molecule::GetPlaneArea(int plane) {
  const Entity* e = find(ov::davizo::kKindPlane, plane);
  return e ? e->values[0] : 0.0;
}

double Molecule::GetLinkLength(int bond) {
  const Entity* e = find(ov::davizo::kKindBond, bond);
  return e ? e->values[0] : 0.0;
}

bool Molecule::GetConstraintLength(int constraint, double& length) {
  const Entity* e = find(ov::davizo::kKindConstraint, constraint);
  // The flag separates a length left out of the line from one written as 0.
  if (!e || !e->hasLength) return false;
  length = e->values[1];
  return true;
}

int Molecule::CalcAreaVolume(int i, double& area, double& volume) {
  // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and is
  // caught the same way.
  const Surface& s = surfaces.at(static_cast<size_t>(i));
  area = s.area;
  volume = s.volume;
  return s.truncated;
}

// ---- document ------------------------------------------------------------

bool Document::GetMoleculeRule(int row, const std::string& name, std::string& rule) const {
  // Rows count from 1, so row 1 is molecules[0]. On false the rule is left untouched, which
  // PrintSheet relies on for its fallback. An entry with an empty rule still counts as found.
  if (row < 1 || row > GetMoleculeCount()) return false;
  for (const auto& [column, r] : molecules[static_cast<size_t>(row - 1)]->entries) {
    if (SameName(column, name)) {
      rule = r;
      return true;
    }
  }
  return false;
}

bool Document::GetColumnRule(const std::string& name, std::string& rule) const {
  for (const auto& [column, r] : columns) {
    if (SameName(column, name)) {
      rule = r;
      return true;
    }
  }
  return false;
}

// The document keeps ownership of the fit. With duplicate names the first one is found, so later
// variable lines extend that one.
CRegression* Document::FindRegression(const std::string& name) {
  for (const auto& fit : fits) {
    if (fit->GetKind() == ov::davizo::kKindRegression && SameName(fit->GetName(), name)) return fit.get();
  }
  return nullptr;
}

// ---- reading -------------------------------------------------------------

namespace {

// Interprets one split line. It holds references only, so the document, line and reason must
// outlive it.
struct Reader {
  Document& doc;
  const Line& line;
  std::string& reason;

  // Returns false so that a check can report and leave in one expression, as in `number(...) ||
  // fail(...)`.
  bool fail(const std::string& why) {
    reason = why;
    return false;
  }
  const std::string& keyword() const { return line.words[0]; }
  size_t count() const { return line.words.size() - 1; }
  // Counts words after the keyword. Callers run this before num or whole, which index the words
  // without a check of their own.
  bool words(size_t least, size_t most, const char* form) {
    if (count() >= least && count() <= most) return true;
    return fail("expected \"" + std::string(form) + "\"");
  }
  bool num(size_t n, double& out) {
    return number(line.words[n], out) || fail("not a number: \"" + line.words[n] + "\"");
  }
  bool whole(size_t n, int& out) {
    return integer(line.words[n], out) || fail("not an integer: \"" + line.words[n] + "\"");
  }
  Molecule* molecule() {
    if (doc.molecules.empty()) {
      fail("\"" + keyword() + "\" before any molecule");
      return nullptr;
    }
    return doc.molecules.back().get();
  }
  CRegression* fit(const std::string& name) {
    CRegression* f = doc.FindRegression(name);
    if (!f) fail("no fit named \"" + name + "\"");
    return f;
  }

  bool entity(uint64_t kind, const char* form, size_t values, bool optionalLast) {
    // The line needs a label, an index and the values. An atom with 4 values needs exactly 6 words
    // after the keyword; a constraint with 2 values, the last optional, takes 3 or 4.
    if (!words(2 + values - (optionalLast ? 1 : 0), 2 + values, form)) return false;
    Molecule* m = molecule();
    if (!m) return false;
    Entity e;
    e.label = line.words[1];
    e.entity.kind = kind;
    if (!whole(2, e.entity.index)) return false;
    // The second condition ends the loop early when the optional last value is absent, leaving it
    // at 0.
    for (size_t k = 0; k < values && 3 + k < line.words.size(); ++k) {
      if (!num(3 + k, e.values[k])) return false;
    }
    e.hasLength = count() == 2 + values;
    m->entities.push_back(e);
    return true;
  }

  bool geometry(const char* what, size_t labels, const char* form) {
    if (!words(labels + 2, labels + 2, form)) return false;
    Molecule* m = molecule();
    if (!m) return false;
    std::string key = what;
    // Labels are put in capitals in the same layout that label_of and the geometry getters
    // produce; a change on one side must be made on the other. "distance c1 o2 1 1.4" is stored
    // under "distance C1 O2".
    for (size_t k = 1; k <= labels; ++k) key += " " + upper(line.words[k]);
    int result;
    double value;
    if (!whole(labels + 1, result) || !num(labels + 2, value)) return false;
    // A repeated line replaces the earlier one, whereas repeated entities are kept and the first
    // is found.
    m->geometry[key] = {result, value};
    return true;
  }

  bool read() {
    const std::string& k = keyword();
    if (k == "column" || k == "summary") {
      if (count() < 1) return fail("expected \"" + k + " NAME RULE\"");
      (k == "column" ? doc.columns : doc.summaries).emplace_back(line.words[1], rest_after(line, 1));
      return true;
    }
    if (k == "scell") {
      if (count() < 2) return fail("expected \"scell COLUMN ROW RULE\"");
      doc.summaryCells.push_back({line.words[1], line.words[2], rest_after(line, 2)});
      return true;
    }
    if (k == "fit") {
      if (!words(2, 3, "fit NAME DEPENDENT [WEIGHT]")) return false;
      auto f = std::make_unique<CRegression>(line.words[1]);
      f->SetDependent(line.words[2]);
      if (count() == 3) f->SetWeightColumn(line.words[3]);
      doc.fits.push_back(std::move(f));
      return true;
    }
    if (k == "variable") {
      if (!words(2, 2, "variable FIT COLUMN")) return false;
      CRegression* f = fit(line.words[1]);
      if (f) f->AddVariable(line.words[2]);
      return f != nullptr;
    }
    if (k == "molecule") {
      if (count() != 1 || line.words[1].empty()) return fail("a molecule needs a name: \"molecule NAME\"");
      doc.molecules.push_back(std::make_unique<Molecule>());
      doc.molecules.back()->name = line.words[1];
      return true;
    }
    if (k == "entry") {
      if (count() < 1) return fail("expected \"entry COLUMN RULE\"");
      Molecule* m = molecule();
      if (m) m->entries.emplace_back(line.words[1], rest_after(line, 1));
      return m != nullptr;
    }
    if (k == "energy") {
      int slot;
      double value;
      if (!words(2, 2, "energy K VALUE") || !whole(1, slot) || !num(2, value)) return false;
      if (slot < 0 || slot > 2) return fail("an energy is numbered 0, 1 or 2");
      Molecule* m = molecule();
      if (!m) return false;
      m->hasEnergy[slot] = true;
      m->energy[slot] = value;
      return true;
    }
    if (k == "dipole") {
      if (!words(3, 3, "dipole X Y Z")) return false;
      Molecule* m = molecule();
      if (!m) return false;
      m->hasDipole = true;
      return num(1, m->dipole[0]) && num(2, m->dipole[1]) && num(3, m->dipole[2]);
    }
    if (k == "cpk") {
      if (!words(2, 2, "cpk VOLUME AREA")) return false;
      Molecule* m = molecule();
      if (!m) return false;
      m->hasCpk = true;
      return num(1, m->cpkVolume) && num(2, m->cpkArea);
    }
    if (k == "polar") {
      int z;
      double area, volume;
      if (!words(3, 3, "polar Z AREA VOLUME") || !whole(1, z) || !num(2, area) || !num(3, volume)) return false;
      Molecule* m = molecule();
      if (m) m->polar[z] = {area, volume};
      return m != nullptr;
    }
    if (k == "weight") {
      if (!words(1, 1, "weight VALUE")) return false;
      Molecule* m = molecule();
      return m && num(1, m->weight);
    }
    if (k == "property" || k == "text") {
      // A text line is split after four words, so its count is 3 and the text is taken from the
      // rest of the line. A property line is split fully and must have exactly 4.
      if (count() < 4 && !(k == "text" && count() == 3)) return fail("expected \"" + k + " NAME I J VALUE\"");
      int i, j;
      if (!whole(2, i) || !whole(3, j)) return false;
      Molecule* m = molecule();
      if (!m) return false;
      m->propertiesDefined = true;
      const std::string key = property_key(line.words[1], i, j);
      if (k == "text") {
        m->texts[key] = rest_after(line, 3);
        return true;
      }
      if (count() != 4) return fail("expected \"property NAME I J VALUE\"");
      return num(4, m->numbers[key]);
    }
    if (k == "atom")
      return entity(ov::davizo::kKindAtom, "atom LABEL INDEX ELECTROSTATIC MULLIKEN NATURAL ISOTOPE", 4, false);
    if (k == "bond") return entity(ov::davizo::kKindBond, "bond LABEL INDEX LENGTH", 1, false);
    if (k == "plane") return entity(ov::davizo::kKindPlane, "plane LABEL INDEX AREA", 1, false);
    if (k == "constraint") return entity(ov::davizo::kKindConstraint, "constraint LABEL INDEX VALUE [LENGTH]", 2, true);
    if (k == "distance") return geometry("distance", 2, "distance A B RESULT VALUE");
    if (k == "angle") return geometry("angle", 3, "angle A B C RESULT VALUE");
    if (k == "dihedral") return geometry("dihedral", 4, "dihedral A B C D RESULT VALUE");
    if (k == "surface") {
      if (!words(6, 6, "surface LABEL STATUS DISPLAY AREA VOLUME TRUNCATED")) return false;
      Molecule* m = molecule();
      if (!m) return false;
      Surface s;
      s.label = line.words[1];
      if (!whole(2, s.status) || !whole(3, s.display) || !num(4, s.area) || !num(5, s.volume) ||
          !whole(6, s.truncated)) {
        return false;
      }
      m->surfaces.push_back(s);
      return true;
    }
    return fail("unknown line \"" + k + "\"");
  }
};

}  // namespace

bool ReadFixtureSheet(const std::string& text, Document& document, int& lineNumber, std::string& reason) {
  std::istringstream in(text);
  std::string raw;
  lineNumber = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    // The first split reads just the keyword, because the number of words to cut depends on it. It
    // also lets a comment line hold an unclosed quote after its first word.
    if (!split(raw, 1, line, reason)) return false;
    if (line.words.empty() || line.words[0][0] == '#') continue;
    if (!split(raw, words_before_rest(line.words[0]), line, reason)) return false;
    Reader reader{document, line, reason};
    // Stops at the first bad line with lineNumber still pointing to it. What was read before stays
    // in the document, which is not cleared at the start either.
    if (!reader.read()) return false;
  }
  lineNumber = 0;
  return true;
}

std::string PrintSheet(Document& document) {
  for (auto& fit : document.fits) fit->SetStale(true);
  CFormulaEvaluator evaluator;
  const int nM = document.GetMoleculeCount();
  char text[kFormulaOutputSize];
  std::string out = "Molecule Name";
  for (const auto& [name, rule] : document.columns) out += "\t" + name;
  out += "\n";

  // One row: its name, then one cell per column from rule_of(column).
  auto row = [&](const std::string& name, int evaluateRow, const std::function<std::string(size_t)>& rule_of) {
    out += name;
    for (size_t c = 0; c < document.columns.size(); ++c) {
      // Without molecules there is no row to evaluate in, so the cell is a blank and rule_of is
      // not called.
      if (evaluateRow < 1) {
        out += "\t ";
        continue;
      }
      const std::string& column = document.columns[c].first;
      // The evaluator counts columns from 1, hence c + 1. The buffer is reused, so its text must
      // be appended before the next cell.
      evaluator.Evaluate(&document, evaluateRow, static_cast<int>(c + 1), column.c_str(), rule_of(c).c_str(), text);
      out += "\t";
      out += text;
    }
    out += "\n";
  };

  for (int m = 1; m <= nM; ++m) {
    row(document.molecules[static_cast<size_t>(m - 1)]->name, m, [&](size_t c) {
      // Starts from the column's rule; GetMoleculeRule overwrites it only when the molecule has
      // its own entry.
      std::string rule = document.columns[c].second;
      document.GetMoleculeRule(m, document.columns[c].first, rule);
      return rule;
    });
  }
  // Summary and fit rows belong to no molecule, so they are evaluated as if in row 1.
  const int summaryRow = nM >= 1 ? 1 : 0;
  for (const auto& summary : document.summaries) {
    const std::string& label = summary.first;
    const std::string& rowRule = summary.second;
    row(label, summaryRow, [&](size_t c) {
      // A cell rule for this column and row goes before the row's rule, and the first match wins.
      for (const auto& cell : document.summaryCells) {
        if (SameName(cell.column, document.columns[c].first) && SameName(cell.row, label)) return cell.rule;
      }
      return rowRule;
    });
  }
  for (const auto& fit : document.fits) {
    // The same rule serves all columns of the fit's row; the column passed to Evaluate is what
    // differs. The name is quoted because it may contain blanks.
    const std::string rule = "=@fitCoef(" + ov::davizo::QuoteString(fit->GetName()) + ")";
    row(fit->GetName(), summaryRow, [&](size_t) { return rule; });
  }
  return out;
}

}  // namespace ov::benchtop::fixture
