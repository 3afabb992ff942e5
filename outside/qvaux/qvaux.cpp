/*
 * Runs an energy profile: it reads the job, then for each point prepares a geometry, runs the
 * engine as a child process on an input of its own and adds a line to the job's text output.
 * C_startDyncon drives this and needs the job input on disk beforehand. Points run one after
 * another, each from the input geometry and not from the result of the one before, so a failed
 * point doesn't spoil the next. Output is collected in g_pending and appended to the file named by
 * g_base. These are plain globals without a lock, so one profile at a time is assumed.
 */
#include "outside/qvaux/qvaux.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

#include "outside/qvaux/profile_input.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"

namespace ov::qvaux {
namespace {

std::string g_base;     // the job whose output receives the text
std::string g_pending;  // collected, not yet written
std::string g_engine;   // set by tests; else the installation's orbitalis

// Writes through to the file at once, so the table grows line by line while later points are still
// running.
void say(const std::string& text) {
  C_setOutput(text);
  C_flushOutput();
}

// The energy of an archive (the first value of its ENERGY section), or false.
bool archiveEnergy(const std::string& path, double& energy) {
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // The match is at the start of a line, so ENERGY further along a line is passed over. The
    // value stands on the line after the heading.
    if (line.rfind("ENERGY", 0) != 0) continue;
    if (!std::getline(in, line)) return false;
    // Streams don't read Fortran's D exponents: "-1.5D+02" has to become "-1.5E+02" to give -150.
    // The classic locale below keeps the decimal point a point whatever the global locale is.
    for (char& c : line)
      if (c == 'D' || c == 'd') c = 'E';
    std::istringstream values(line);
    values.imbue(std::locale::classic());
    return static_cast<bool>(values >> energy);
  }
  return false;
}

// The engine's own reason for a failed point: its last "Reason for exit" line.
std::string reasonOf(const std::string& output) {
  std::ifstream in(output, std::ios::binary);
  std::string reason;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("Reason for exit:");
    // Each hit replaces the one before, so the last reason in the file wins. The result is empty
    // when there is none, and the caller then adds no note.
    if (at != std::string::npos) reason = line.substr(at);
  }
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush comes before the state is tested, because a full disk may show only when the
  // buffered text is really written.
  return static_cast<bool>(out.flush());
}

// One point: its input written, the engine run on it and waited for.  The
// full exit code, or nothing when the engine could not be run (`why` says).
std::optional<uint32_t> runPoint(const std::string& base, const std::string& document, int edition,
                                 const std::string& input, std::string& why) {
  // A previous archive would give the engine its geometry instead of the point's.
  for (const char* suffix : {".txt", ".ovarchive", ".ovprevarc", ".ovproparc"}) std::remove((base + suffix).c_str());
  if (!writeFile(base + ".ovinput", input)) {
    why = "cannot write " + base + ".ovinput";
    return std::nullopt;
  }
  const std::string engine = g_engine.empty() ? ov::platform::join_path(ov::platform::install_dir(), "orbitalis")
                                              : g_engine;
  // Checked before the engine is started, since a base name that can't be put into the argument
  // leaves nothing to run.
  const auto argument = ov::cmdline::make_job_argument(base, document, edition);
  if (!argument) {
    why = "the job command line cannot carry " + base;
    return std::nullopt;
  }
  const std::string status = base + ".status";
  // The same status path goes to the spawn and to the wait, and it is how the two calls refer to
  // one child. A negative pid means the engine didn't start, so there is nothing to wait for.
  const ov::platform::Spawned child = ov::platform::spawn_detached(engine, {*argument}, status);
  if (child.pid < 0) {
    why = "cannot execute " + engine + ": " + std::strerror(child.error);
    return std::nullopt;
  }
  const ov::platform::ChildEnd end = ov::platform::wait_child(child.pid, status);
  if (!end.waited) {
    why = std::string("the wait for the engine failed: ") + std::strerror(end.error);
    return std::nullopt;
  }
  // A code that signals failure is still returned as a value. The empty result is kept for an
  // engine that couldn't be run or waited for, and the table prints the two differently.
  return end.code;
}

}  // namespace

void setProfileEngine(const std::string& program) { g_engine = program; }

// Returns 1 only when every point gave an energy. A job that can't be read or names a force field
// returns 0 before an engine is run, with the reason in the output.
int C_startDyncon(const std::string& base, const std::string& document, int edition) {
  // Set before anything else, because C_flushOutput throws text away while the base is empty and
  // the error messages below would be lost.
  g_base = base;
  ProfileJob job;
  std::string error;
  if (!readProfileJob(base + ".ovinput", job, error)) {
    say("  Energy profile: " + error + "\n");
    return 0;
  }
  if (const std::string field = forceFieldWord(job); !field.empty()) {
    say("  Energy profile: " + field + " is a force field; the profiles of this build are the engine's\n");
    return 0;
  }
  const int points = profilePoints(job);
  std::string heading = "\n  Energy profile: a constrained optimisation at each point\n";
  for (const DynconRecord& r : job.dyncon)
    heading += r.points > 0 ? printed("    %s %s from %.4f to %.4f %s in %d points\n", kindName(r.kind()),
                                      atomsOf(r).c_str(), r.start, r.end, unitName(r.kind()), r.points)
                            : printed("    %s %s held at %.4f %s\n", kindName(r.kind()), atomsOf(r).c_str(), r.start,
                                      unitName(r.kind()));
  heading += "\n  Point";
  for (const DynconRecord& r : job.dyncon)
    if (r.points > 0) heading += printed(" %11s", (kindName(r.kind()) + std::string(" ") + atomsOf(r)).c_str());
  heading += "  Energy (hartree)  Exit status\n";
  say(heading);

  std::vector<int> z;
  std::vector<std::array<double, 3>> input;
  for (const CartesianLine& a : job.atoms) {
    z.push_back(a.z);
    input.push_back(a.xyz);
  }
  // Bohr per Angstrom for a job in atomic units. The record targets are in Angstrom, and
  // setCoordinate scales them with this.
  const double angstrom = job.bohr ? 1.8897259885789233 : 1.0;
  // One flag for each record, kept over all points, so a ring is reported once at the end and not
  // at each point.
  std::vector<char> unset(job.dyncon.size(), 0);
  std::string notes;
  int failures = 0;
  for (int n = 1; n <= points; ++n) {
    // A fresh copy of the input geometry. The records are then applied in order, held ones too,
    // each on the geometry the earlier ones left.
    std::vector<std::array<double, 3>> geometry = input;
    for (size_t k = 0; k < job.dyncon.size(); ++k)
      if (!setCoordinate(geometry, z, job.dyncon[k], recordValue(job.dyncon[k], n), angstrom)) unset[k] = 1;
    // Each point has its own set of files: point 3 of base job uses job.3.ovinput, job.3.txt and
    // job.3.ovarchive.
    const std::string point = base + "." + std::to_string(n);
    std::string why;
    const std::optional<uint32_t> code = runPoint(point, document, edition, pointInput(job, geometry, n), why);
    std::string line = printed("  %5d", n);
    for (const DynconRecord& r : job.dyncon)
      if (r.points > 0) line += printed(" %11.4f", recordValue(r, n));
    double energy = 0;
    // Only the low 24 bits decide: 0x01000000 passes and 0x00000001 fails. A passing code isn't
    // enough, as the archive must also yield an energy, or the point counts as failed.
    if (code && (*code & 0xFFFFFFu) == 0 && archiveEnergy(point + ".ovarchive", energy)) {
      line += printed("  %16.8f   0x%08X\n", energy, *code);  // the archive holds 11 digits
    } else {
      ++failures;
      line += code ? printed("  %16s   0x%08X\n", "failed", *code) : printed("  %16s   %10s\n", "failed", "not run");
      // Without a code the reason comes from runPoint; with one, the engine did run and its own
      // text output is searched.
      if (!code)
        notes += printed("  Point %d: %s\n", n, why.c_str());
      else if (const std::string reason = reasonOf(point + ".txt"); !reason.empty())
        notes += printed("  Point %d: %s\n", n, reason.c_str());
    }
    say(line);
  }
  for (size_t k = 0; k < job.dyncon.size(); ++k)
    if (unset[k])
      notes += printed("  The %s %s could not be set by moving one side of the molecule (a ring): the\n"
                       "  optimisations start from the input geometry and bring it to its values\n",
                       kindName(job.dyncon[k].kind()), atomsOf(job.dyncon[k]).c_str());
  if (failures > 0) notes += printed("  %d of %d points failed\n", failures, points);
  // The notes are held back until the table is complete, so they don't break up its rows.
  say(notes);
  return failures == 0 ? 1 : 0;
}

void C_setOutput(const std::string& text) { g_pending += text; }

// Text collected before a profile has set the base has no file to go to and is dropped.
void C_flushOutput() {
  if (g_base.empty()) {
    g_pending.clear();
    return;
  }
  // Opened for appending and closed on each call, so earlier text is kept and the lines so far can
  // be read from the file during the run.
  if (FILE* f = std::fopen((g_base + ".txt").c_str(), "ab")) {
    std::fwrite(g_pending.data(), 1, g_pending.size(), f);
    std::fclose(f);
  }
  // Emptied after the attempt, so the same text isn't written twice by the next flush.
  g_pending.clear();
}

}  // namespace ov::qvaux
