#include "abinitio/frame/startup.h"

#include <csignal>
#include <cstring>
#include <string>

#include "abinitio/frame/exit.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {
volatile sig_atomic_t soft_kill = 0;

// Index of the last argument that begins with "*PATH*", or 0 when none does
// (the program itself, position 0, is never taken).
size_t path_argument() {
  const auto& a = ov::cmdline::args();
  for (size_t k = a.size(); k-- > 1;)
    if (a[k].compare(0, 6, "*PATH*") == 0) return k;
  return 0;
}

void path_of(const char* descriptor, char* path, int cap) {
  int len = 0;
  getfilename2_(descriptor, path, &len, -1, cap);
}
}  // namespace

bool gradient_file_mode() {
  const size_t k = path_argument();
  if (k < 2) return false;
  const std::string& before = ov::cmdline::args()[k - 1];
  return before == "Gradfeed.exe" || before == "Gradfeed";
}

void setupmain_(char* inpath, char* outpath, int inlen, int outlen) {
  // Call-backs first, so a path that does not fit already ends as the engine.
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  if (gradient_file_mode()) {
    char stale[kPathCap];
    path_of("QCGRAD", stale, kPathCap);
    if (stale[0]) std::remove(stale);
    path_of("JBGRAD", stale, kPathCap);
    if (stale[0]) std::remove(stale);
    path_of("TMPGIN", inpath, inlen);
    path_of("VOUT", outpath, outlen);
  } else {
    path_of("INPUT", inpath, inlen);
    path_of("OUT", outpath, outlen);
  }
}

void set_soft_kill_(int /*signal*/) { soft_kill = 1; }

void f_signal_() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = set_soft_kill_;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // stays installed for later signals
  sigaction(SIGTERM, &sa, nullptr);
}

int do_soft_kill_() { return soft_kill == 1 ? 1 : 0; }

namespace {
// Columns 81 on of a record that hold text (anything but a blank, a tab or
// the CR of a CR LF line end), as the first and last such column; 0 when
// there is none.
struct Overhang {
  int64_t first = 0, last = 0;  // a record may be longer than 2^31 bytes
  void mark(int64_t col) {
    if (first == 0) first = col;
    last = col;
  }
};

// One record: its first 80 columns, blank-padded; a CR ending it is dropped.
// With drop_bom a UTF-8 byte-order mark opening the record is skipped (the
// first record of a file, as some editors save it).  False at the end of the
// file with nothing read.
bool read_record(FILE* in, char* line, bool drop_bom, Overhang& over) {
  std::memset(line, ' ', kInputLineWidth);
  over = Overhang{};
  int c = std::fgetc(in);
  if (c == EOF) return false;
  int64_t col = 0;
  bool cr_pending = false;  // a CR beyond column 80 is text unless it ends the record
  int64_t cr_col = 0;
  auto put = [&](int ch) {
    ++col;
    if (col <= kInputLineWidth) {
      line[col - 1] = static_cast<char>(ch);
      return;
    }
    if (cr_pending) over.mark(cr_col);
    cr_pending = ch == '\r';
    if (cr_pending) cr_col = col;
    else if (ch != ' ' && ch != '\t') over.mark(col);
  };
  if (drop_bom) {
    static const int kBom[3] = {0xEF, 0xBB, 0xBF};
    int matched = 0;
    while (matched < 3 && c == kBom[matched]) {
      ++matched;
      c = std::fgetc(in);
    }
    if (matched < 3)
      for (int k = 0; k < matched; ++k) put(kBom[k]);
  }
  for (; c != EOF && c != '\n'; c = std::fgetc(in)) put(c);
  if (col >= 1 && col <= kInputLineWidth && line[col - 1] == '\r') line[col - 1] = ' ';
  return true;
}

bool is_end_marker(const std::string& word) {
  return word.compare(0, 6, "ENDJOB") == 0 || word.compare(0, 7, "ENDCART") == 0;
}

std::string first_word(const char* line, int32_t& len) {
  int32_t pos = 1, eol = 0;
  std::string word;
  getstr_(line, pos, len, word, eol);
  return word;
}
}  // namespace

int32_t collect_input_lines(FILE* in, char (*lines)[kInputLineWidth], int32_t capacity) {
  int32_t i = 1;
  while (i <= capacity) {
    char* line = lines[i - 1];
    Overhang over;
    if (!read_record(in, line, i == 1, over)) break;
    // The reader sees 80 columns; text beyond them would be lost without a word.
    if (over.first > 0)
      input_fail("Input line " + std::to_string(i) + " is longer than 80 columns (text in column" +
                 (over.first == over.last ? " " + std::to_string(over.first)
                                          : "s " + std::to_string(over.first) + "-" + std::to_string(over.last)) +
                 ")");
    caplines_(1, &lines[i - 1]);
    int32_t len = 0;
    const std::string word = first_word(line, len);
    if (len > 0) {
      if (is_end_marker(word)) return i;
      if (i >= capacity) {
        QV_printf("  Too many atoms for job, or invalid input file.\n");
        QV_printf("  The maximum number of atoms is 201.\n");
        ovexit_(1);
      }
    }
    ++i;
  }
  // Without an end marker nlines is the first line not filled, kept inside
  // the line array.
  return i > capacity ? capacity : i;
}

void require_job_lines(const char (*lines)[kInputLineWidth], int32_t nlines) {
  for (int32_t i = 1; i <= nlines; ++i) {
    int32_t len = 0;
    const std::string word = first_word(lines[i - 1], len);
    if (len > 0 && !is_end_marker(word)) return;
  }
  input_fail("Unable to find Z-matrix or Cartesian input");
}
