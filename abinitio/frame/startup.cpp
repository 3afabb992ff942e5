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
// One record: its first 80 columns, blank-padded; a CR ending it is dropped.
// False at the end of the file with nothing read.
bool read_record(FILE* in, char* line) {
  std::memset(line, ' ', kInputLineWidth);
  int c = std::fgetc(in);
  if (c == EOF) return false;
  int n = 0;
  int last = -1;
  for (; c != EOF && c != '\n'; c = std::fgetc(in)) {
    if (n < kInputLineWidth) line[n] = static_cast<char>(c);
    last = n;
    ++n;
  }
  if (last >= 0 && last < kInputLineWidth && line[last] == '\r') line[last] = ' ';
  return true;
}
}  // namespace

int32_t collect_input_lines(FILE* in, char (*lines)[kInputLineWidth], int32_t capacity) {
  int32_t i = 1;
  while (i <= capacity) {
    char* line = lines[i - 1];
    if (!read_record(in, line)) break;
    caplines_(1, &lines[i - 1]);
    int32_t pos = 1, len = 0, eol = 0;
    std::string word;
    getstr_(line, pos, len, word, eol);
    if (len > 0) {
      if (word.compare(0, 6, "ENDJOB") == 0 || word.compare(0, 7, "ENDCART") == 0) return i;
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
