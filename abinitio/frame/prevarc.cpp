// The input stage's reads of the previous archive: point-group label and
// geometry.  Layout: two title lines, the job line, the GEOMETRY label line,
// one line per centre.
#include "abinitio/frame/prevarc.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "abinitio/frame/archive_read.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/input.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
// Null stands both for a descriptor without a file name and for a file that does not open; the two
// readers below take either as "no previous archive", not as an error.
FILE* open_prevarc() {
  const std::string path = ov::cmdline::file_for("PREVARC");
  return path.empty() ? nullptr : std::fopen(path.c_str(), "r");
}

// Closes the archive first because ovexit_ does not come back, so a caller needs no clean-up or
// return after it.
[[noreturn]] void refuse(FILE* f, const std::string& message, const std::string& detail = "") {
  std::fclose(f);
  ov::out::write_line("");
  ov::out::write_line("  " + message);
  if (!detail.empty()) ov::out::write_line("  " + detail);
  ov::out::write_line("");
  ovexit_(1);
}

// Same columns as the centre lines that are read: 3 + 3 * 14 = 45 characters.
std::string centre_line(int32_t z, const double* r) {
  return ov::fmt::I(z, 3) + ov::fmt::F(r[0], 14, 7) + ov::fmt::F(r[1], 14, 7) + ov::fmt::F(r[2], 14, 7);
}
}  // namespace

void get_arc_group_(std::string& group) {
  group = "NO ";
  FILE* f = open_prevarc();
  if (!f) return;
  std::string line;
  if (read_text_line(f, line) && read_text_line(f, line) && read_text_line(f, line)) {
    // Column 73 is offset 72. The size test keeps substr from throwing std::out_of_range on a
    // shorter line, which then counts as a blank label.
    const std::string g = ov::fmt::A(line.size() > 72 ? line.substr(72) : std::string(), 3);
    group = g == "   " ? "C1 " : g;
  }
  std::fclose(f);
}

bool read_arc_geometry(int32_t maxat, int32_t echo, int32_t& natoms, int32_t* z, double* xyz) {
  FILE* f = open_prevarc();
  if (!f) return false;
  const bool show = echo == 1;
  if (show) ov::out::write_line(" --- BEGIN ARCHIVE ---");

  std::string line;
  for (int i = 1; i <= 2; ++i) {
    if (!read_text_line(f, line)) refuse(f, "Previous archive ends before its job line");
    if (show) ov::out::write_line(ov::fmt::A(line, 80));
  }
  if (!read_text_line(f, line)) refuse(f, "Previous archive ends before its job line");
  int32_t count = 0;
  // A negative count has to stop here: cast to size_t for the vectors below it would become a huge
  // length.
  if (ov::fmt::read_I(ov::fmt::A(line, 4), count) != ov::fmt::ReadStatus::ok || count < 0)
    refuse(f, "Unreadable number of centres \"" + ov::fmt::A(line, 4) + "\" in the previous archive");
  // The caller's arrays hold maxat centres: a larger count is refused before
  // anything is stored.
  if (count > maxat)
    refuse(f, "The previous archive holds " + std::to_string(count) + " centres; this job has room for " +
                  std::to_string(maxat));
  // The echo shows the job line rebuilt from the parsed count, not the text of the line itself.
  if (show) ov::out::write_line(ov::fmt::I(count, 4) + "-- ?? -- ");
  if (!read_text_line(f, line)) refuse(f, "Previous archive ends before its GEOMETRY section");
  if (show) ov::out::write_line(ov::fmt::A(line, 80));

  // Centres go into local arrays first, so a bad line halfway through leaves the caller's z and
  // xyz untouched. A count of 0 passes through with empty arrays and returns true.
  std::vector<int32_t> zs(static_cast<size_t>(count));
  std::vector<double> rs(3 * static_cast<size_t>(count));
  for (int32_t a = 0; a < count; ++a) {
    const bool got = read_text_line(f, line);
    const std::string unreadable = "Unreadable line for centre " + std::to_string(a + 1) + " of " +
                                   std::to_string(count) + " in the previous archive";
    const std::string lineno = "Line " + std::to_string(a + 5);
    if (!got) refuse(f, unreadable, lineno + ": the end of the file");
    // A line cut short would read its missing coordinates as zeros.
    if (line.size() < ov::archive::kCentreColumns)
      refuse(f, unreadable,
             lineno + " ends at column " + std::to_string(line.size()) + "; a centre line has " +
                 std::to_string(ov::archive::kCentreColumns) + " columns");
    ov::fmt::ColumnReader rd(line);
    // The fields are taken in order from columns 1-3, 4-17, 18-31 and 32-45; ok() is asked once,
    // after all four.
    rd.I(3, zs[a]).F(14, 7, rs[3 * a]).F(14, 7, rs[3 * a + 1]).F(14, 7, rs[3 * a + 2]);
    bool finite = true;
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(rs[3 * a + k]);
    if (!rd.ok() || !finite) refuse(f, unreadable, lineno + ": " + ov::archive::quoted(line));
    if (show) ov::out::write_line(centre_line(zs[a], &rs[3 * a]));
  }
  // Whatever follows the last centre is copied without being parsed; with no echo it is not read
  // at all.
  if (show) {
    while (read_text_line(f, line)) ov::out::write_line(line);
    ov::out::write_line(" ---- END ARCHIVE ----");
  }
  std::fclose(f);

  // Past this point nothing can refuse the archive, so the results are handed over together.
  natoms = count;
  for (int32_t a = 0; a < count; ++a) {
    z[a] = zs[a];
    for (int k = 0; k < 3; ++k) xyz[3 * a + k] = rs[3 * a + k];
  }
  return true;
}
