/*
 * Runs the job driver program on one job at a time, waits for it and turns its ending into a
 * search result. runJobStep wraps such a run with the handling of the energy and the archive, and
 * the property pass builds on it. That pass either runs each saved conformer or, for a
 * single-conformer search, moves the best geometry into the record and regenerates the job's
 * archive from it. The code of the last child is kept in a file-wide variable for
 * lastJobDriverCode.
 */
#include "conformers/torsifind/jobdriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "conformers/torsifind/archive.h"
#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/lines.h"
#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/services.h"
#include "jobs/monitor/monitor.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"

namespace ov::torsifind {

void printFileOr(const std::string& path, const char* missing) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    printText("%s", missing);
    return;
  }
  for (std::string line; readLine(line, f);) emitText(line.c_str());
  std::fclose(f);
}

namespace {

constexpr double kNoEnergy = 1e38;
uint32_t g_lastCode = 0;

// Codes 2 and 20 mean that the run ended without a minimum, which a search can survive; any other
// nonzero code is a failure.
int resultOf(uint32_t code) {
  if (code == 0) return kMinimum;
  if (code == 2 || code == 20) return kNoMinimum;
  return kFailed;
}

// The child's processor time moves from its own record (document, name) to
// this program's "Conform." record (document, own "*PATH*").
void takeOverCounters(const std::string& document, const std::string& name) {
  // The counters are read before the child's record is zeroed and removed, since afterwards its
  // processor time would be lost.
  int32_t counterB = 0, counterA = 0;
  ov::monitor::ReadMonitorCounters(document, name, counterB, counterA);
  ov::monitor::SetMonitorCounters(document, name, 0, 0);
  ov::monitor::RemoveMonitorRecord(document, name);
  ov::monitor::UpdateMonitorRecord(static_cast<int32_t>(getpid()), document, "Conform.", readPathArgument(), counterB,
                                   0);
}

// Freed slots are passed over. The strict comparison gives equal energies to the lower slot, and
// -1 means that no slot is occupied.
int lowestConformer(const ConformerList& list) {
  int best = -1;
  for (int i = 0; i < list.count; ++i)
    if (list.occupied[i] && (best < 0 || list.energies[i] < list.energies[best])) best = i;
  return best;
}

// The back ends of the regenerated job print at level 1: the digits (and
// letters) after " PRINTLEV=" become "1" and blanks.
void lowerPrintLevel(char* keywords) {
  char* at = std::strstr(keywords, " PRINTLEV=");
  if (at == nullptr) return;
  char* p = at + std::strlen(" PRINTLEV=");
  // Without this test the write below would replace the terminator of a text that ends right after
  // the equals sign.
  if (*p == '\0') return;
  *p++ = '1';
  // Blanks keep the length, so the text can be changed in place: " PRINTLEV=12" becomes "
  // PRINTLEV=1 ".
  for (; std::isalnum(static_cast<unsigned char>(*p)); ++p) *p = ' ';
}

int propertiesOfEachConformer(BRMolecule* mol, ConformerList* list) {
  saveConformerFiles(*mol, *list);
  deleteJobFiles(readPathArgument() + "-temp");
  if (mol->searchState == kMechanicsFinal) {
    // A force field's conformer energies are final and it has no properties
    // to add: a run would only hand a mechanics keyword line to a back end.
    printText(mol->propInLineCount > 0
                  ? "  Properties: none calculated, a force field has none of those asked for\n"
                  : "  Properties: none calculated, a force field has none beyond the conformer energies\n");
    return 1;
  }
  printText("Calculating properties\n");
  flushOutput();
  // Each job step resets bestEnergy to 1e38, so the record's own value is saved here and restored
  // after the loop.
  const double energy = mol->bestEnergy;
  int failures = 0;
  const int runs = static_cast<int>(list->savedNames.size());
  for (const std::string& name : list->savedNames)
    if (runJobStep(mol, name, 2) != 0) ++failures;
  mol->bestEnergy = energy;
  if (failures == 0) return 1;
  if (failures < runs)
    printText("  An error occured while calculating properties for %d molecules\n", failures);
  else
    printText("  An error occured while calculating properties\n");
  return 0;
}

int propertiesOfTheBestConformer(BRMolecule* mol, ConformerList* list) {
  if (const int best = lowestConformer(*list); best >= 0) {
    const std::vector<double>& g = list->geometries[best];
    for (int i = 0; i < mol->atomCount; ++i) {
      mol->atoms[i].x = g[3 * i];
      mol->atoms[i].y = g[3 * i + 1];
      mol->atoms[i].z = g[3 * i + 2];
    }
    mol->bestEnergy = list->energies[best];
  }
  // The list is emptied only after the best geometry and energy have been copied into the record,
  // so the save that follows has no conformer to write.
  list->count = 0;
  saveConformerFiles(*mol, *list);
  flushOutput();
  if (mol->searchState == kMechanicsFinal) {
    runMechanics(mol, true);
    return writeMechanicsArchive(mol, nullptr, nullptr, 1) == 0 ? 1 : 0;
  }
  static const char* const kRemoved[] = {"SCONFANAL", "SAVEFILES", "OPT"};
  static const char* const kAdded[] = {"SKIPPROP"};
  removeKeywords(mol, kRemoved, 3);
  if (addKeywords(mol, kAdded, 1) != 1) return 0;
  const std::string name = readPathArgument() + "-temp";
  printText("  Regenerating Wavefunction\n");
  // Only the keyword text changes. mol->printLevel keeps the requested level, which decides below
  // whether the back end's output is shown.
  lowerPrintLevel(mol->keywords);
  writeJobInput(mol, name.c_str(), nullptr);
  // After a failed run the name's archive is only the geometry the input
  // writer left: the job keeps its own.  One rename replaces the job's
  // archive, so a failed rename leaves it as it was.
  if (runJobStep(mol, name, 3) != kFailed) {
    const std::string archive = derivedFileName(mol->jobPath != nullptr ? mol->jobPath : "", "ARCHIVE");
    if (std::rename(derivedFileName(name, "ARCHIVE").c_str(), archive.c_str()) != 0)
      printWarning("The regenerated archive could not replace %s", archive.c_str());
  }
  if (mol->printLevel >= 2) {
    printText("\n\n");
    printFileOr(derivedFileName(name, "OUT"), " ...No property output\n");
  }
  // Comes after the archive has been renamed and the output printed, because both are files of
  // this temporary job.
  deleteJobFiles(name);
  return 1;
}

}  // namespace

int startJobDriver(const std::string& name) {
  const std::string document = readNameArgument();
  const std::string program = ov::platform::join_path(installDirectory(), "jobwright");
  // An empty document would start Jobwright in document mode on the job name.
  const std::optional<std::string> argument =
      document.empty() ? std::nullopt : ov::cmdline::make_job_argument(name, document, readEditionArgument());
  if (!argument) {
    printError("Unable to start %s", name.c_str());
    return kFailed;
  }
  // Output still in the buffer is written out before the child starts, so that it does not appear
  // after the child's own lines.
  flushOutput();
  const std::string statusFile = name + ".jobstatus";
  const ov::platform::Spawned child = ov::platform::spawn_detached(program, {*argument}, statusFile);
  // Cleared before the result is known, so a child that cannot be started does not leave the code
  // of an earlier run behind.
  g_lastCode = 0;
  if (child.pid < 0) {
    printError("Unable to start %s", program.c_str());
    return kFailed;
  }
  const ov::platform::ChildEnd end = ov::platform::wait_child(child.pid, statusFile);
  g_lastCode = end.code;
  takeOverCounters(document, name);
  if (!end.waited) {
    printError("Unable to start %s", program.c_str());
    return kFailed;
  }
  // A child killed by a signal may already have written its status record. In that case the
  // recorded code decides; without a record the run has failed.
  if (end.signal != 0 && !end.record) return kFailed;
  // The mask removes the program tag in the upper half: 0xA7000002 becomes 2 and is read as no
  // minimum.
  return resultOf(end.code & 0xFFFFu);
}

uint32_t lastJobDriverCode() { return g_lastCode; }

int runJobStep(BRMolecule* mol, const std::string& name, int mode) {
  // Reset before the run so that an energy from an earlier job cannot pass for this one's when no
  // archive supplies a new value.
  mol->bestEnergy = kNoEnergy;
  const int result = startJobDriver(name);
  if (mode == 0 || mode == 1) readArchive(mol, derivedFileName(name, "ARCHIVE").c_str());
  return result;
}

int runPropertyPass(BRMolecule* mol, ConformerList* list) {
  if (mol == nullptr || list == nullptr) return 0;
  return mol->searchFlag == 0 ? propertiesOfEachConformer(mol, list) : propertiesOfTheBestConformer(mol, list);
}

}  // namespace ov::torsifind
