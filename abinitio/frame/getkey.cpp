// The keyword block: lines up to the first whose first word is not "C", split
// into KEY, KEY=VALUE, KEY= VALUE, KEY =VALUE and KEY = VALUE pairs.
#include <string>
#include <vector>

#include "abinitio/frame/input.h"
#include "utils/format.h"

namespace {
struct Word {
  std::string text;
  int32_t len = 0;
  int32_t eol = 0;
  bool none() const { return len == 0; }
};

class LineWords {
 public:
  explicit LineWords(const char* line) : m_line(line) {}
  Word next() {
    Word w;
    if (m_done) return w;
    fndkey_(m_line, m_pos, w.len, w.text, w.eol);
    if (w.eol == 1) m_done = true;  // fndkey_ starts over at column 1 after the end
    return w;
  }

 private:
  const char* m_line;
  int32_t m_pos = 1;
  bool m_done = false;
};

std::string field(const std::string& s) { return ov::fmt::A(s, kKeyWidth); }

[[noreturn]] void no_value(const std::string& key) {
  input_fail("Unable to find value for keyword" + ov::fmt::A(key, 8));
}

// Index (0-based) of the last line of the block that starts at line q0.
int32_t block_end(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t q0) {
  for (int32_t i = q0; i < nlines; ++i) {
    int32_t pos = 1, len = 0, eol = 0;
    std::string first;
    fndkey_(lines[i], pos, len, first, eol);
    const bool continues = first == "C" || (len > 0 && eol == 1);
    if (!continues) return i;
  }
  input_fail("Unable to locate end of keyword input");
}
}  // namespace

void getkey_(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t& q, int32_t& nkeys,
             std::vector<std::string>& keys, std::vector<std::string>& values) {
  keys.clear();
  values.clear();
  const int32_t first = q - 1;
  const int32_t last = block_end(lines, nlines, first);

  auto add = [&](const std::string& k, const std::string& v) {
    keys.push_back(field(k));
    values.push_back(field(v));
  };
  for (int32_t i = first; i <= last; ++i) {
    LineWords words(lines[i]);
    // The line collection refuses text beyond column 80, so a word that ends
    // in column 80 is whole and counts like any other.
    Word w = words.next();
    while (!w.none()) {
      const size_t eq = w.text.find('=');
      if (eq == std::string::npos) {
        const Word peek = words.next();
        if (peek.text == "=") {
          const Word v = words.next();
          if (v.none()) no_value(w.text);
          add(w.text, v.text);
          w = words.next();
        } else if (!peek.none() && peek.text[0] == '=') {
          add(w.text, peek.text.substr(1));
          w = words.next();
        } else {
          add(w.text, "");
          w = peek;  // read again as the next key
        }
      } else if (eq + 1 == w.text.size()) {
        const Word v = words.next();
        if (v.none()) no_value(w.text.substr(0, eq));
        add(w.text.substr(0, eq), v.text);
        w = words.next();
      } else {
        add(w.text.substr(0, eq), w.text.substr(eq + 1));
        w = words.next();
      }
    }
  }
  nkeys = static_cast<int32_t>(keys.size());
  q = last + 2;
}
