#include "abinitio/basis/genbasis.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/shells.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/input.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
// The 54 element symbols, two characters each, upper case as in the
// Cartesian block.
constexpr std::string_view kSymbols =
    "H HELIBEB C N O F NENAMGALSIP S CLARK CASCTIV CRMNFECONICUZNGAGEASSEBRKRRBSRY ZRNBMOTCRURHPDAGCDINSNSBTEI XE";

std::string current_directory() {
  std::vector<char> buf(256);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// One record, its line end (LF, with a CR before it) removed, cut to 80
// columns and blank padded; ended tells whether a line end closed it.  False
// at the end of the file with nothing read or on a read error.
bool read_record(FILE* f, std::string& line, bool& ended) {
  std::string raw;
  int c;
  bool any = false;
  ended = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    raw.push_back(static_cast<char>(c));
  }
  if (std::ferror(f) || !any) return false;
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  line = ov::fmt::A(raw, kInputLineWidth);
  return true;
}

bool is_endbas(const std::string& line) { return line.compare(0, 6, "ENDBAS") == 0; }

void blank() { ov::out::write_line(""); }

[[noreturn]] void input_error(const std::string& detail, const std::string& second = "") {
  blank();
  ov::out::write_line("  Error in general basis set input");
  ov::out::write_line(detail);
  if (!second.empty()) ov::out::write_line(second);
  blank();
  ovexit_(1);
}

std::string i2(int64_t v) { return ov::fmt::I(v, 2); }

// Tokens of one line through the input reader's word splitter.  A token that
// runs into column 80 counts as missing, and so does everything after it.
class Tokens {
 public:
  explicit Tokens(const std::string& line) : m_line(line.c_str()) {}
  bool next(std::string& word) {
    if (m_done) return false;
    int32_t len = 0, eol = 0;
    getstr_(m_line, m_pos, len, word, eol);
    if (eol == 1) m_done = true;
    return len > 0 && eol == 0;
  }

 private:
  const char* m_line;
  int32_t m_pos = 1;
  bool m_done = false;
};

// A basis real: a whole token with at least one digit in its mantissa
// ("188.0", "-1.5D-02", "3"), finite; a standard-value word is taken as the
// real conversion takes it.  Anything else ("NAN", "1.0Q5", a lone ".")
// stops the job with the line it stands on.
double real_of(const std::string& token, int32_t line) {
  double v = 0.0;
  const size_t mantissa_end = token.find_first_of("EeDd+-", token[0] == '+' || token[0] == '-' ? 1 : 0);
  const bool digit = token.substr(0, mantissa_end).find_first_of("0123456789") != std::string::npos;
  if (digit && ov::fmt::read_F(token, 0, v) == ov::fmt::ReadStatus::ok && std::isfinite(v)) return v;
  int32_t notfound = 1;
  if (!digit && token.size() <= 8) chkstd_(token, v, notfound);
  if (notfound == 0) return v;
  input_error("  Unable to read \"" + token + "\" as a real number on line " + i2(line));
}

// Numbers a primitive line of each shell type must hold (exponent, then the
// s, p and d columns up to the one the type uses), and the columns the type
// never reads.
int32_t numbers_needed(int32_t type) { return type == 0 ? 2 : type == 1 ? 3 : 4; }
bool column_unused(int32_t type, int32_t pure, int column) {
  if (type == 0) return column != 1;
  if (type == 1) return pure ? column != 2 : column == 3;
  return column != 3;
}
const char* type_name(int32_t type, int32_t pure) { return type == 0 ? "S" : type == 1 ? (pure ? "P" : "SP") : "D"; }

struct ParsedShell {
  int32_t type, pure, n, first;  // first: index into the primitive list
};
struct ParsedBlock {
  int32_t z;
  std::vector<ParsedShell> shells;
};
struct ParsedBasis {
  std::vector<ParsedBlock> blocks;
  std::vector<std::array<double, 4>> primitives;  // exponent, s, p, d
};

int32_t element_of(const std::string& token, int32_t line) {
  if (token[0] < 'A') return icnvt_(token);
  const std::string two = ov::fmt::A(token, 2);
  for (size_t k = 0; k + 1 < kSymbols.size(); k += 2)
    if (kSymbols.substr(k, 2) == two) return static_cast<int32_t>(k / 2 + 1);
  input_error("  Unable to recognize atomic symbol " + two + " found", "  on line " + i2(line));
}

// Lines 1 .. count-1 (1-based; line count is the ENDBAS line).
ParsedBasis parse(const std::vector<std::string>& lines, int32_t count, int32_t pure_d) {
  ParsedBasis basis;
  const int32_t last = count - 1;
  std::string w;
  for (int32_t i = 1; i <= last; ++i) {
    Tokens header(lines[i - 1]);
    if (!header.next(w)) input_error("  Unable to find atomic number or symbol on line " + i2(i));
    ParsedBlock block{element_of(w, i), {}};
    if (!header.next(w)) input_error("  Unable to find number of shells on line " + i2(i));
    const int32_t nshells = icnvt_(w);
    const int32_t block_no = static_cast<int32_t>(basis.blocks.size()) + 1;
    for (int32_t s = 1; s <= nshells; ++s) {
      if (++i > last)
        input_error("  Unexpected end of input encountered while reading shell " + i2(s) + " for atom " +
                    i2(block_no));
      Tokens shell(lines[i - 1]);
      if (!shell.next(w)) input_error("  Unable to find shell type on line " + i2(i));
      ParsedShell sh{};
      if (w == "S") sh = {0, 0, 0, 0};
      else if (w == "P") sh = {1, 1, 0, 0};
      else if (w == "SP") sh = {1, 0, 0, 0};
      else if (w == "D") sh = {2, pure_d, 0, 0};
      else input_error("  Unrecognizable shell type given on line " + i2(i));
      if (!shell.next(w)) input_error("  Unable to find number of gaussians on line " + i2(i));
      sh.n = icnvt_(w);
      // A shell without primitives would break every loop over contractions.
      if (sh.n < 1) input_error("  Number of gaussians must be at least 1 on line " + i2(i));
      sh.first = static_cast<int32_t>(basis.primitives.size());
      const bool sp = sh.type == 1 && sh.pure == 0;
      for (int32_t k = 1; k <= sh.n; ++k) {
        // The ENDBAS line (written or supplied at the end of the file) ends
        // the input inside this shell.
        if (++i >= count)
          input_error("  Unexpected end of input encountered while reading shell " + i2(s) + " for atom " +
                          i2(block_no),
                      "  on line " + i2(i));
        Tokens prim(lines[i - 1]);
        if (!prim.next(w)) input_error("  Unable to find exponent on line " + i2(i));
        std::array<double, 4> p{real_of(w, i), 0.0, 0.0, 0.0};
        int32_t numbers = 1;
        for (int c = 1; c <= 3 && prim.next(w); ++c, ++numbers) p[c] = real_of(w, i);
        // A missing coefficient would silently read as 0, and so would the
        // rest of a number split by a blank; a value in a column the shell
        // never reads is as sure a sign of that.
        const int32_t needed = numbers_needed(sh.type);
        if (numbers < needed && !(sp && numbers == 2))
          input_error("  Too few numbers on line " + i2(i) + " for a primitive of shell type " +
                      type_name(sh.type, sh.pure) + " (" + std::to_string(needed) + " needed)");
        for (int c = 1; c <= 3; ++c)
          if (p[c] != 0.0 && column_unused(sh.type, sh.pure, c))
            input_error("  Number " + std::to_string(c + 1) + " on line " + i2(i) + " is in a column shell type " +
                        type_name(sh.type, sh.pure) + " does not use");
        // The integral code divides by the p coefficient of an sp shell.
        if (sp && p[2] == 0.0) input_error("  Zero or missing p coefficient of an SP shell on line " + i2(i));
        basis.primitives.push_back(p);
      }
      block.shells.push_back(sh);
    }
    basis.blocks.push_back(std::move(block));
  }
  return basis;
}
}  // namespace

int32_t look_for_basis_(std::vector<std::string>& lines, int32_t& count, std::vector<std::string>* why) {
  lines.clear();
  count = 0;
  if (why) why->clear();
  const std::string cwd = current_directory();
  const size_t slash = cwd.rfind('/');
  const std::string dir = slash != std::string::npos ? cwd.substr(slash + 1) : cwd;
  // Each file tried, with the system's reason when it could not be opened.
  std::string path;
  FILE* f = nullptr;
  for (const std::string& name : {dir + ".basis", std::string("basis")}) {
    path = cwd.empty() ? name : cwd + "/" + name;
    if ((f = std::fopen(name.c_str(), "r"))) break;
    if (why) why->push_back(path + ": " + std::strerror(errno));
  }
  if (!f) return 0;
  std::string line;
  bool failed = false, ended = true, last_ended = true;
  while (static_cast<int32_t>(lines.size()) <= kMaxBasisLines) {
    if (!read_record(f, line, ended)) {
      failed = std::ferror(f) != 0;
      break;
    }
    if (line[0] == '!' || line[0] == '#') continue;
    lines.push_back(line);
    last_ended = ended;
  }
  const int read_errno = errno;
  std::fclose(f);
  if (failed) {
    lines.clear();
    if (why) *why = {path + ": " + std::strerror(read_errno)};
    return 0;
  }
  // A last line without its line end may be a number cut part-way (a copy
  // that stopped): the end marker is supplied only after a closed line.
  const bool cut = !last_ended && !lines.empty() && !is_endbas(lines.back()) &&
                   lines.back().find_first_not_of(' ') != std::string::npos;
  if (!cut && (lines.empty() || !is_endbas(lines.back()))) lines.push_back(ov::fmt::A("ENDBAS", kInputLineWidth));
  count = static_cast<int32_t>(lines.size());
  return 1;
}

void fndgbas_(int32_t natoms, const int32_t* z, const int32_t* flags, int64_t shell_capacity, int32_t& nshell,
              int32_t* shell_info, int32_t& nbf, int64_t primitive_capacity, int32_t& nprim, double* EXX,
              double* CXX) {
  std::vector<std::string> lines;
  int32_t count = 0;
  std::vector<std::string> why;
  if (!look_for_basis_(lines, count, &why)) {
    // Named as what it is, before any parsing: not a basis that lacks its
    // end marker.
    blank();
    ov::out::write_line(why.size() > 1 ? "  XBASIS: no basis file could be opened:"
                                       : "  XBASIS: the basis file could not be read:");
    for (const std::string& w : why) ov::out::write_line("    " + w);
    blank();
    ovexit_(1);
  }
  if (count > kMaxBasisLines) {
    ov::out::write_line(ov::fmt::FreeLine().text("WARNING: Too many lines in basis set definition").str());
    ovexit_(1);
  }
  if (!is_endbas(lines.back()))
    input_error("  Unexpected end of input on line " + i2(count) + ": the file ends without a line end or ENDBAS");
  const ParsedBasis basis = parse(lines, count, flags[0] != 0 ? 1 : 0);

  // Shells atom by atom, each atom taking the first block of its element.
  std::vector<const ParsedBlock*> block_of(static_cast<size_t>(natoms), nullptr);
  nshell = 0;
  for (int32_t a = 0; a < natoms; ++a) {
    for (const ParsedBlock& b : basis.blocks)
      if (b.z == z[a]) {
        block_of[a] = &b;
        break;
      }
    if (!block_of[a]) input_error("  Basis set for atomic number " + i2(z[a]) + " has not been specified");
    for (const ParsedShell& s : block_of[a]->shells) {
      if (nshell >= shell_capacity) ov::basis::stop_shell_overflow(nshell, shell_capacity);
      int32_t* rec = shell_info + 5 * static_cast<int64_t>(nshell);
      rec[0] = s.type;
      rec[1] = s.n;
      rec[2] = 0;
      rec[3] = a + 1;
      rec[4] = s.pure;
      ++nshell;
    }
  }

  // Primitives in the same order; first-primitive words follow one another.
  nprim = 0;
  int32_t i = 0;
  for (int32_t a = 0; a < natoms; ++a)
    for (const ParsedShell& s : block_of[a]->shells) {
      if (static_cast<int64_t>(nprim) + s.n > primitive_capacity)
        ov::basis::stop_primitive_overflow(static_cast<int64_t>(nprim) + s.n);
      shell_info[5 * static_cast<int64_t>(i) + 2] = nprim + 1;
      for (int32_t k = 0; k < s.n; ++k) {
        const std::array<double, 4>& p = basis.primitives[static_cast<size_t>(s.first + k)];
        EXX[nprim] = p[0];
        double* c = CXX + 4 * static_cast<int64_t>(nprim);
        c[0] = p[1];
        c[1] = p[2];
        c[2] = p[3];
        c[3] = 0.0;
        ++nprim;
      }
      ++i;
    }

  nbf = ov::basis::count_functions(nshell, shell_info);
  ov::basis::normalize_shells(nshell, shell_info, EXX, CXX, true);
}
