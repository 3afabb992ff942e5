// Reader of the property archive.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/proparc.h"
#include "graphics/common/proparc_state.h"
#include "graphics/common/text.h"
#include "utils/cmdline.h"

namespace ov::graphics {
namespace {

constexpr int kLineBuffer = 1024;
constexpr size_t kHeaderMax = 119;

// A fixed set rather than isspace, which depends on the locale and is undefined for negative char
// values such as bytes above 127.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Borrows the FILE; read_property_archive opens and closes it. Each line is copied out of the
// buffer, so a caller's line survives later reads.
class line_reader {
 public:
  explicit line_reader(FILE* f) : m_file(f) {}
  // At the end of the file the caller's string keeps its old content, so the return value must be
  // tested before the line is used.
  bool next(std::string& line) {
    if (!get_text_line(m_buffer, kLineBuffer, m_file)) return false;
    line = m_buffer;
    return true;
  }

 private:
  FILE* m_file;
  char m_buffer[kLineBuffer];
};

// The line without its line end, as the messages echo it.
std::string echo(const std::string& line) {
  std::string s = line;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Splits at blanks without regard to quotes: "two words" in quotes becomes two entries. Code that
// needs a quoted text therefore goes back to the whole line.
std::vector<std::string> first_words(std::string_view line, size_t max) {
  std::vector<std::string> w;
  size_t i = 0;
  while (w.size() < max) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    w.emplace_back(line.substr(start, i - start));
  }
  return w;
}

// The text after an opening quote at `open`: up to the next quote that no
// backslash precedes (a backslash and the character after it stay) or the
// end of the line; at most 255 characters.
std::string quoted_text(std::string_view s, size_t open) {
  std::string t;
  for (size_t i = open + 1; i < s.size() && s[i] != '\n' && s[i] != '"'; ++i) {
    // Copies the backslash and steps on, so the character after it is added below without being
    // tested as a closing quote: a\"b" gives a\"b, backslash included.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n') t.push_back(s[i++]);
    t.push_back(s[i]);
  }
  if (t.size() > kPropertyTextMax) t.resize(kPropertyTextMax);
  return t;
}

// One text of a block line: a quoted text or the next word; nullopt when
// the line holds nothing.
std::optional<std::string> block_text(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  if (i >= s.size()) return std::nullopt;
  // An empty pair of quotes gives an empty string, not nullopt, so it still counts as one value of
  // a block.
  if (s[i] == '"') return quoted_text(s, i);
  size_t j = i;
  while (j < s.size() && !blank(s[j])) ++j;
  std::string t(s.substr(i, std::min(j - i, static_cast<size_t>(kPropertyTextMax))));
  return t;
}

// The two atom numbers that open a by-pair row; false when the line does not
// begin with two integers.  `rest` is the offset after them.
bool pair_start(const std::string& line, long& first, long& second, size_t& rest) {
  const char* b = line.c_str();
  char* e1 = nullptr;
  first = std::strtol(b, &e1, 10);
  // strtol leaves the end pointer at the start when it finds no digits. For "12 7 0.5" the result
  // is 12 and 7 with rest = 4. Numbers too large for a long are clamped, and the caller's range
  // check then refuses them.
  if (e1 == b) return false;
  char* e2 = nullptr;
  second = std::strtol(e1, &e2, 10);
  if (e2 == e1) return false;
  rest = static_cast<size_t>(e2 - b);
  return true;
}

std::string cut_name(const std::string& w) { return w.substr(0, kPropertyNameMax); }

// Makes one forward pass over the archive. run reads the head of an entry and hands it to the
// function for its kind, which takes the data lines from the same m_in, so run continues right
// behind them. An entry that cannot be used gives a null pointer and does not stop the pass; run
// then looks at its remaining lines as possible heads.
class archive_reader {
 public:
  archive_reader(FILE* f, int64_t bytes) : m_in(f), m_bytes(bytes) {}

  int run() {
    std::string line;
    // An empty file returns before the header is stored, so a header from an earlier read stays.
    if (!m_in.next(line)) return 0;
    archive_state().header = echo(line).substr(0, kHeaderMax);
    int count = 0;
    while (m_in.next(line)) {
      // Six words cover the longest head, PROP VALUE NAME BYBOND count length. The blank second
      // line of the archive gives no words and passes through without effect.
      const std::vector<std::string> w = first_words(line, 6);
      std::unique_ptr<property_record> made;
      // property_line reads w[3] and w[4] without checking, so five words are its precondition. A
      // shorter PROP line matches nothing in the other branch and is skipped without a message.
      if (w.size() >= 5 && w[0] == "PROP") {
        made = property_line(line, w);
      } else if (!w.empty() && w[0].compare(0, 3, "END") != 0) {
        if (w[0] == "DIPOLE" || w[0] == "CHELP" || w[0] == "NPA" || w[0] == "MULLIKEN")
          made = numbers_section(w[0]);
        else if (w[0] == "VIBFREQ" || w[0] == "AVIBFREQ")
          made = vibrations_section(w[0]);
      }
      if (made) {
        process_property_list().append(std::move(made));
        ++count;
      }
    }
    return count;
  }

 private:
  // A count that no complete block of this file can hold (each value takes
  // at least one byte of it).  Refusing it keeps a damaged head from asking
  // for gigabytes.
  bool implausible(int64_t values) const { return m_bytes >= 0 && values > m_bytes; }

  // Handles the three shapes of a PROP line: a single value after "=", a block sized by atoms or
  // pairs, and a block whose fourth word is its own count. The single value is complete here; the
  // blocks go on to block_values.
  std::unique_ptr<property_record> property_line(const std::string& line, const std::vector<std::string>& w) {
    const bool numbers = w[1] == "VALUE";
    if (!numbers && w[1] != "STRING") {
      output_printf("Unsupported entry in proparc file %s\n", w[1].c_str());
      output_printf("  >  %s\n", echo(line).c_str());
      return nullptr;
    }
    auto r = std::make_unique<property_record>();
    r->name = cut_name(w[2]);
    const std::string& form = w[3];
    if (form == "=") {
      r->row_count = r->vector_length = 1;
      r->property_class = numbers ? kPropNumber : kPropText;
      std::string text;
      if (w[4][0] == '"') {
        // For = "two words" the fifth word is only "two with its opening quote, so the text is
        // taken from the whole line.
        text = quoted_text(line, line.find('"'));
        // A VALUE entry with a quoted text gets a class of its own and keeps the text instead of a
        // number.
        if (numbers) r->property_class = kPropValueText;
      } else {
        text = w[4].substr(0, kPropertyTextMax);
      }
      if (r->property_class == kPropNumber)
        r->value = leading_number(text);
      else
        r->text_value = text;
      return r;
    }
    int32_t atoms = property_atom_count();
    bool measuring = false;
    size_t length_word = 4;
    if (form == "BYATOM") {
      if (atoms > 0) {
        r->row_count = atoms;
      } else {
        // With no atom count yet, 200 rows are only a first guess. block_values counts the rows
        // really present and stores that number for the later entries.
        r->row_count = 200;
        measuring = true;
        set_property_atom_count(0);
      }
      r->property_class = numbers ? kPropPerAtom : kPropTextsPerAtom;
    } else if (form == "BYBOND") {
      const int32_t pairs = leading_int(w[4]);
      // Six words are needed because length_word becomes 5 below and w[5] is read without another
      // check.
      if (pairs < 1 || w.size() < 6 || implausible(pairs)) {
        output_printf("WARNING: bad count in BYBOND line of proparc\n");
        output_printf("  > %s\n", echo(line).c_str());
        return nullptr;
      }
      // The index of a by-pair block has one entry per atom, so it cannot be sized before the atom
      // count is known.
      if (atoms < 1) {
        output_printf("WARNING: BYBOND used withouth knowing # of atoms\n");
        output_printf("  > %s\n", echo(line).c_str());
        return nullptr;
      }
      r->row_count = pairs;
      r->property_class = numbers ? kPropPerPair : kPropTextsPerPair;
      r->pair_atom_count = atoms;
      length_word = 5;
    } else {
      const int32_t n = leading_int(form);
      if (n < 1 || implausible(n)) {
        output_printf("WARNING: bad value count in proparc\n");
        output_printf("  > %s\n", echo(line).c_str());
        return nullptr;
      }
      r->row_count = n;
      r->property_class = numbers ? kPropCounted : kPropCountedTexts;
    }
    const std::string& lw = w[length_word];
    // A vector length of 1 may be left out, and BEGIN then stands in its place: "BYATOM 3 BEGIN"
    // has three values per atom, "BYATOM BEGIN" one.
    const int32_t length = lw == "BEGIN" ? 1 : leading_int(lw);
    // While measuring, only one row is counted, since the guess of 200 would refuse small files:
    // 200 rows of 9 values exceed a 900-byte file that holds 10 atoms. The product is formed in 64
    // bits so it cannot wrap.
    if (length < 1 || implausible(int64_t{measuring ? 1 : r->row_count} * length)) {
      output_printf("WARNING: bad vector length in proparc (%d)\n", length);
      output_printf("  > %s\n", echo(line).c_str());
      return nullptr;
    }
    r->vector_length = length;
    if (!block_values(*r, measuring)) return nullptr;
    return r;
  }

  // Step 5 of the format: the data lines of a block.
  bool block_values(property_record& r, bool measuring) {
    const bool texts = r.property_class == kPropTextsPerAtom || r.property_class == kPropCountedTexts ||
                       r.property_class == kPropTextsPerPair;
    const bool pairs = r.property_class == kPropPerPair || r.property_class == kPropTextsPerPair;
    const int64_t length = r.vector_length;
    int64_t total = r.row_count * length;
    if (texts ? !size_array(r.strings, total) : !size_array(r.values, total)) return false;
    // One entry more than there are atoms: the rows of atom a, from 0, run from pair_first[a] up
    // to but not including pair_first[a + 1].
    if (pairs && (!size_array(r.pair_first, int64_t{r.pair_atom_count} + 1) || !size_array(r.pair_second, r.row_count)))
      return false;
    int64_t taken = 0, rows = 0;
    long last_first = 0;
    std::string line;
    // A full block stops before its END line, which run then skips. An END met here closes a short
    // block or one that is being measured.
    while (taken < total && m_in.next(line)) {
      if (line.compare(0, 3, "END") == 0) break;
      size_t at = 0;
      long first = 0, second = 0;
      const bool row_start = taken % length == 0;
      // An empty line adds no text (the writer ends each text pair row with one).
      if (texts && !block_text(line)) continue;
      if (pairs && row_start) {
        // Rows are indexed by their first atom in order: a row outside the
        // atoms or before the previous row's first atom cannot be placed.
        if (!pair_start(line, first, second, at) || first < 1 || second < 1 || first > r.pair_atom_count ||
            second > r.pair_atom_count || first - 1 < last_first) {
          output_printf("error reading start of byPair row\n");
          output_printf("  >  %s\n", echo(line).c_str());
          continue;
        }
      }
      if (texts) {
        const std::optional<std::string> t = block_text(std::string_view(line).substr(at));
        if (!t) continue;
        // The pair is noted only once a text is known to follow it, so a pair standing alone takes
        // up no row.
        if (pairs && row_start) note_pair(r, rows++, first, second, last_first);
        r.strings[static_cast<size_t>(taken++)] = *t;
        continue;
      }
      double v[12];
      // A by-pair line holds one row: the next row starts with its own pair.
      const int64_t room = pairs ? length - taken % length : 12;
      const int n = scan_numbers(std::string_view(line).substr(at), static_cast<int>(std::min<int64_t>(room, 12)), v);
      if (pairs && row_start) {
        if (n == 0) continue;
        note_pair(r, rows++, first, second, last_first);
      }
      for (int i = 0; i < n && taken < total; ++i) {
        r.values[static_cast<size_t>(taken++)] = v[i];
        if (measuring && taken == total) {
          // The rows go from 200 to 410, then 830, and so on. If the limit of 32 bits or the
          // memory is reached, the break leaves taken equal to total, which also ends the outer
          // loop.
          const int64_t grown = int64_t{r.row_count} * 2 + 10;
          if (grown > std::numeric_limits<int32_t>::max() || !grow(r.values, grown * length)) break;
          r.row_count = static_cast<int32_t>(grown);
          total = grown * length;
        }
      }
    }
    // Atoms after the last one that opened a row get the final row number, which closes the last
    // range and leaves theirs empty.
    if (pairs) {
      for (size_t a = static_cast<size_t>(last_first) + 1; a < r.pair_first.size(); ++a)
        r.pair_first[a] = static_cast<int32_t>(rows);
    }
    if (measuring) {
      // An incomplete last row is dropped: 31 values of length 3 make 10 atoms. If nothing was
      // read the count stays 0, and the next BYATOM block measures again.
      const int32_t atoms = static_cast<int32_t>(taken / length);
      r.row_count = atoms;
      set_property_atom_count(atoms);
      if (texts) r.strings.resize(static_cast<size_t>(atoms * length));
      else r.values.resize(static_cast<size_t>(atoms * length));
    }
    return true;
  }

  static bool grow(std::vector<double>& v, int64_t n) {
    // resize reports failure by throwing; turning that into false lets block_values keep the
    // values it already has, which a failed resize leaves untouched.
    try {
      v.resize(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    return true;
  }

  // Row `row` of a by-pair block has the atoms first, second (from 1).
  static void note_pair(property_record& r, int64_t row, long first, long second, long& last_first) {
    // Atoms skipped since the previous row start at this row and so have none. With 4 atoms and
    // the pairs 1-2, 1-3, 3-4, the third row sets entries 1 and 2 to 2, and the end of the block
    // sets entries 3 and 4 to 3. pair_second becomes 1, 2, 3, counted from 0.
    for (long a = last_first + 1; a <= first - 1; ++a) r.pair_first[static_cast<size_t>(a)] = static_cast<int32_t>(row);
    last_first = first - 1;
    r.pair_second[static_cast<size_t>(row)] = static_cast<int32_t>(second - 1);
  }

  // DIPOLE (one row of 3 values) or a charge set (one value per atom).
  std::unique_ptr<property_record> numbers_section(const std::string& word) {
    const int32_t atoms = property_atom_count();
    if (atoms < 1) {
      output_printf("proparc error: unknown number of atoms in '%s'\n", word.c_str());
      return nullptr;
    }
    auto r = std::make_unique<property_record>();
    r->name = word;
    r->property_class = kPropSection;
    const bool dipole = word == "DIPOLE";
    r->row_count = dipole ? 1 : atoms;
    r->vector_length = dipole ? 3 : 1;
    const int64_t total = int64_t{r->row_count} * r->vector_length;
    if (!size_array(r->values, total)) return nullptr;
    int64_t taken = 0;
    std::string l;
    // The number of values or the end of the file ends the section, not an END line, so the atom
    // count has to agree with the file. Surplus numbers on the last line are dropped.
    while (taken < total && m_in.next(l)) {
      double v[9];
      const int n = scan_numbers(l, 9, v);
      for (int i = 0; i < n && taken < total; ++i) r->values[static_cast<size_t>(taken++)] = v[i];
    }
    return r;
  }

  std::unique_ptr<property_record> vibrations_section(const std::string& word) {
    const int32_t atoms = property_atom_count();
    if (atoms < 1) {
      output_printf("proparc error: unknown number of atoms in '%s'\n", word.c_str());
      return nullptr;
    }
    std::string l;
    const bool have = m_in.next(l);
    // On a line of blanks find_first_not_of gives npos; min turns it into the size, so substr
    // returns an empty string instead of throwing.
    const std::string digits = have ? l.substr(std::min(l.find_first_not_of(" \t"), l.size())) : std::string();
    char* end = nullptr;
    // Base 0 also takes prefixed numbers: 0x10 reads as 16 and 010 as 8.
    const long long modes = std::strtoll(digits.c_str(), &end, 0);
    // Each mode holds its frequency and then three displacements per atom: 10 values for 3 atoms.
    const int64_t length = 3 * int64_t{atoms} + 1;
    // The order matters: modes and length are both held to 32 bits first, so their product in the
    // last test cannot overflow 64 bits.
    if (end == digits.c_str() || modes < 1 || modes > std::numeric_limits<int32_t>::max() ||
        length > std::numeric_limits<int32_t>::max() ||
        implausible(modes * length)) {
      // The section cannot be placed without its mode count: skip it.
      output_printf("proparc error: Error reading modes in '%s'\n --> '%s'\n", word.c_str(), echo(l).c_str());
      return nullptr;
    }
    auto r = std::make_unique<property_record>();
    r->name = word;
    r->property_class = kPropVibrations;
    r->row_count = static_cast<int32_t>(modes);
    r->vector_length = static_cast<int32_t>(length);
    if (!size_array(r->values, modes * length) || !size_array(r->strings, modes)) return nullptr;
    // One line per mode, a frequency and perhaps a label. A line without a number still uses up
    // its mode, so the later ones keep their places.
    for (int64_t m = 0; m < modes && m_in.next(l); ++m) {
      double f = 0;
      size_t rest = 0;
      if (scan_numbers(l, 1, &f, &rest) == 1) {
        r->values[static_cast<size_t>(m * length)] = f;
        const std::vector<std::string> label = first_words(std::string_view(l).substr(rest), 1);
        if (!label.empty()) r->strings[static_cast<size_t>(m)] = label[0].substr(0, kPropertyTextMax);
      }
    }
    for (int64_t m = 0; m < modes; ++m) {
      int64_t taken = 0;
      // Each mode starts on a new line, and numbers left over on its last line are dropped. With 3
      // atoms the displacements of the second mode go to indexes 11 to 19, behind its frequency at
      // 10.
      while (taken < length - 1 && m_in.next(l)) {
        double v[12];
        const int n = scan_numbers(l, 12, v);
        for (int i = 0; i < n && taken < length - 1; ++i)
          r->values[static_cast<size_t>(m * length + 1 + taken++)] = v[i];
      }
    }
    return r;
  }

  line_reader m_in;
  int64_t m_bytes;  // size of the file, -1 when not known
};

}  // namespace

property_archive_state& archive_state() {
  // Created on first use and kept until the process ends, so a header read here is still there
  // when the writer asks for it.
  static property_archive_state s;
  return s;
}

void read_property_archive(int* count) {
  if (!process_property_list().empty()) {
    *count = -1;
    return;
  }
  *count = 0;
  char path[1024];
  int len = 0;
  getfilename2_("PROPARC", path, &len, -1, sizeof path);
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  reset_text_line_state();
  struct stat st {};
  // Only a regular file has a size that bounds its content; for anything else -1 switches the
  // plausibility checks off.
  const int64_t bytes = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  {
    // The block confines the C locale to the parsing. In a locale with a decimal comma, C number
    // parsing would stop at the point and read 1.5 as 1.
    c_locale_scope locale;
    archive_reader reader(f, bytes);
    *count = reader.run();
  }
  std::fclose(f);
}

namespace testing {
void reset_property_archive_state() { archive_state().header.reset(); }
}  // namespace testing

}  // namespace ov::graphics
