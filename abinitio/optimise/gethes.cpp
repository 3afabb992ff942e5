// Initial Hessian and the rotation of the optimiser's Cartesian arrays.
#include "abinitio/optimise/gethes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

// Single-precision constants of the guesses, widened as they always were.
constexpr double kZWeight = static_cast<double>(0.01f);
// Widening keeps the float's rounding: 0.1f becomes 0.10000000149, so atom 3 gets
// 1.3000000044703484 in freezehess_, not 1.3. Plain double literals would change results in the
// last digits.
constexpr double kOne = static_cast<double>(1.0f);
constexpr double kFrozenStep = static_cast<double>(0.1f);
constexpr double kFrozenY = static_cast<double>(2e-2f);
constexpr double kFrozenZ = static_cast<double>(4e-2f);

// Records of a formatted sequential file; a CR before the line end is part of
// the line end, not of the record.
class Records {
 public:
  // Holds a reference to the caller's stream, which must outlive the reader and keeps the read
  // position.
  explicit Records(std::ifstream& in) : m_in(in) {}
  bool next(std::string& line) {
    // False means end of input; a last record without a line end is still delivered.
    if (!std::getline(m_in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

 private:
  std::ifstream& m_in;
};

// Common end for an archive that stops early or has an unreadable field. The message is flushed
// before ovexit_, since control does not come back here.
[[noreturn]] void no_hessian() {
  write_line("");
  write_line("  No Hessian information found on archive");
  write_line("");
  ov::out::flush_unit();
  ovexit_(1);
}

// The first integer (I4) of an 8I4 record, or the eighth.
bool integer_field(const std::string& record, int field, int32_t& v) {
  // The eight fields are read together, so a bad field anywhere in the record fails the call and
  // leaves v untouched. field counts from 1 to 8.
  int32_t vals[8] = {};
  fmt::ColumnReader r(record);
  for (int32_t& x : vals) r.I(4, x);
  if (!r.ok()) return false;
  v = vals[field - 1];
  return true;
}

// The HESSIAN section of the previous archive into H (n x n, both triangles).
// false when the file does not open; every damaged or foreign section ends
// the run.  The rows go to a scratch matrix first so that no partial matrix
// is ever handed on.
bool read_archive_hessian(int32_t n, int32_t& symcheck, double* H) {
  const std::string path = ov::cmdline::file_for("PREVARC");
  std::ifstream in;
  if (!path.empty()) in.open(path);
  if (!in) {
    write_line("");
    write_line("  Trying to read from nonexistent archive (2)");
    write_line("");
    return false;
  }
  Records rec(in);
  std::string line, title2, job;
  if (!rec.next(line) || !rec.next(title2) || !rec.next(job)) no_hessian();
  // A frequency checkpoint stores full rows of an unfinished Hessian.
  if (fmt::rtrim(title2) == "  NUMERICAL FREQUENCY:  CHECKPOINT") {
    write_line("  Archive Hessian is an unfinished frequency checkpoint");
    ov::out::flush_unit();
    ovexit_(1);
  }
  int32_t status = 0;
  if (!integer_field(job, 8, status)) no_hessian();
  // Overrides the -1 that gethes_ set beforehand; another status leaves symcheck as it was.
  if (std::abs(status) == 99) symcheck = 0;

  std::string label, qualifier;
  // Skips records until columns 1-7 read HESSIAN, so sections before it need no parsing. Running
  // out of records ends the run, which also bounds the loop.
  for (;;) {
    if (!rec.next(line)) no_hessian();
    fmt::ColumnReader r(line);
    r.A(7, label).X(2).A(10, qualifier);
    if (label == "HESSIAN") break;
  }
  // The qualifier is columns 10-19, kept at full width, so a blank one compares equal to ten
  // spaces.
  if (qualifier == std::string(10, ' ')) {
    write_line("  Hessian will be taken from archive file");
    write_line("");
  } else {
    write_line(fmt::FreeLine().text("  Hessian from ").text(qualifier).text(" calculation used.").str());
  }
  int32_t stored = 0;
  if (!rec.next(line) || !integer_field(line, 1, stored)) no_hessian();
  // Checked before the rows are read, because n fixes both the size of the scratch matrix and the
  // number of records expected.
  if (stored != n) {
    write_line("");
    write_line("  Call from GETHES");
    write_line("    Hessian on archive file has " + fmt::I(stored, 3) + " parameters");
    write_line("    Current system has " + fmt::I(n, 3) + " parameters");
    write_line("    Archive entry incompatible with current system");
    ov::out::flush_unit();
    ovexit_(1);
  }
  const int64_t ld = n;
  std::vector<double> rows(static_cast<size_t>(ld * ld), 0.0);
  const ov::mat::Sq<double> T{rows.data(), ld};
  // The lower triangle comes row by row, up to four elements a record, and a new row starts a new
  // record. Row 6 takes two records (columns 1-4, then 5-6); n = 9 takes 15 records for 45
  // elements.
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= i; j += 4) {
      if (!rec.next(line)) no_hessian();
      fmt::ColumnReader r(line);
      for (int64_t k = j; k <= std::min(i, j + 3); ++k) r.D(19, 10, T(i, k));
      if (!r.ok()) no_hessian();
    }
  const ov::mat::Sq<double> M{H, ld};
  // Reached after the last element has parsed. The upper triangle is mirrored from the lower:
  // M(2,5) takes T(5,2).
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) M(i, j) = i >= j ? T(i, j) : T(j, i);
  return true;
}

}  // namespace

// Lays down the diagonal guess first, lets the archive overwrite it when the source asks for one,
// and turns the result last, so H is usable even when no archive opens.
void gethes_(const int32_t& natoms, const int32_t& n, const int32_t* Z, const double* R, int32_t* iopt,
             int32_t& symcheck, double* work, double* H) {
  int32_t source = iopt[kOptHessian];
  // Written back to the option words, so later readers of kOptHessian see 6; the choice made for 0
  // below stays local.
  if (source == -10) {
    source = 6;
    iopt[kOptHessian] = 6;
  }
  if (source == 0) source = iopt[kOptTsopt] == 1 ? 8 : 5;
  symcheck = -1;

  const int64_t ld = n;
  // Clears whatever the caller left in H, as the guess writes the diagonal alone.
  std::fill(H, H + ld * ld, 0.0);
  const ov::mat::Sq<double> M{H, ld};
  if (n == 3 * natoms) {
    for (int64_t a = 0; a < natoms; ++a)
      for (int64_t c = 1; c <= 3; ++c) M(3 * a + c, 3 * a + c) = 1.0 + kZWeight * Z[a];
  } else {
    for (int64_t i = 1; i <= n; ++i) M(i, i) = 1.0;
  }

  // The magnitude picks where the Hessian comes from, while the turning below tests the signed
  // value: -7 reads the archive like 7 but is not turned.
  const int32_t size = std::abs(source);
  if (size == 1 || size >= 9) {
    write_line(fmt::FreeLine().text("Warning! Partial Hessian read not implemented").str());
  } else if (size == 3) {
    write_line(fmt::FreeLine().text("Warning! Internal coordinates not implemented").str());
  } else if (size == 4) {
    write_line(fmt::FreeLine().text("Warning! Partial hessian calculation not implemented").str());
  } else if (size == 6) {
    write_line(fmt::FreeLine().text("  Hessian initialized as a unit matrix").str());
  } else {
    // Sources 2, 5, 7 and 8 by magnitude. The result may be ignored because false means H still
    // holds the guess.
    read_archive_hessian(n, symcheck, H);
  }

  // For source 1 this turns the guess itself; its atom blocks are multiples of the unit matrix, so
  // they change by rounding at most.
  if (source == 1 || source == 2 || source == 7) {
    int32_t rotate = 0;
    chkrot_(R, iopt[kOptPrint], rotate);
    if (rotate & 1) rothes_(natoms, n, R, work, H);
  }
}

void chkrot_(const double* R, const int32_t& print, int32_t& rotate) {
  // The diagonal is enough for a true rotation: its columns have unit length, so three ones there
  // force the other elements to 0. The comparison is exact, and 1 - 1e-16 already counts as a
  // rotation.
  rotate = (R[0] == 1.0 && R[4] == 1.0 && R[8] == 1.0) ? 0 : -1;
  if (print <= 3) return;
  write_line("");
  write_line("ROTATE = " + fmt::I(rotate, 3));
  write_line(fmt::FreeLine().text("The Rotation Matrix").str());
  for (int r = 0; r < 3; ++r) {
    std::string line = " ";
    // R is in column order, so r + 3c walks along a row and the listing reads as the matrix is
    // written.
    for (int c = 0; c < 3; ++c) line += fmt::F(R[r + 3 * c], 12, 6);
    write_line(line);
  }
}

void rothes_(const int32_t& natoms, const int32_t& n, const double* R, double* work, double* H) {
  const ov::mat::Sq<const double> Rm{R, 3};
  const ov::mat::Sq<double> W{work, 3};
  const ov::mat::Sq<double> M{H, n};
  // Only the atoms whose rows the matrix holds.
  const int64_t blocks = std::min<int64_t>(natoms, n / 3);
  // Blocks do not depend on one another, so H can be turned in place, block by block. With n = 7
  // and three atoms, two blocks are turned and the seventh row and column stay.
  for (int64_t I = 0; I < blocks; ++I)
    for (int64_t J = 0; J < blocks; ++J) {
      const int64_t r0 = 3 * I, c0 = 3 * J;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
          double s = 0.0;
          // First half, W = R B. It goes to work because the block's old elements are needed until
          // its last product is formed.
          for (int k = 1; k <= 3; ++k) s += Rm(i, k) * M(r0 + k, c0 + j);
          W(i, j) = s;
        }
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
          double s = 0.0;
          // Second half, B = W R^T; the transpose shows as Rm(j, k).
          for (int k = 1; k <= 3; ++k) s += W(i, k) * Rm(j, k);
          M(r0 + i, c0 + j) = s;
        }
    }
}

void rotdg_(const int32_t& natoms, const double* R, double* A, double* B, double* v, double* w) {
  const int64_t count = 3 * static_cast<int64_t>(natoms);
  // A and B collect the sums, so they must not overlap v or w: this clearing would wipe the input.
  std::fill(A, A + count, 0.0);
  std::fill(B, B + count, 0.0);
  const ov::mat::Sq<const double> Rm{R, 3};
  for (int64_t a = 0; a < natoms; ++a)
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) {
        A[3 * a + i - 1] += Rm(i, k) * v[3 * a + k - 1];
        B[3 * a + i - 1] += Rm(i, k) * w[3 * a + k - 1];
      }
  // Copied back after the sums are complete, since x, y and z of an atom each need its three old
  // values.
  std::copy(A, A + count, v);
  std::copy(B, B + count, w);
}

void freezehess_(const int32_t& natoms, const int32_t& n, double* H, const int32_t* frozen) {
  const ov::mat::Sq<double> M{H, n};
  for (int64_t I = 1; I <= natoms; ++I) {
    // A flag of 0 selects the atom for replacement; nonzero leaves it alone.
    if (frozen[I - 1] != 0) continue;
    const int64_t r0 = 3 * (I - 1);
    // Clears the atom's three rows and columns over the full matrix, its own block included, so
    // the diagonal must be written afterwards. n must reach 3I for a selected atom I.
    for (int64_t k = 1; k <= n; ++k)
      for (int c = 1; c <= 3; ++c) {
        M(r0 + c, k) = 0.0;
        M(k, r0 + c) = 0.0;
      }
    const double e = kOne + kFrozenStep * static_cast<double>(I);
    M(r0 + 1, r0 + 1) = e;
    M(r0 + 2, r0 + 2) = e + kFrozenY;
    M(r0 + 3, r0 + 3) = e + kFrozenZ;
  }
}
