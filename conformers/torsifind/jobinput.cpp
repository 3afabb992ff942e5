// The job input reader and writer of the conformer search.
#include "conformers/torsifind/jobinput.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conformers/torsifind/archive.h"
#include "conformers/torsifind/elements.h"
#include "conformers/torsifind/services.h"

namespace ov::torsifind {

namespace {

// The copy comes from malloc, so it can be released with free like the record's other strings. The
// result is null when memory runs out, and callers check for that.
char* ownedCopy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Appends an owned copy of text to an owned list of the record.
bool appendText(char**& list, int& count, const std::string& text) {
  // The copy is made before the list grows. If realloc fails, the old list is still valid and
  // unchanged, so only the copy has to be freed.
  char* copy = ownedCopy(text);
  if (copy == nullptr) return false;
  void* grown = std::realloc(list, (static_cast<size_t>(count) + 1) * sizeof(char*));
  if (grown == nullptr) {
    std::free(copy);
    return false;
  }
  list = static_cast<char**>(grown);
  list[count++] = copy;
  return true;
}

// realloc moves the items as plain bytes, so T must be a type that allows this, such as the
// pointers and the plain constraint record used here. The count goes up only after the item is
// stored.
template <typename T>
bool appendItem(T*& list, int& count, const T& item) {
  void* grown = std::realloc(list, (static_cast<size_t>(count) + 1) * sizeof(T));
  if (grown == nullptr) return false;
  list = static_cast<T*>(grown);
  list[count++] = item;
  return true;
}

// A text shorter than the prefix simply compares unequal. `at` must not lie beyond the end of the
// text, or compare throws.
bool beginsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// atoi of the number a text begins with (0 when none; clamped to int).
int leadingInt(const char* text) {
  // strtol stops at the first character that is not part of the number, so "12abc" gives 12 and
  // "abc" gives 0. The clamp matters where long is wider than int: 3000000000 becomes INT_MAX
  // instead of wrapping to a negative number.
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

double leadingReal(const char* text) { return std::strtod(text, nullptr); }

// The first blank-delimited word after `p`, and p moved past it.
std::string nextWord(const char*& p) {
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // p stops on the white space after the word, so repeated calls walk along the line; an empty
  // result means that nothing but white space was left.
  std::string word;
  while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) word += *p++;
  return word;
}

// The text of a line after its leading keyword.
const char* afterKeyword(const std::string& line, const char* keyword) {
  // Expects a line already known to begin with the keyword, since it steps over the keyword's
  // length without comparing. For "  MAXHITS=5" the result points at "=5".
  const char* p = line.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  return p + std::strlen(keyword);
}

// The values index kBlockKeywords and the seen array in read(), so a new block needs its entry at
// the same position in both lists, ahead of kBlockCount.
enum Block {
  kAtomLabels,
  kHessian,
  kConstraint,
  kDyncon,
  kFrozen,
  kConformer,
  kConfopt,
  kSubstructure,
  kSubopt,
  kNames,
  kComments,
  kPropin,
  kBlockCount
};

constexpr const char* kBlockKeywords[kBlockCount] = {
    "ATOMLABELS", "HESSIAN",  "CONSTRAINT", "DYNCON", "FROZEN",   "CONFORMER",
    "CONFOPT",    "SUBSTRUCTURE", "SUBOPT", "NAMES",  "COMMENTS", "BEGINPROPIN"};

// Fills a molecule record from an open input file in one forward pass. Keywords and atoms come
// first because the later blocks refer to atom numbers and option flags. Its methods print a
// message and return BR_FAILED at the first error, leaving the record partly filled for the caller
// to free. The reader neither closes the file nor frees the record.
class Reader {
 public:
  Reader(BRMolecule* mol, FILE* file) : m_mol(mol), m_file(file) {}

  int read();

 private:
  int fail(const std::string& message) {
    printError("%s", message.c_str());
    return BR_FAILED;
  }
  int outOfMemory() { return fail("Out of memory"); }
  int invalidAtom(int atom, const char* block) {
    return fail("Invalid atom " + std::to_string(atom) + " in " + block + " block");
  }
  // Atom numbers in the input start at 1, while the record's indices start at 0. The check is made
  // on the input number, before 1 is subtracted.
  bool validAtom(int atom) const { return atom >= 1 && atom <= m_mol->atomCount; }
  // Constraint atoms: the first two name atoms, the last two may be 0
  // (a distance or an angle).
  int checkConstraintAtoms(const int* atoms, const char* block) {
    for (int k = 0; k < 4; ++k)
      if (!(validAtom(atoms[k]) || (k >= 2 && atoms[k] == 0))) return invalidAtom(atoms[k], block);
    return BR_OK;
  }
  // The lines of a block up to its end line (consumed).  The end of the file
  // before the end line fails the block with "Unexpected end of file" when
  // the end line is required, and always when it cuts the last line off: that
  // line may have lost part of a field (digits of a number, say).
  int blockLines(const char* endKeyword, std::vector<std::string>& lines, bool endRequired = false) {
    std::string line;
    bool ended = true;
    while (readLine(line, m_file, &ended)) {
      // The end line is tested before `ended`, so a file whose last line is the end keyword
      // without a line feed still closes its block properly.
      if (beginsWithKeyword(line, endKeyword)) return BR_OK;
      lines.push_back(line);
      if (!ended) return fail("Unexpected end of file");
    }
    return endRequired ? fail("Unexpected end of file") : BR_OK;
  }
  // Real values as the file gives them: infinities and NaN are damage.
  int checkFinite(const double* values, int count, const std::string& where) {
    // The number scanner can deliver infinities and NaN, which would spread silently through later
    // geometry and energy arithmetic, so they are refused while the place in the input is still
    // known.
    for (int k = 0; k < count; ++k)
      if (!std::isfinite(values[k])) return fail("Invalid number in " + where);
    return BR_OK;
  }
  // The real settings of the keyword line and the CONFOPT block.
  int checkSettings(const std::string& where) {
    const double values[2] = {m_mol->energyWindow, m_mol->startTemperature};
    return checkFinite(values, 2, where);
  }

  int readKeywords();
  int readAtoms();
  int readBlock(int block, const std::string& line);
  int readAtomLabels();
  int readHessian();
  int readConstraints();
  int readDyncon();
  int readFrozen();
  int readConformer(const std::string& line);
  int readConfopt();
  int readSubstructure();
  int readSubopt();
  int readTextList(const char* endKeyword, char**& list, int& count);
  int readPropin();

  BRMolecule* m_mol;
  FILE* m_file;
};

// Collects the keyword block, then the title and the charge line. A line that begins with "C" and
// white space is followed by another one; the first line of any other form ends the block, so
// "CHARGE" is a last line and not a continuation.
int Reader::readKeywords() {
  std::string keywords, line;
  bool have = readLine(line, m_file);
  while (have) {
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Parsing comes before storing because it blanks out the words meant for the search alone. The
    // stored text that is later written for the back ends therefore no longer contains them.
    parseKeywordLine(m_mol, line);
    const bool continued = line[0] == 'C' && line.size() > 1 && std::isspace(static_cast<unsigned char>(line[1]));
    if (!continued) {
      keywords += line;
      break;
    }
    // A blank takes the place of the "C", so "C HF" is stored as "  HF" and the columns do not
    // shift.
    keywords += " " + line.substr(1);
    // "C" and a blank (or the line end) continues the block; "C" and another
    // white-space character ends it.
    if (line[1] != ' ' && line[1] != '\n') break;
    // If the file ends after a continuation line, `have` becomes false and the check before the
    // title reports the missing atoms.
    have = readLine(line, m_file);
  }
  free(m_mol->keywords);
  if ((m_mol->keywords = ownedCopy(keywords)) == nullptr) return outOfMemory();
  if (checkSettings("the keyword line") != BR_OK) return BR_FAILED;

  std::string title, charge;
  if (!have || !readLine(title, m_file) || !readLine(charge, m_file))
    return fail("EOF reached before any atoms were defined");
  free(m_mol->title);
  free(m_mol->chargeLine);
  m_mol->title = ownedCopy(withoutLineEnd(title));
  m_mol->chargeLine = ownedCopy(withoutLineEnd(charge));
  if (m_mol->title == nullptr || m_mol->chargeLine == nullptr) return outOfMemory();
  return BR_OK;
}

int Reader::readAtoms() {
  std::vector<std::string> lines;
  // The end line is required here: without it, a file cut between two atoms would pass as a
  // smaller molecule.
  if (blockLines("ENDCART", lines, true) != BR_OK) return BR_FAILED;
  if (lines.empty()) return fail("No atoms in input file");
  const int n = static_cast<int>(lines.size());
  // Setting the last atom first makes the record hold all n atoms at once, so the loop can fill
  // the array directly and its references stay valid.
  if (BR_setAtom(m_mol, n - 1, 0, 0, nullptr, 0.0, 0.0, 0.0) != BR_OK) return outOfMemory();
  for (int a = 0; a < n; ++a) {
    const char* p = lines[a].c_str();
    BRAtom& atom = m_mol->atoms[a];
    if (!scanInt(p, atom.atomicNumber) || !scanDouble(p, atom.x) || !scanDouble(p, atom.y) ||
        !scanDouble(p, atom.z) || !std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z))
      return fail("Invalid coordinate entry");
    // Numbers without an element symbol are refused here; 0, the dummy atom, has one and is
    // accepted.
    if (elementSymbol(atom.atomicNumber) == nullptr)
      return fail("Atomic number " + std::to_string(atom.atomicNumber) + " is not supported");
  }
  return BR_OK;
}

// Labels belong to atoms by position, one line for each. A blank line or an empty pair of quotes
// leaves the label null, and the writer makes up a name for it later.
int Reader::readAtomLabels() {
  if (m_mol->atomCount == 0) return fail("Incorrect file format");
  std::string line;
  bool ended = true;
  // Stops after one line per atom, so the end line of a complete block is not read here. The main
  // loop in read() meets it next and passes over it as no block keyword.
  for (int a = 0; a < m_mol->atomCount && readLine(line, m_file, &ended); ++a) {
    // A short block ends at its end line, never reading the next block as labels.
    if (beginsWithKeyword(line, "ENDATOMLABELS")) break;
    if (!ended) return fail("Unexpected end of file");
    const char* p = line.c_str();
    std::string label = nextWord(p);
    if (!label.empty() && label.front() == '"') label.erase(0, 1);
    if (!label.empty() && label.back() == '"') label.pop_back();
    free(m_mol->atoms[a].label);
    m_mol->atoms[a].label = nullptr;
    if (label.empty()) continue;
    if ((m_mol->atoms[a].label = ownedCopy(label)) == nullptr) return outOfMemory();
  }
  return BR_OK;
}

int Reader::readHessian() {
  m_mol->topologySet = 1;
  const int n = m_mol->atomCount;
  // Rounds up to whole lines of twelve types, the layout that writeNumberLines produces: 24 atoms
  // take 2 lines and 25 take 3.
  const int lineCount = n / 12 + (n % 12 != 0 ? 1 : 0);
  std::vector<int> types;
  std::string line;
  for (int l = 0; l < lineCount; ++l) {
    if (!readLine(line, m_file)) return fail("Hessian is truncated");
    const char* p = line.c_str();
    for (int t = 0; scanInt(p, t);) types.push_back(t);
  }
  // The total must match exactly. Too many numbers are refused as well as too few, since otherwise
  // types could be given to the wrong atoms.
  if (static_cast<int>(types.size()) != n) return fail("Hessian is truncated");
  for (int a = 0; a < n; ++a) m_mol->atoms[a].atomType = types[a];

  std::vector<std::string> lines;
  if (blockLines("ENDHESS", lines, true) != BR_OK) return BR_FAILED;
  for (const std::string& bondLine : lines) {
    int v[3];
    // Lines with fewer than three numbers describe no bond and are passed over.
    if (scanInts(bondLine.c_str(), v, 3) < 3) continue;
    for (int k = 0; k < 2; ++k)
      if (!validAtom(v[k])) return invalidAtom(v[k], "HESSIAN");
    // Using the current bond count as the index appends the bond, so bonds keep the order of the
    // file; the values of the CONFORMER block are matched to them by that index.
    if (BR_setBond(m_mol, m_mol->bondCount, v[0] - 1, v[1] - 1, v[2]) != BR_OK) return outOfMemory();
  }
  return BR_OK;
}

int Reader::readConstraints() {
  std::vector<std::string> lines;
  if (blockLines("ENDCON", lines) != BR_OK) return BR_FAILED;
  for (const std::string& line : lines) {
    const char* p = line.c_str();
    int atoms[4];
    double value[2] = {0.0, 0.0};
    bool ok = true;
    for (int k = 0; ok && k < 4; ++k) ok = scanInt(p, atoms[k]);
    // A line needs four atom numbers and a value to count as a constraint. The second value is
    // optional and stays 0.0 when it is missing.
    if (!ok || !scanDouble(p, value[0])) continue;
    scanDouble(p, value[1]);
    if (checkConstraintAtoms(atoms, "CONSTRAINT") != BR_OK || checkFinite(value, 2, "CONSTRAINT block") != BR_OK)
      return BR_FAILED;
    const double second = value[1];
    // Subtracting 1 turns an unused atom 0 into -1, and the writer's + 1 turns it back into 0, so
    // distances and angles survive being read and written.
    if (BR_setConstraint(m_mol, m_mol->constraintCount, atoms[0] - 1, atoms[1] - 1, atoms[2] - 1, atoms[3] - 1,
                         value[0], second) != BR_OK)
      return outOfMemory();
  }
  return BR_OK;
}

int Reader::readDyncon() {
  // A GROUP line starts the records again after it; ENDGROUP ends them.
  std::vector<std::string> lines, records;
  if (blockLines("ENDDYNCON", lines) != BR_OK) return BR_FAILED;
  // Starts true so that a block without GROUP lines counts as a whole. For the lines A, GROUP, B,
  // ENDGROUP, C only B is left: GROUP discards A, and C comes after the end.
  bool counting = true;
  for (const std::string& line : lines) {
    if (beginsWithKeyword(line, "GROUP")) {
      records.clear();
      counting = true;
    } else if (beginsWithKeyword(line, "ENDGROUP")) {
      counting = false;
    } else if (counting) {
      records.push_back(line);
    }
  }
  for (const std::string& record : records) {
    const char* p = record.c_str();
    BRDynamicConstraint d{};
    bool ok = true;
    for (int k = 0; ok && k < 4; ++k) ok = scanInt(p, d.atoms[k]);
    if (!ok) continue;
    // Stored as the first, third and second value of the line.
    double v[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3 && scanDouble(p, v[k]); ++k) {
    }
    scanInt(p, d.kind);
    // The values 1.0 2.0 3.0 are stored as 1.0, 3.0, 2.0. writeBlocks prints indices 0, 2 and 1,
    // which restores the order of the line, so the two places must change together.
    d.values[0] = v[0];
    d.values[1] = v[2];
    d.values[2] = v[1];
    if (checkConstraintAtoms(d.atoms, "DYNCON") != BR_OK || checkFinite(v, 3, "DYNCON block") != BR_OK) return BR_FAILED;
    for (int& a : d.atoms) a -= 1;
    if (!appendItem(m_mol->dynamicConstraints, m_mol->dynamicConstraintCount, d)) return outOfMemory();
  }
  return BR_OK;
}

int Reader::readFrozen() {
  std::vector<std::string> lines;
  if (blockLines("ENDFROZEN", lines) != BR_OK) return BR_FAILED;
  for (const std::string& line : lines) {
    const char* p = line.c_str();
    // A line may name several atoms. Scanning stops at the first thing that is not a number, and
    // the rest of that line is ignored.
    for (int atom = 0; scanInt(p, atom);) {
      if (!validAtom(atom)) return fail("Invalid frozen atom " + std::to_string(atom));
      m_mol->atoms[atom - 1].frozen = 1;
    }
  }
  return BR_OK;
}

int Reader::readConformer(const std::string& keywordLine) {
  // A method from the keyword line is already set at this point and wins; the word after CONFORMER
  // counts only when none was given.
  if (m_mol->method == 0) {
    const char* p = afterKeyword(keywordLine, "CONFORMER");
    const std::string word = nextWord(p);
    if (beginsWithKeyword(word, "SYSTEMATIC"))
      m_mol->method = BR_SYSTEMATIC;
    else if (beginsWithKeyword(word, "MONTECARLO"))
      m_mol->method = BR_MONTECARLO;
  }
  std::vector<int> atomValue(static_cast<size_t>(m_mol->atomCount), 0);
  // Sized by the bonds known so far, so the HESSIAN block has to come earlier in the file for the
  // bond lines to find their bonds.
  std::vector<int> bondValue(static_cast<size_t>(m_mol->bondCount), 0);
  std::vector<std::string> lines;
  if (blockLines("ENDCONFORMER", lines) != BR_OK) return BR_FAILED;
  for (const std::string& line : lines) {
    int v[3];
    const int n = scanInts(line.c_str(), v, 3);
    if (n < 2) continue;
    // The last number is a count and not an atom, so it is left out of the check: two numbers are
    // an atom and its value, three are the two atoms of a bond and its value.
    for (int k = 0; k < n - 1; ++k)
      if (!validAtom(v[k])) return invalidAtom(v[k], "CONFORMER");
    if (n == 2) {
      atomValue[v[0] - 1] = v[1];
      continue;
    }
    // The atoms of a bond may be given in either order, and a pair that is not bonded is ignored.
    // When a bond is listed twice, the later value replaces the earlier one.
    for (int b = 0; b < m_mol->bondCount; ++b) {
      const BRBond* bond = m_mol->bonds[b];
      if ((bond->atom1 == v[0] - 1 && bond->atom2 == v[1] - 1) || (bond->atom1 == v[1] - 1 && bond->atom2 == v[0] - 1)) {
        bondValue[b] = v[2];
        break;
      }
    }
  }
  // Hands over the collected values in one call after the whole block has been read, so the
  // selection does not depend on the order of its lines.
  if (BRToMol(m_mol, bondValue.data(), atomValue.data()) != BR_OK)
    return fail("Invalid ring corner in CONFORMER block");
  return BR_OK;
}

int Reader::readConfopt() {
  std::vector<std::string> lines;
  if (blockLines("ENDCONFOPT", lines) != BR_OK) return BR_FAILED;
  for (std::string& line : lines) parseKeywordLine(m_mol, line);
  // Checked once after the whole block, because any of its lines may have changed the window or
  // the start temperature.
  return checkSettings("CONFOPT block");
}

int Reader::readSubstructure() {
  std::vector<std::string> lines;
  if (blockLines("ENDSUBSTRUCTURE", lines) != BR_OK) return BR_FAILED;
  for (const std::string& raw : lines) {
    const std::string line = withoutLineEnd(raw);
    const char* p = line.c_str();
    int a = 0, b = 0;
    // A line is first read as a bond: two numbers and a word. If either part is missing it is read
    // again from the start as an atom and a word, so "3 4 CN" concerns the bond 3-4, while "3 4"
    // gives atom 3 the text "4".
    bool isBond = scanInt(p, a) && scanInt(p, b);
    std::string word = isBond ? nextWord(p) : std::string();
    if (!isBond || word.empty()) {
      isBond = false;
      p = line.c_str();
      if (!scanInt(p, a)) continue;
      word = nextWord(p);
      if (word.empty()) continue;
    }
    // A blank inside the text is written as '#', because the text is read as a single word;
    // withHashes does the reverse when writing.
    for (char& c : word)
      if (c == '#') c = ' ';
    char** text = nullptr;
    if (isBond) {
      // Atoms outside the molecule name no bond (and are never counted
      // down to indices, which could overflow).
      if (!validAtom(a) || !validAtom(b)) continue;
      BRBond* found = nullptr;
      for (int i = 0; i < m_mol->bondCount && found == nullptr; ++i) {
        BRBond* bond = m_mol->bonds[i];
        if ((bond->atom1 == a - 1 && bond->atom2 == b - 1) || (bond->atom1 == b - 1 && bond->atom2 == a - 1))
          found = bond;
      }
      if (found == nullptr) continue;
      if (!appendItem(m_mol->substructureBonds, m_mol->substructureBondCount, found)) return outOfMemory();
      text = &found->text;
    } else {
      if (!validAtom(a)) continue;
      BRAtom* atom = &m_mol->atoms[a - 1];
      // Stores a pointer into the atom array. It stays valid because the number of atoms is fixed
      // before the blocks are read, and the array must not be reallocated afterwards.
      if (!appendItem(m_mol->substructureAtoms, m_mol->substructureAtomCount, atom)) return outOfMemory();
      text = &atom->text;
    }
    // The same atom or bond can appear on two lines, so an earlier text is freed before the new
    // one takes its place.
    free(*text);
    if ((*text = ownedCopy(word)) == nullptr) return outOfMemory();
  }
  return BR_OK;
}

int Reader::readSubopt() {
  std::vector<std::string> lines;
  if (blockLines("ENDSUBOPT", lines) != BR_OK) return BR_FAILED;
  for (const std::string& line : lines) {
    // Stays null for a line that names none of the three limits; such a line is kept as text.
    int* setting = nullptr;
    const char* keyword = nullptr;
    for (auto [k, field] : {std::pair{"MINATOMS", &m_mol->minAtoms}, std::pair{"MAXATOMS", &m_mol->maxAtoms},
                            std::pair{"MAXHITS", &m_mol->maxHits}}) {
      if (beginsWithKeyword(line, k)) {
        keyword = k;
        setting = field;
        break;
      }
    }
    if (setting != nullptr) {
      const char* p = afterKeyword(line, keyword);
      while (*p == '=' || *p == ' ' || *p == '\t') ++p;
      *setting = leadingInt(p);
      if (setting != &m_mol->minAtoms) continue;
    }
    if (!appendText(m_mol->subOptLines, m_mol->subOptLineCount, withoutLineEnd(line))) return outOfMemory();
  }
  return BR_OK;
}

int Reader::readTextList(const char* endKeyword, char**& list, int& count) {
  std::vector<std::string> lines;
  if (blockLines(endKeyword, lines) != BR_OK) return BR_FAILED;
  for (const std::string& raw : lines) {
    // One quote is removed at each end. The closing one can be found only after the line end is
    // gone, and quotes inside the text are kept.
    std::string text = raw[0] == '"' ? raw.substr(1) : raw;
    text = withoutLineEnd(text);
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!appendText(list, count, text)) return outOfMemory();
  }
  return BR_OK;
}

int Reader::readPropin() {
  std::vector<std::string> lines;
  if (blockLines("ENDPROPIN", lines) != BR_OK) return BR_FAILED;
  // These lines keep their line ends, unlike those of the other text lists, and the writer puts
  // them out with fputs without adding one.
  for (const std::string& line : lines)
    if (!appendText(m_mol->propInLines, m_mol->propInLineCount, line)) return outOfMemory();
  return BR_OK;
}

int Reader::readBlock(int block, const std::string& line) {
  switch (block) {
    case kAtomLabels: return readAtomLabels();
    case kHessian: return readHessian();
    case kConstraint: return readConstraints();
    case kDyncon: return readDyncon();
    case kFrozen: return readFrozen();
    case kConformer: return readConformer(line);
    case kConfopt: return readConfopt();
    case kSubstructure: return readSubstructure();
    case kSubopt: return readSubopt();
    case kNames: return readTextList("ENDNAMES", m_mol->names, m_mol->nameCount);
    case kComments: return readTextList("ENDCOMMENTS", m_mol->comments, m_mol->commentCount);
    case kPropin: return readPropin();
    default: return BR_OK;
  }
}

int Reader::read() {
  if (readKeywords() != BR_OK || readAtoms() != BR_OK) return BR_FAILED;
  bool seen[kBlockCount] = {};
  std::string line;
  while (readLine(line, m_file)) {
    int block = 0;
    while (block < kBlockCount && !beginsWithKeyword(line, kBlockKeywords[block])) ++block;
    // Unknown lines and repeated blocks are skipped one line at a time, so the first block of a
    // kind wins. The body of a skipped block passes through this loop too, and its lines are
    // compared with the block keywords like any others.
    if (block == kBlockCount || seen[block]) continue;
    // Constraints are read only if the keyword line said CONSTRAIN, and the frozen atoms in the
    // next test only with PARTIAL. This works because the keywords are parsed before the blocks.
    if (block == kConstraint && (m_mol->optionFlags & 32) == 0) continue;
    if (block == kFrozen && (m_mol->optionFlags & 16) == 0) continue;
    seen[block] = true;
    if (readBlock(block, line) != BR_OK) return BR_FAILED;
  }
  return BR_OK;
}

}  // namespace

// Takes the settings of the search out of one line, word by word. Words meant only for the search
// are overwritten with blanks, while others, such as CONSTRAIN and PARTIAL, stay for the back
// ends. The line must already be in upper case, since the comparisons are exact.
void parseKeywordLine(BRMolecule* mol, std::string& line) {
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    size_t end = pos;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    if (end == pos) break;
    const std::string word = line.substr(pos, end - pos);
    bool blank = false;
    auto after = [&word](const char* prefix) { return word.c_str() + std::strlen(prefix); };
    auto starts = [&word](const char* prefix) { return beginsWith(word, 0, prefix); };

    if (word.find("SCONFANAL") != std::string::npos) {
      // Words take effect from left to right, so a WINDOW= further on replaces this 1.5, while one
      // that came earlier is overwritten by it.
      mol->energyWindow = 1.5;
      mol->searchFlag = 1;
    } else if (starts("PRINTLEV=")) {
      // The record keeps the level as given and only the text is lowered: for "PRINTLEV=5"
      // printLevel is 5 and the line then says 3. Levels below 3 are left alone because the digit
      // would fall below 1.
      mol->printLevel = leadingInt(after("PRINTLEV="));
      // The back ends see a print level two lower.
      if (mol->printLevel >= 3 && mol->printLevel <= 9) line[end - 1] = static_cast<char>(line[end - 1] - 2);
    } else if (starts("SAVETEMP=")) {
      mol->saveInterval = leadingInt(after("SAVETEMP="));
      blank = true;
    } else if (size_t at = std::string::npos;
               (at = word.find("SEARCHMETHOD=")) != std::string::npos ||
               (at = word.find("CMETHOD=")) != std::string::npos || (at = word.find("METHOD=")) != std::string::npos) {
      // The three spellings share the same handling: the value starts after the first equals sign
      // from the place where the keyword was found.
      const std::string text = word.substr(word.find('=', at) + 1);
      if (beginsWith(text, 0, "MONTECARLO") || beginsWith(text, 0, "MC"))
        mol->method = BR_MONTECARLO;
      else if (beginsWith(text, 0, "SYST"))
        mol->method = BR_SYSTEMATIC;
      else
        printError("Unknown conformational method '%s'.\n", text.c_str());
      blank = true;
    } else if (starts("MAXCONFS=") || starts("MAXCONF=")) {
      mol->maxConformers = leadingInt(word.c_str() + word.find('=') + 1);
      // The flag records that the value was given explicitly. writeBlocks uses these bits to
      // decide which settings go into the CONFOPT block.
      mol->optionFlags |= 1;
      blank = true;
    } else if (starts("MAXITR=")) {
      mol->cycles = leadingInt(after("MAXITR="));
      mol->optionFlags |= 2;
      blank = true;
    } else if (starts("WINDOW=")) {
      mol->energyWindow = leadingReal(after("WINDOW="));
      mol->optionFlags |= 4;
      blank = true;
    } else if (starts("STARTTEMP=") || starts("STARTTEMPERATURE=")) {
      mol->startTemperature = leadingReal(word.c_str() + word.find('=') + 1);
      mol->optionFlags |= 8;
      blank = true;
    } else if (word == "CONSTRAIN") {
      mol->optionFlags |= 32;
    } else if (word == "PARTIAL") {
      mol->optionFlags |= 16;
    } else if (starts("CONFSEED=")) {
      mol->seed = leadingInt(after("CONFSEED="));
      blank = true;
    }
    // The replacement has the same length as the word, so pos and end still fit the line and the
    // other columns do not move.
    if (blank) line.replace(pos, end - pos, end - pos, ' ');
    pos = end;
  }
}

int readJobInput(BRMolecule* mol, const char* base) {
  // Numbers are read and written with a decimal point whatever locale the process runs in; under a
  // locale with a decimal comma, "1.5" could be read as 1.
  CLocaleScope cLocale;
  const std::string fileName = derivedFileName(base, "INPUT");
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) {
    printError("Input molecule '%s' does not exist (%s)", base, fileName.c_str());
    return BR_FAILED;
  }
  const int status = Reader(mol, file).read();
  // Closed before the status is examined, so a failed read does not leave the file open.
  std::fclose(file);
  if (status != BR_OK) return BR_FAILED;
  // The archive comes after the input because it adds to a complete record. Its result is not
  // tested, so the job is accepted on the strength of the input alone.
  readArchive(mol, derivedFileName(base, "ARCHIVE").c_str());
  return BR_OK;
}

// The caller owns the returned record and releases it with BR_freeMolecule. Null means failure,
// with the message already printed.
BRMolecule* readJob(const char* base) {
  BRMolecule* mol = BR_createMolecule(0, 0, 0);
  if (mol == nullptr) {
    printError("Out of memory");
    return nullptr;
  }
  mol->jobPath = ownedCopy(absolutePath(derivedFileName(base, "INPUT")));
  if (mol->jobPath == nullptr || readJobInput(mol, base) != BR_OK) {
    // readJobInput reports its own errors, so a message is added only when the path copy failed.
    if (mol->jobPath == nullptr) printError("Out of memory");
    BR_freeMolecule(mol);
    return nullptr;
  }
  return mol;
}

namespace {

// The keyword block: every line but the last begins with "C" and a blank,
// the last with two blanks.  The reader keeps a continuation line as a
// blank and the line without its "C", and a last line whole, so a text read
// from this writer's output is written back unchanged.
void writeKeywords(FILE* f, const char* keywords) {
  std::string text = keywords != nullptr ? keywords : "";
  // Without this the split below would end with an empty line, which would be written as the last
  // line of the block.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // For the stored text "  HF" and "  OPT" the first line becomes "C HF" and the last stays "
  // OPT", which the reader turns back into the same text. Blanks are added only where a line does
  // not already begin with them.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (i + 1 < lines.size())
      std::fprintf(f, "C%s\n", l.empty() || l[0] != ' ' ? (" " + l).c_str() : l.c_str() + 1);
    else
      std::fprintf(f, "%s\n", beginsWith(l, 0, "  ") ? l.c_str() : ("  " + l).c_str());
  }
}

// Numbers "%4d " twelve to a line.
void writeNumberLines(FILE* f, const std::vector<int>& numbers) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    std::fprintf(f, "%4d ", numbers[i]);
    // One test covers both a full line and the last number, so 24 numbers end after the second
    // line without an empty third one, which matches the line count in readHessian.
    if ((i + 1) % 12 == 0 || i + 1 == numbers.size()) std::fputc('\n', f);
  }
}

std::string withHashes(const char* text) {
  std::string t = text != nullptr ? text : "";
  for (char& c : t)
    if (c == ' ') c = '#';
  return t;
}

bool nameMissingLabels(BRMolecule* mol) {
  std::vector<int> perElement(kMaxAtomicNumber + 2, 0);
  for (int a = 0; a < mol->atomCount; ++a) {
    BRAtom& atom = mol->atoms[a];
    const char* symbol = elementSymbol(atom.atomicNumber);
    const int slot = symbol != nullptr ? atom.atomicNumber : kMaxAtomicNumber + 1;
    // Atoms that already have a label are counted as well, so the number is the atom's place among
    // those of its element: an unlabelled carbon after one labelled carbon becomes "C2".
    // Unsupported atomic numbers share one extra slot and the symbol "X".
    const int number = ++perElement[slot];
    if (atom.label != nullptr && atom.label[0] != '\0') continue;
    free(atom.label);
    atom.label = ownedCopy((symbol != nullptr ? symbol : "X") + std::to_string(number));
    if (atom.label == nullptr) return false;
  }
  return true;
}

// Writes the blocks in an order the reader can follow, with atoms ahead of bonds and bonds ahead
// of the CONFORMER selection that refers to them. Indices get 1 added to become input numbers.
// Labels must be filled in beforehand, because they are printed without a null check.
void writeBlocks(FILE* f, BRMolecule* mol, const double* geometry) {
  writeKeywords(f, mol->keywords);
  std::fprintf(f, "%s\n", mol->title != nullptr ? mol->title : " Conformer ");
  std::fprintf(f, "%s\n", mol->chargeLine != nullptr ? mol->chargeLine : " 0 1");
  for (int a = 0; a < mol->atomCount; ++a) {
    const BRAtom& atom = mol->atoms[a];
    // A given geometry replaces the record's coordinates in the output only, as x, y, z triples:
    // atom 2 takes elements 6, 7 and 8. The record itself is not moved.
    const double x = geometry != nullptr ? geometry[3 * a] : atom.x;
    const double y = geometry != nullptr ? geometry[3 * a + 1] : atom.y;
    const double z = geometry != nullptr ? geometry[3 * a + 2] : atom.z;
    std::fprintf(f, "%2d\t%12.9lf\t%12.9lf\t%12.9lf\n", atom.atomicNumber, x, y, z);
  }
  std::fprintf(f, "ENDCART\n");

  std::fprintf(f, "ATOMLABELS\n");
  for (int a = 0; a < mol->atomCount; ++a) std::fprintf(f, "\"%s\"\n", mol->atoms[a].label);
  std::fprintf(f, "ENDATOMLABELS\n");

  if (mol->topologySet == 0) printError("Sybyl types not set correctly\n");
  std::fprintf(f, "HESSIAN\n");
  std::vector<int> types;
  for (int a = 0; a < mol->atomCount; ++a) types.push_back(mol->atoms[a].atomType);
  writeNumberLines(f, types);
  for (int b = 0; b < mol->bondCount; ++b) {
    const BRBond* bond = mol->bonds[b];
    std::fprintf(f, "%4d %4d %4d\n", bond->atom1 + 1, bond->atom2 + 1, bond->order);
  }
  std::fprintf(f, "ENDHESS\n");

  if (mol->constraintCount > 0) {
    std::fprintf(f, "CONSTRAINT\n");
    for (int i = 0; i < mol->constraintCount; ++i) {
      const BRConstraint& c = mol->constraints[i];
      std::fprintf(f, "%4d %4d %4d %4d %10.6lf", c.atoms[0] + 1, c.atoms[1] + 1, c.atoms[2] + 1, c.atoms[3] + 1,
                   c.value);
      // Left out when it is zero, since the reader assumes 0.0 for a missing second value.
      if (c.second != 0.0) std::fprintf(f, " %7.2lf", c.second);
      std::fputc('\n', f);
    }
    std::fprintf(f, "ENDCON\n");
  }
  if (mol->dynamicConstraintCount > 0) {
    std::fprintf(f, "DYNCON\n");
    for (int i = 0; i < mol->dynamicConstraintCount; ++i) {
      const BRDynamicConstraint& d = mol->dynamicConstraints[i];
      std::fprintf(f, "%4d %4d %4d %4d %10.6lf %7.2lf %10.6lf %4d\n", d.atoms[0] + 1, d.atoms[1] + 1, d.atoms[2] + 1,
                   d.atoms[3] + 1, d.values[0], d.values[2], d.values[1], d.kind);
    }
    std::fprintf(f, "ENDDYNCON\n");
  }
  std::vector<int> frozen;
  for (int a = 0; a < mol->atomCount; ++a)
    if (mol->atoms[a].frozen != 0) frozen.push_back(a + 1);
  if (!frozen.empty()) {
    std::fprintf(f, "FROZEN\n");
    writeNumberLines(f, frozen);
    std::fprintf(f, "ENDFROZEN\n");
  }
  auto writeList = [f](const char* begin, const char* endKeyword, char** list, int count) {
    // An empty list writes no block at all, not even its keywords.
    if (count == 0) return;
    std::fprintf(f, "%s\n", begin);
    for (int i = 0; i < count; ++i) std::fprintf(f, "\"%s\"\n", list[i]);
    std::fprintf(f, "%s\n", endKeyword);
  };
  writeList("NAMES", "ENDNAMES", mol->names, mol->nameCount);
  writeList("COMMENTS", "ENDCOMMENTS", mol->comments, mol->commentCount);

  if (mol->rotBondCount > 0 || mol->cornerRingCount > 0) {
    std::fprintf(f, "CONFORMER %s\n", mol->method == BR_SYSTEMATIC ? "SYSTEMATIC" : "MONTECARLO");
    for (int i = 0; i < mol->rotBondCount; ++i) {
      const BRBond* bond = mol->rotBonds[i];
      std::fprintf(f, "%4d %4d %4d\n", bond->atom1 + 1, bond->atom2 + 1, bond->rotamers);
    }
    for (int i = 0; i < mol->cornerRingCount; ++i) {
      const BRRing* ring = mol->cornerRings[i];
      // Two numbers mark a ring line where a bond line has three, which is how the reader tells
      // them apart; the ring is named by its first atom.
      std::fprintf(f, "%4d %4d\n", ring->atoms[0] + 1, ring->cornerCount);
    }
    std::fprintf(f, "ENDCONFORMER\n");
  }
  if (mol->optionFlags != 0) {
    std::fprintf(f, "CONFOPT\n");
    if (mol->optionFlags & 1) std::fprintf(f, "MAXCONFS = %d\n", mol->maxConformers);
    if (mol->optionFlags & 2) std::fprintf(f, "MAXITR = %d\n", mol->cycles);
    if (mol->optionFlags & 4) std::fprintf(f, "WINDOW = %f\n", mol->energyWindow);
    if (mol->optionFlags & 8) std::fprintf(f, "TEMP = %f\n", mol->startTemperature);
    std::fprintf(f, "ENDCONFOPT\n");
  }
  if (mol->substructureAtomCount > 0 || mol->substructureBondCount > 0) {
    std::fprintf(f, "SUBSTRUCTURE\n");
    for (int i = 0; i < mol->substructureAtomCount; ++i) {
      const BRAtom* atom = mol->substructureAtoms[i];
      // The list holds pointers into the atom array, so the distance from its start is the atom's
      // index.
      std::fprintf(f, "%4d %s\n", static_cast<int>(atom - mol->atoms) + 1, withHashes(atom->text).c_str());
    }
    for (int i = 0; i < mol->substructureBondCount; ++i) {
      const BRBond* bond = mol->substructureBonds[i];
      std::fprintf(f, "%4d %4d %s\n", bond->atom1 + 1, bond->atom2 + 1, withHashes(bond->text).c_str());
    }
    std::fprintf(f, "ENDSUBSTRUCTURE\n");
  }
  if (mol->subOptLineCount > 0) {
    std::fprintf(f, "SUBOPT\n");
    for (int i = 0; i < mol->subOptLineCount; ++i) std::fprintf(f, "%s\n", mol->subOptLines[i]);
    std::fprintf(f, "ENDSUBOPT\n");
  }
  if (mol->propInLineCount > 0) {
    std::fprintf(f, "BEGINPROPIN\n");
    for (int i = 0; i < mol->propInLineCount; ++i) std::fputs(mol->propInLines[i], f);
    std::fprintf(f, "ENDPROPIN\n");
  }
}

}  // namespace

// Writes the input and then an archive of the same geometry under one name. A failure at any step
// is reported and ends the call, so after BR_FAILED the files of that name may be absent or
// incomplete and should not be run.
int writeJobInput(BRMolecule* mol, const char* name, const double* geometry) {
  CLocaleScope cLocale;
  const std::string base = absolutePath(name);
  deleteJobFiles(base);
  // Labels are completed before the file is opened, so running out of memory here does not leave a
  // half-written input. The names stay in the record afterwards.
  if (!nameMissingLabels(mol)) {
    printError("Out of memory");
    return BR_FAILED;
  }
  FILE* f = std::fopen(derivedFileName(base, "INPUT").c_str(), "wb");
  if (f == nullptr) {
    printError("Unable to write molecule %s", base.c_str());
    return BR_FAILED;
  }
  writeBlocks(f, mol, geometry);
  const bool written = std::ferror(f) == 0;
  // fclose writes out the last buffered data and can fail on its own, for instance on a full disk.
  // The error flag is read beforehand because the stream is gone afterwards, and fclose stands
  // first in the test so that it runs in either case.
  if (std::fclose(f) != 0 || !written) {
    printError("Unable to write molecule %s", base.c_str());
    return BR_FAILED;
  }
  FILE* archive = std::fopen(derivedFileName(base, "ARCHIVE").c_str(), "wb");
  if (archive == nullptr) {
    printError("Unable to write molecule %s", base.c_str());
    return BR_FAILED;
  }
  writeMechanicsArchive(mol, geometry, archive, 0);
  const bool archived = std::ferror(archive) == 0;
  if (std::fclose(archive) != 0 || !archived) {
    printError("Unable to write molecule %s", base.c_str());
    return BR_FAILED;
  }
  return BR_OK;
}

}  // namespace ov::torsifind
