/*
 * Writes a job step's results to a text archive, copies that archive under numbered names, and
 * reads its basis back for a following step. wrarc_ labels the job line through getjob_ and
 * fix_group_label, then sends the sections through one ArchiveFile, whose finish() must succeed
 * before the new text replaces the old. readprevarc_ goes the other way: job line, BASIS label,
 * shell records, primitives, then a copy of arrays and counts to the caller once the checks have
 * passed. Errors in the writer and the reader end the run, while cparc_ prints a message and
 * returns.
 */
#include "abinitio/frame/archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "abinitio/frame/archive_read.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
using ov::fmt::A;
using ov::fmt::D;
using ov::fmt::I;

// Process-wide, so a value set for one archive also applies to the next until it is made negative
// again.
int64_t g_fail_after = -1;

// Writes archive lines into a temporary file beside the archive; any failed
// write is remembered and reported once at the end.
class ArchiveFile {
 public:
  explicit ArchiveFile(const std::string& path) : m_path(path) {
    // The temporary file sits in the archive's own folder so that the later rename stays within
    // one file system; mkstemp replaces the six X's in place.
    m_tmp = path + ".tmpXXXXXX";
    // An empty path leaves exactly the 10 characters ".tmpXXXXXX", so the length test keeps a file
    // of that name from being created in the current directory.
    const int fd = m_tmp.size() > 10 ? mkstemp(m_tmp.data()) : -1;
    if (fd >= 0) m_file = fdopen(fd, "w");
    // fdopen takes over the descriptor only when it succeeds; after a failure it has to be closed
    // here, and the empty file removed.
    if (fd >= 0 && !m_file) close(fd);
    if (!m_file && fd >= 0) std::remove(m_tmp.c_str());
  }
  ~ArchiveFile() {
    if (m_file) std::fclose(m_file);
    // Without a completed rename the temporary file is discarded, so an abandoned write leaves the
    // old archive alone.
    if (!m_done) std::remove(m_tmp.c_str());
  }
  bool opened() const { return m_file != nullptr; }

  void line(const std::string& text) {
    // After the first failure later lines are dropped, which lets callers write section after
    // section without testing each call.
    if (!m_ok) return;
    if (g_fail_after >= 0 && m_lines >= g_fail_after) {
      m_ok = false;
      return;
    }
    m_ok = std::fputs(text.c_str(), m_file) >= 0 && std::fputc('\n', m_file) != EOF;
    ++m_lines;
  }

  // A list of n reals, four to a line.
  void reals(const double* v, int64_t n) {
    std::string l;
    for (int64_t i = 0; i < n; ++i) {
      l += D(v[i], 19, 10, 1);
      // The second test flushes a short last line: n = 7 gives lines of 4 and 3 values, and n = 0
      // gives no line.
      if (i % 4 == 3 || i == n - 1) {
        line(l);
        l.clear();
      }
    }
  }

  // Closes and renames into place; false when anything failed.
  bool finish() {
    // Buffered text may reach the disk only at fclose, so a full disk can show up here even though
    // each fputs succeeded. The pointer is cleared next to keep the destructor from closing the
    // stream twice.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!(m_ok && closed)) return false;
    // On POSIX the rename replaces an existing archive in one step, so a reader sees either the
    // old text or the new one.
    if (std::rename(m_tmp.c_str(), m_path.c_str()) != 0) return false;
    m_done = true;
    return true;
  }

 private:
  std::string m_path, m_tmp;
  FILE* m_file = nullptr;
  bool m_ok = true;
  bool m_done = false;
  int64_t m_lines = 0;
};

std::string fixed(std::string_view s, int n) { return A(s, n); }

// part_way tells a failure after writing began from a file that could not be opened; the first
// prints an extra line, and both end with code 1.
[[noreturn]] void unable_to_write(bool part_way) {
  if (part_way)
    ov::out::write_line(ov::fmt::FreeLine().text("   Error completing Archive (disk full?)").str());
  ov::out::write_line(ov::fmt::FreeLine().text("** Unable to write Archive **").str());
  ovexit_(1);
}

// Contraction coefficients outside 1e-12 < c^2 < 1e12 are written as 0.
double archived_coefficient(double c) {
  // The limits apply to the square, so magnitudes from about 1e-6 to 1e6 survive: 1e-7 squares to
  // 1e-14 and becomes 0, while 2e-6 squares to 4e-12 and is kept.
  const double c2 = c * c;
  return (c2 < 1e-12 || c2 > 1e12) ? 0.0 : c;
}

void zero_small(double* v, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (std::fabs(v[i]) < 1e-8) v[i] = 0.0;
}

// c holds the orbitals one after another, nbf values each, and is changed in place before it is
// written. Each orbital starts a new line, so nbf = nmo = 7 gives 2 lines of energies and 14 of
// coefficients. Offsets are formed in 64 bits because nbf * nmo may exceed 32.
void write_vectors(ArchiveFile& f, const double* ev, double* c, int32_t nbf, int32_t nmo) {
  f.reals(ev, nbf);
  zero_small(c, static_cast<int64_t>(nbf) * nmo);
  for (int32_t k = 0; k < nmo; ++k) f.reals(c + static_cast<int64_t>(k) * nbf, nbf);
}

}  // namespace

namespace ov::archive {
void fail_after_lines(int64_t lines) { g_fail_after = lines; }
}  // namespace ov::archive

void getjob_(int32_t runtype, const int32_t* iopt, std::string& method, std::string& job,
             std::string& freq) {
  // Any nonzero window word selects FU, but it has an effect only when the MP2 word is set too;
  // otherwise the method is HF.
  const bool mp2 = iopt[kOptMp2] != 0, full = iopt[kOptMp2Window] != 0;
  const char* m = mp2 ? (full ? "MP2(FU)" : "MP2(FC)") : "HF";
  method = A(std::string(iopt[kOptUhf] != 0 ? "U" : "R") + m, 8);
  // Run types below 3 ignore the optimisation words; from 3 on, the constraint word puts an X in
  // front of OPT or TSOPT.
  if (runtype < 3) {
    job = A("NOOPT", 8);
  } else {
    const bool x = iopt[kOptConstrain] != 0;
    if (iopt[kOptTsopt] == 1) job = A(x ? "XTSOPT" : "TSOPT", 8);
    else job = A(x ? "XOPT" : "OPT", 8);
  }
  const bool freq_on = iopt[kOptFreq] > 0 && !(mp2 && iopt[kOptModel] == kKeyDirect);
  // Both outcomes are four characters wide, which keeps the group label after it in its columns.
  freq = freq_on ? "FREQ" : "    ";
}

void fix_group_label(char* group, int32_t order) {
  // The label has no terminating null, so its length of 3 is given explicitly.
  const std::string g(group, 3);
  static const char* const kKept[] = {"CS ", "CI ", "DIH", "CIV", "OH ", "KH ", "TD ", "   "};
  bool kept = false;
  for (const char* k : kKept) kept = kept || g == k;
  // A generic label gets the order as its second character: CNV with order 2 becomes C2V, and DNH
  // with order 6 becomes D6H. Running it again with the same order changes nothing.
  if (!kept) group[1] = static_cast<char>('0' + order);
  // Order 1 is caught after the digit is in place: SN becomes S1, then C1. None of the kept labels
  // has a 1 in these two positions.
  if (group[0] == '1' || group[1] == '1') {
    group[0] = 'C';
    group[1] = '1';
    group[2] = ' ';
  }
}

void wrarc_(const ArchiveContent& content) {
  const ArchiveContent& a = content;
  const int32_t unrestricted = a.unrestricted, runtype = a.runtype, ncentres = a.ncentres;
  const std::string_view title1 = a.title1, title2 = a.title2, basis = a.basis;
  const int32_t *ian = a.ian, *shells = a.shells, *iopt = a.iopt;
  const double *xyz = a.xyz, *exx = a.exx, *cxx = a.cxx;
  const int32_t nbf = a.nbf, nshell = a.nshell, nprim = a.nprim, charge = a.charge, mult = a.mult;
  const int32_t status = a.status, nmo = a.nmo, mp2flag = a.mp2flag, nmp2 = a.nmp2, nhess = a.nhess;
  const double *energies = a.energies, *eva = a.eva, *evb = a.evb, *p2a = a.p2a, *p2b = a.p2b;
  double *ca = a.ca, *cb = a.cb;
  const double* hess = a.hess;
  char* group = a.group;
  const int32_t order = a.order, cycle = a.cycle;
  const double cycle_r1 = a.cycle_r1, cycle_r2 = a.cycle_r2;
  const bool uhf = (unrestricted & 1) != 0;
  const std::string path = ov::cmdline::file_for("ARCHIVE");
  ArchiveFile f(path);
  // This must come before the first line(), which writes to the stream without checking that it is
  // open.
  if (path.empty() || !f.opened()) unable_to_write(false);

  // Padding to 80 first guarantees that the cut yields exactly 79 characters, whatever the title's
  // length.
  f.line(fixed(title1, 80).substr(0, 79));
  f.line(fixed(title2, 80).substr(0, 79));

  std::string method, job, freq;
  getjob_(runtype, iopt, method, job, freq);
  // The label is changed in the caller's storage, so this has to run before the job line reads it.
  fix_group_label(group, order);
  // Eight integers fill columns 1-32, the method 34-41, the basis 43-57, the job 59-66, the
  // frequency label 68-71 and the group 73-75. The reader takes these fields by position, so a
  // change of width here must be matched there.
  f.line(I(ncentres, 4) + I(nbf, 4) + I(nshell, 4) + I(nprim, 4) + I(charge, 4) + I(mult, 4) +
         I(nmo, 4) + I(status, 4) + " " + method + " " + fixed(basis, 15) + " " + job + " " + freq +
         " " + std::string(group, 3));

  f.line(A("GEOMETRY", 8));
  // Inside this loop a is the atom index and hides the outer a, which is the content.
  for (int32_t a = 0; a < ncentres; ++a)
    f.line(I(ian[a], 3) + ov::fmt::F(xyz[3 * a], 14, 7) + ov::fmt::F(xyz[3 * a + 1], 14, 7) +
           ov::fmt::F(xyz[3 * a + 2], 14, 7));

  f.line(A("BASIS", 8));
  for (int32_t s = 0; s < nshell; ++s) {
    std::string l;
    for (int k = 0; k < 5; ++k) l += I(shells[5 * s + k], 4);
    f.line(l);
  }
  for (int32_t p = 0; p < nprim; ++p) {
    f.reals(exx + p, 1);
    // The filtered coefficients go into a local copy, so the caller's basis stays exact even where
    // the file holds 0.
    double c[4];
    for (int k = 0; k < 4; ++k) c[k] = archived_coefficient(cxx[4 * p + k]);
    f.reals(c, 4);
  }

  f.line(A("ENERGY", 8));
  f.reals(energies, 2);

  f.line(A("WAVEFUNC", 8) + "    " + fixed(basis, 15));
  write_vectors(f, eva, ca, nbf, nmo);
  if (uhf) {
    f.line(A("BETA", 8));
    write_vectors(f, evb, cb, nbf, nmo);
  }

  if (mp2flag & 1) {
    f.line(A("MP2DENS", 8));
    f.reals(p2a, nmp2);
    if (uhf) {
      f.line(A("BETA", 8));
      f.reals(p2b, nmp2);
    }
  }

  if (nhess >= 1) {
    f.line(A("HESSIAN", 8) + "  " + fixed(basis, 15));
    f.line(I(nhess, 4));
    const int64_t n = nhess;
    std::vector<double> row(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      // For nhess = 6 and status below 1 the rows hold 1 to 6 values, 8 lines in all; with status
      // 1 or more each row holds 6, which makes 12 lines.
      const int64_t len = status < 1 ? i + 1 : n;
      // Small elements are zeroed in the written rows only: the caller's
      // matrix is the optimiser's live Hessian, and a checkpoint must not
      // change the next step.
      for (int64_t j = 0; j < len; ++j) {
        // Row i is gathered across columns, since the matrix is stored column by column; element
        // (2,1) is hess[1].
        const double h = hess[i + j * n];
        row[static_cast<size_t>(j)] = status < 1 && std::fabs(h) < 1e-8 ? 0.0 : h;
      }
      f.reals(row.data(), len);
    }
  }

  if (cycle >= 1) {
    f.line(A("OPTCYC", 8));
    f.line(" " + I(cycle, 5) + ov::fmt::F(cycle_r1, 10, 6) + ov::fmt::F(cycle_r2, 10, 6));
  }

  // The rename happens here, so the notice below can appear only once the new archive is in place.
  if (!f.finish()) unable_to_write(true);

  if (iopt[kOptPrint] >= 2) {
    ov::out::write_line("");
    ov::out::write_line("    ** Archive file written **");
    ov::out::write_line("");
  }
}

void cparc_(const char* name, int32_t n) {
  std::string dest;
  // The name ends at its first blank or null, so both blank-padded and ordinary C strings work.
  for (const char* p = name; *p && *p != ' '; ++p) dest.push_back(*p);
  // A bare name goes beside the job's work base, not into the current
  // directory, which jobs started from one folder share.
  if (dest.find('/') == std::string::npos) {
    const std::string input = ov::cmdline::file_for("INPUT");
    const size_t slash = input.rfind('/');
    if (slash != std::string::npos) dest = input.substr(0, slash + 1) + dest;
  }
  if (n > 0) {
    char num[16];
    // Four digits are a minimum: 12 gives ".0012", and a larger number simply takes more digits,
    // for which the buffer has room.
    std::snprintf(num, sizeof num, ".%04d", n);
    dest += num;
  }
  const std::string src = ov::cmdline::file_for("ARCHIVE");
  // The source is opened before the destination, so a missing archive neither creates an empty
  // copy nor truncates an older one.
  FILE* in = src.empty() ? nullptr : std::fopen(src.c_str(), "rb");
  if (!in) {
    QV_printf("Error opening intermediate archive file\n");
    return;
  }
  FILE* out = std::fopen(dest.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    QV_printf("Error opening temporary archive file\n");
    return;
  }
  // c is an int so that EOF stays distinct from every byte value. Starting last at a newline means
  // an empty archive gives an empty copy, while a nonempty one without a final newline gains one.
  int c, last = '\n';
  while ((c = std::fgetc(in)) != EOF) {
    std::fputc(c, out);
    last = c;
  }
  if (last != '\n') std::fputc('\n', out);
  std::fclose(in);
  std::fclose(out);
}

void readprevarc_(std::string& basis, int32_t& nshell, int32_t& nbf, int32_t& nprim, int32_t* shells,
                  double* exx, double* cxx, int32_t maxshell, int32_t maxprim, int32_t natoms) {
  using ov::archive::damaged;
  using ov::archive::need_columns;
  using ov::archive::next_or_damaged;
  using ov::archive::num;
  using ov::archive::quoted;
  ov::archive::Reader arc(ov::cmdline::file_for("PREVARC"));
  if (!arc.is_open()) {
    static const char kText[] = "Cannot read basis from previous archive";
    ovexitsf_(1, kText, static_cast<int>(sizeof kText - 1));
  }

  std::string line;
  next_or_damaged(arc, line, "the first title line");
  next_or_damaged(arc, line, "the second title line");
  const std::string job_line = "the job line: eight integers of 4 columns, method and basis name";
  next_or_damaged(arc, line, job_line);
  need_columns(arc, line, ov::archive::kJobLineColumns, job_line);
  // In file order: atoms, functions, shells, primitives, charge, multiplicity, orbitals and
  // status. The first four are used here.
  int32_t counts[8] = {};
  {
    ov::fmt::ColumnReader r(line);
    for (int32_t& c : counts) r.I(4, c);
    std::string method, name;
    r.X(1).A(8, method).X(1).A(15, name);
    if (!r.ok()) damaged(arc.line_number(), job_line, quoted(line));
    basis = name;
  }
  const int32_t arc_atoms = counts[0], want_nbf = counts[1], want_shells = counts[2], want_prims = counts[3];
  if (arc_atoms < 0 || want_shells < 0 || want_prims < 0 || want_nbf < 0)
    damaged(arc.line_number(), "counts of 0 or more", quoted(line));
  // The room is checked before the vectors below are sized, so their lengths are bounded by the
  // caller's limits.
  if (want_shells > maxshell) {
    ov::out::write_line("");
    ov::out::write_line("  Previous archive holds " + std::to_string(want_shells) +
                        " shells; at most " + std::to_string(maxshell) + " fit");
    ov::out::write_line("");
    ovexit_(86);
  }
  if (want_prims > maxprim) {
    ov::out::write_line("");
    ov::out::write_line("  Previous archive holds " + std::to_string(want_prims) +
                        " primitives; at most " + std::to_string(maxprim) + " fit");
    ov::out::write_line("");
    ovexit_(87);
  }

  for (;;) {
    if (!arc.next(line)) {
      static const char kText[] = "Cannot find basis in previous archive";
      ovexitsf_(1, kText, static_cast<int>(sizeof kText - 1));
    }
    // The label normally carries trailing blanks; the second form accepts a line whose blanks were
    // stripped. The geometry lines in between are passed over unparsed.
    if (line.compare(0, 6, "BASIS ") == 0 || line == "BASIS") break;
  }

  // Everything is read and checked here first: the caller's arrays receive
  // only a basis that every later stage can index.
  std::vector<int32_t> sh(5 * static_cast<size_t>(want_shells));
  std::vector<double> ex(static_cast<size_t>(want_prims)), cx(4 * static_cast<size_t>(want_prims));
  // The stricter of the two atom counts applies, so a shell cannot point past the archive's atoms
  // or the job's.
  const int32_t atoms = std::min(arc_atoms, natoms);
  int32_t last_atom = 1;
  for (int32_t s = 1; s <= want_shells; ++s) {
    const std::string expected = "shell record " + num(s) + " of " + num(want_shells) + ": five integers of 4 columns";
    next_or_damaged(arc, line, expected);
    need_columns(arc, line, ov::archive::kShellColumns, expected);
    int32_t* rec = sh.data() + 5 * static_cast<size_t>(s - 1);
    ov::fmt::ColumnReader r(line);
    for (int k = 0; k < 5; ++k) r.I(4, rec[k]);
    if (!r.ok()) damaged(arc.line_number(), expected, quoted(line));
    ov::archive::check_shell_record(arc, line, rec, want_prims, atoms, last_atom);
  }
  const int64_t counted = ov::archive::shell_functions(want_shells, sh.data());
  if (counted != want_nbf)
    damaged(3, "shells of " + num(want_nbf) + " functions, as the job line says",
            num(counted) + " functions in the shell records");
  // One list of n reals, four to a record, each of its fields written.
  auto reals = [&](double* out, int n, const std::string& expected) {
    next_or_damaged(arc, line, expected);
    need_columns(arc, line, static_cast<size_t>(n) * ov::archive::kRealWidth, expected);
    ov::fmt::ColumnReader r(line);
    for (int k = 0; k < n; ++k) r.D(ov::archive::kRealWidth, 10, out[k]);
    bool finite = true;
    for (int k = 0; k < n; ++k) finite = finite && std::isfinite(out[k]);
    if (!r.ok() || !finite) damaged(arc.line_number(), expected, quoted(line));
  };
  for (int32_t p = 1; p <= want_prims; ++p) {
    reals(ex.data() + (p - 1), 1, "primitive " + num(p) + " (its exponent)");
    reals(cx.data() + 4 * static_cast<size_t>(p - 1), 4, "primitive " + num(p) + " (its 4 coefficients)");
  }

  // An sp shell needs its p coefficient on every primitive: the integral
  // code divides by it.
  for (int32_t s = 0; s < want_shells; ++s) {
    const int32_t* rec = sh.data() + 5 * static_cast<size_t>(s);
    if (rec[0] != 1) continue;
    // Primitive numbers count from 1 and slot 1 holds the p coefficient. A shell with first
    // primitive 4 and three primitives tests cx[13], cx[17] and cx[21]. A p coefficient that the
    // writer reduced to 0 is refused here as well.
    for (int32_t p = rec[2]; p < rec[2] + rec[1]; ++p) {
      if (cx[4 * static_cast<size_t>(p - 1) + 1] == 0.0) {
        ov::out::write_line("");
        ov::out::write_line("  Error in general basis set input");
        ov::out::write_line("  Shell " + I(s + 1, 2) + " of the previous archive is an SP shell with a zero P coefficient");
        ov::out::write_line("");
        ovexit_(1);
      }
    }
  }
  std::copy(sh.begin(), sh.end(), shells);
  std::copy(ex.begin(), ex.end(), exx);
  std::copy(cx.begin(), cx.end(), cxx);
  nbf = want_nbf;
  nshell = want_shells;
  nprim = want_prims;
}
