/*
 * Loads the numerical basis of each element in the shared table `dft_tables()` from one big-endian
 * binary file. Every record ends in a trailer giving its nuclear charge and its begin and end
 * offsets, so the file is walked from its last record towards its first until each table entry has
 * a record. Only then are the record bodies read, in table order, into radial grids, potentials
 * and functions. The table entries must already carry Z and ndim and have their arrays sized,
 * since reading checks against them. Structural errors go to `dft_fatal`, while lesser mismatches
 * are just printed or warned about.
 */
#include "graphics/grid/numerical/basisfile.h"

#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/common/text.h"
#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/numerical/support.h"
#include "platform/paths/paths.h"

namespace ov::graphics::grid {

namespace {

// An empty path means that no override is set.
std::string& override_path() {
  static std::string path;
  return path;
}

// Used both to match nuclear charges and to compare the sum of occupations with Z.
constexpr double kZTolerance = 1e-14;
constexpr const char* kRecordRead = "in reading basis record";

// Assembling the value by shifts makes the result independent of the host's byte order: 00 00 01
// 2C gives 300. The bytes are widened to unsigned first so that a high top byte cannot overflow a
// signed int.
int32_t be_int32(const unsigned char* b) {
  const uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

double be_real64(const unsigned char* b) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = (v << 8) | b[k];
  double out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// The offsets are stored as doubles, and `end` - `begin` covers the whole record, trailer
// included.
struct Trailer {
  double z = 0, begin = 0, end = 0;
};

Trailer read_trailer(FILE* f, const char* text) {
  unsigned char b[kTrailerBytes];
  read_or_fail(b, 1, sizeof b, f, text);
  return {be_real64(b), be_real64(b + 8), be_real64(b + 16)};
}

// A whole, non-negative file offset that a double holds exactly.
bool whole_offset(double v) { return v >= 0 && v <= 9007199254740992.0 && std::floor(v) == v; }

// Values of one record body, read in order; `countdown` falls by each size.
class RecordReader {
 public:
  // `length` is the full record length, so after a complete body the countdown should stand at the
  // trailer size.
  RecordReader(FILE* f, int64_t length) : m_file(f), m_countdown(length) {}
  void bytes(void* out, size_t n) {
    read_or_fail(out, 1, n, m_file, kRecordRead);
    m_countdown -= static_cast<int64_t>(n);
  }
  int32_t int32() {
    unsigned char b[4];
    bytes(b, sizeof b);
    return be_int32(b);
  }
  double real() {
    unsigned char b[8];
    bytes(b, sizeof b);
    return be_real64(b);
  }
  void reals(double* out, int n) {
    m_buffer.resize(static_cast<size_t>(n) * 8);
    bytes(m_buffer.data(), m_buffer.size());
    for (int k = 0; k < n; ++k) out[k] = be_real64(m_buffer.data() + 8 * static_cast<size_t>(k));
  }
  int64_t countdown() const { return m_countdown; }

 private:
  FILE* m_file;
  int64_t m_countdown;
  std::vector<unsigned char> m_buffer;
};

// Fields are read strictly in file order, so each one must be consumed even when its value is not
// kept. On entry `el.ndim` is the capacity for functions; on return it is the number read.
void read_element(FILE* f, int index, ElementBasis& el, int64_t begin, int64_t length) {
  if (fseeko(f, static_cast<off_t>(begin), SEEK_SET) != 0) dft_fatal("in seeking begin byte");
  RecordReader in(f, length);
  in.bytes(el.name, sizeof el.name);
  const double file_z = in.real();
  if (std::fabs(file_z - el.Z) > kZTolerance)
    output_printf("bas%2d: ifile=%d but Z=%5.1f!\n", index, static_cast<int>(el.Z), file_z);
  el.atomic_energy = in.real();
  el.diadl = in.real();
  el.reserved = in.real();
  el.npts = in.int32();
  if (el.npts >= kMaxRadialPoints + 1) dft_fatal("n300 in read_basis() > 300");
  // A grid needs two points for its spacings and splines.
  if (el.npts < 2) dft_fatal("npts<2 in read_basis()");
  const int npts = el.npts;
  in.reals(el.r.data(), npts);
  // The inverse spacings follow the radii in the same array. With 3 points, r[0] to r[2] are radii
  // and r[3] and r[4] hold 1/(r1-r0) and 1/(r2-r1).
  for (int k = 0; k + 1 < npts; ++k) el.r[static_cast<size_t>(npts + k)] = 1.0 / (el.r[k + 1] - el.r[k]);

  std::vector<double> table(static_cast<size_t>(npts));
  int count = 0;
  double occ_sum = 0;
  // Each block holds a function count, one table of npts values, the functions themselves and a
  // flag; a flag of 0 ends the list.
  for (;;) {
    const int32_t nb = in.int32();
    // The sum is taken in 64 bits so that a huge count from the file cannot overflow past the
    // check.
    if (nb < 0 || int64_t{count} + nb > el.ndim) {
      char text[128];
      std::snprintf(text, sizeof text, " %d orbitals to be read for %s but B[%d].ndim=%d!\n", nb, el.label().c_str(),
                    index, el.ndim);
      dft_fatal(text);
    }
    const bool first_block = count == 0;
    in.reals(table.data(), npts);
    // Later blocks carry a table as well, but just the first is stored as the potential.
    if (first_block) std::copy(table.begin(), table.end(), el.potential.begin());
    for (int i = 0; i < nb; ++i) {
      RadialFunction& rf = el.functions[static_cast<size_t>(count + i)];
      rf.n = in.int32();
      rf.L = in.int32();
      rf.occ = in.real();
      rf.e = in.real();
      in.reals(rf.u.data(), npts);
      if (first_block) {
        if (!(rf.occ > 0)) dft_fatal("occ for minimal basis function");
        occ_sum += rf.occ;
        rf.status = kInBasis;
      } else if (std::fabs(occ_sum - el.Z) < kZTolerance) {
        rf.occ = 0;
      } else {
        output_printf(" sum of occ's = %d but B[%d].Z=%5.1f\n", static_cast<int>(occ_sum), index, el.Z);
      }
    }
    count += nb;
    if (in.int32() == 0) break;
  }
  if (in.countdown() != kTrailerBytes)
    output_printf(" bas%2d, %s Z=%5.1f, countdown=%8lld\n", index, el.label().c_str(), el.Z,
                  static_cast<long long>(in.countdown() - kTrailerBytes));
  if (count < el.ndim) {
    char text[96];
    std::snprintf(text, sizeof text, " less than B[%d].ndim= %d orbitals read in!\n", index, el.ndim);
    dft_warning(text);
  }
  // Shrinking both keeps `ndim` equal to the number of functions actually filled.
  el.ndim = count;
  el.functions.resize(static_cast<size_t>(count));
  read_trailer(f, kRecordRead);
}

}  // namespace

std::string basis_file_path() {
  if (!override_path().empty()) return override_path();
  return ov::platform::install_dir() + "/DFT99.ovp";
}

void read_basis() {
  NumericalBasisTables& t = dft_tables();
  const std::string path = basis_file_path();
  FILE* f = open_or_fail(path.c_str(), "rb", "read");
  // Closed on every way out, a fatal end that unwinds (under a test) included.
  struct Closer {
    // Held by reference, so the null assigned at the end of `read_basis` is seen here and the file
    // is not closed twice.
    FILE*& f;
    ~Closer() { close_if_open(f); }
  } closer{f};
  const size_t nbas = t.B.size();
  std::vector<bool> found(nbas, false);
  std::vector<int64_t> begin_of(nbas, 0), length_of(nbas, 0);

  if (fseeko(f, 0, SEEK_END) != 0) dft_fatal("in seeking end");
  const int64_t file_size = ftello(f);
  // The size test also catches a failed `ftello`, which returns -1.
  if (file_size < kTrailerBytes || fseeko(f, -kTrailerBytes, SEEK_END) != 0) dft_fatal("in seeking end");
  Trailer tr = read_trailer(f, "read 1 in read_basis");
  size_t nfound = 0;
  int64_t previous_begin = file_size;
  for (;;) {
    // A damaged trailer would send the walk astray or round for ever: every
    // record must lie inside the file, hold its trailer and start before the
    // record after it.
    if (!whole_offset(tr.begin) || !whole_offset(tr.end) || tr.end > static_cast<double>(file_size) ||
        tr.end - tr.begin < kTrailerBytes || !(tr.begin < static_cast<double>(previous_begin)))
      dft_fatal("check basis sets");
    const int64_t begin = static_cast<int64_t>(tr.begin);
    for (size_t e = 0; e < nbas; ++e) {
      // A record serves one table entry, the first unfilled one with its charge. As the walk runs
      // backwards, the record nearest the end of the file wins among duplicates.
      if (found[e] || std::fabs(tr.z - t.B[e].Z) >= kZTolerance) continue;
      found[e] = true;
      begin_of[e] = begin;
      length_of[e] = static_cast<int64_t>(tr.end) - begin;
      ++nfound;
      break;
    }
    if (nfound == nbas) break;
    // No earlier trailer fits before this record, so the walk has reached the front with elements
    // still missing.
    if (begin < kTrailerBytes) {
      output_printf(" ibas=%d < Nbas=%d\n", static_cast<int>(nfound), t.Nbas);
      dft_fatal("check basis sets");
    }
    // Records are adjacent: if this one begins at byte 4000, the trailer of the one before ends
    // there.
    if (fseeko(f, static_cast<off_t>(begin - kTrailerBytes), SEEK_SET) != 0) dft_fatal("in seeking offset");
    tr = read_trailer(f, "read 2 in read_basis");
    previous_begin = begin;
  }

  for (size_t e = 0; e < nbas; ++e) read_element(f, static_cast<int>(e), t.B[e], begin_of[e], length_of[e]);
  close_if_open(f);
  f = nullptr;
}

namespace testing {
// Passing an empty string restores the default path in the install directory.
void set_basis_file(const std::string& path) { override_path() = path; }
}  // namespace testing

}  // namespace ov::graphics::grid
