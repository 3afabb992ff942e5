// The Hessian rows of an interrupted frequency run, from its checkpoint.
#include "abinitio/optimise/rstfreq.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/frame/archive_read.h"
#include "abinitio/frame/exit.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

// Geometry agreement of a checkpoint: the archive keeps F14.7 bohr.
constexpr double kGeometryTol = 1.0e-6;

// The largest Hessian value whose square is finite: the symmetrisation,
// projection and diagonalisation after the restart cannot carry a larger
// one (a field "1e309", without a point, reads as 1e299).
const double kLargestValue = std::sqrt(std::numeric_limits<double>::max());

[[noreturn]] void fail(std::initializer_list<const char*> lines) {
  for (const char* l : lines) write_line(l);
  ov::out::flush_unit();
  ovexit_(1);
}

[[noreturn]] void no_hessian() { fail({"", "  No Hessian information found on archive", ""}); }
[[noreturn]] void not_checkpoint() { fail({"", "  Previous archive is not a frequency checkpoint", ""}); }
[[noreturn]] void incompatible() { fail({"", "    Archive entry incompatible with current system", ""}); }

using ov::archive::num;

}  // namespace

void rstfreq_(const int32_t& n, int32_t& start, double* H, const double* coord) {
  const std::string path = ov::cmdline::file_for("PREVARC");
  ov::archive::Reader in(path);
  if (!in.is_open()) fail({"", "  Trying to read from nonexistent archive (for restart)", ""});

  std::string title1, title2, job, line;
  if (!in.next(title1) || !in.next(title2) || !in.next(job)) not_checkpoint();
  // Final and optimiser archives carry a status in the position field and
  // a lower triangle: only a frequency checkpoint holds full rows.
  if (fmt::rtrim(title2) != "  NUMERICAL FREQUENCY:  CHECKPOINT") not_checkpoint();
  int32_t fields[8] = {};
  fmt::ColumnReader jr(job);
  for (int32_t& f : fields) jr.I(4, f);
  if (!jr.ok() || fields[7] < 1 || fields[0] < 1) not_checkpoint();
  const int32_t archived_atoms = fields[0];
  const int32_t position = fields[7];

  write_line(fmt::FreeLine()
                 .text("  Restarting frequency at atom ")
                 .integer(position + 1)
                 .text(" of ")
                 .integer(archived_atoms)
                 .str());

  // The records before HESSIAN; the GEOMETRY rows are kept for the check
  // against the current coordinates.
  std::vector<double> geometry;
  bool in_geometry = false;
  for (;;) {
    if (!in.next(line)) no_hessian();
    // Eight characters, blank-padded as a short record reads.
    std::string label = line.substr(0, std::min<size_t>(8, line.size()));
    label.resize(8, ' ');
    if (label == "HESSIAN ") break;
    if (label == "GEOMETRY") {
      in_geometry = true;
      geometry.clear();
      continue;
    }
    if (in_geometry && static_cast<int32_t>(geometry.size()) < 3 * archived_atoms) {
      int32_t z = 0;
      double x = 0, y = 0, w = 0;
      fmt::ColumnReader r(line);
      r.I(3, z).F(14, 7, x).F(14, 7, y).F(14, 7, w);
      if (r.ok()) {
        geometry.insert(geometry.end(), {x, y, w});
        continue;
      }
    }
    in_geometry = false;
  }

  int32_t stored = 0;
  if (!in.next(line)) no_hessian();
  {
    fmt::ColumnReader r(line);
    r.I(4, stored);
    if (!r.ok()) no_hessian();
  }
  if (stored != n) {
    write_line("");
    write_line("    Call from RSTFREQ");
    write_line("    Hessian on archive file has " + fmt::I(stored, 3) + " parameters");
    write_line("    Current system has " + fmt::I(n, 3) + " parameters");
    write_line("    Archive entry incompatible with current system");
    ov::out::flush_unit();
    ovexit_(1);
  }

  // Every row into scratch first: a file cut inside the rows leaves H alone.
  // Each record holds exactly its row's next values, so a record lost,
  // added or moved shows as a record of the wrong length before any row
  // is used; a section longer than its dimension shows in the record after.
  const int64_t ld = n;
  std::vector<double> rows(static_cast<size_t>(ld * ld), 0.0);
  double values[4];
  for (int64_t i = 0; i < ld; ++i)
    for (int64_t j = 0; j < ld; j += 4) {
      if (!in.next(line)) no_hessian();
      const int here = static_cast<int>(std::min<int64_t>(4, ld - j));
      const std::string expected = num(here) + (here == 1 ? " number" : " numbers") + " of Hessian row " + num(i + 1);
      ov::archive::read_real_record(in, line, here, values, expected, 1, true);
      for (int k = 0; k < here; ++k) {
        if (!(std::fabs(values[k]) <= kLargestValue))
          ov::archive::damaged(in.line_number(), expected + " whose squares are finite", ov::archive::quoted(line), 1);
        rows[static_cast<size_t>(i + ld * (j + k))] = values[k];
      }
    }
  if (in.next(line)) {
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && std::strchr("0123456789+-.", line[first]))
      ov::archive::damaged(in.line_number(), "the next section after the " + num(ld) + " Hessian rows",
                           ov::archive::quoted(line), 1);
  }

  // Rows of another geometry would be mixed in silently.
  if (static_cast<int64_t>(geometry.size()) != ld) incompatible();
  for (int64_t c = 0; c < ld; ++c)
    if (!(std::fabs(geometry[static_cast<size_t>(c)] - coord[c]) <= kGeometryTol)) incompatible();

  std::copy(rows.begin(), rows.end(), H);
  start = position + 1;
}

void check_restart_rows(int32_t n, int32_t start, int32_t nunique, const int32_t* unique, const double* H) {
  if (start - 1 > nunique) incompatible();
  const int64_t ld = n;
  for (int32_t k = 0; k < start - 1; ++k)
    for (int64_t c = 3 * (int64_t{unique[k]} - 1); c < 3 * int64_t{unique[k]}; ++c) {
      bool any = false;
      for (int64_t j = 0; j < ld && !any; ++j) any = H[c + ld * j] != 0.0;
      if (!any) incompatible();
    }
}
