/*
 * Drives the outside minimiser for one molecule record and routes the program's text output.
 * setupMechanics picks the mode from the keyword line and builds the process-wide handle, which
 * runMechanics then reuses: it sends the current geometry, keywords and constraints, minimises,
 * and writes energy and coordinates back into the record. The minimiser's text comes in through a
 * call-back to writeOutput, which either buffers it or passes it to the output file, depending on
 * the capture flag. All of this state is global, so one molecule is handled at a time, and
 * freeMechanics ends the cycle.
 */
#include "conformers/torsifind/mechanics.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "conformers/torsifind/services.h"
#include "outside/raroz/raroz.h"

namespace ov::torsifind {
namespace {

namespace mm = orvane::raroz;

mm::MmMolecule* g_handle = nullptr;
FILE* g_output = nullptr;  // null: standard output

// The run number outlives each startCapture, which replaces only the text; freeMechanics sets it
// back to zero.
struct Capture {
  std::string text;
  bool on = false;
  int runs = 0;
};
Capture g_capture;

void outputCallback(const char* text) { writeOutput(text); }

std::vector<std::string> splitWords(const char* text) {
  std::vector<std::string> words;
  const char* p = text != nullptr ? text : "";
  while (*p != '\0') {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Trailing white space leaves an empty stretch at the end, which must not become a word.
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

// Minimiser codes that runMechanics folds into kNoMinimum, so their energy and geometry are still
// taken over; other nonzero codes count as failures.
bool isNoMinimum(int rc) { return rc == 2 || rc == 13 || rc == 20; }

std::vector<std::string> g_sent;  // setMmKeys texts of the last run

int sendKeys(const char* keys) {
  // Recorded before sending, so a refused text appears in the list too.
  g_sent.emplace_back(keys);
  return mm::setMmKeys(g_handle, keys);
}

}  // namespace

void setOutputFile(FILE* file) { g_output = file; }
FILE* outputFile() { return g_output != nullptr ? g_output : stdout; }
void flushOutput() { std::fflush(outputFile()); }

void writeOutput(const char* text) {
  if (text == nullptr) return;
  if (g_capture.on) {
    g_capture.text += text;
    return;
  }
  std::fputs(text, outputFile());
}

void startCapture() {
  g_capture.on = true;
  ++g_capture.runs;
  g_capture.text = "------- internal mechanics run " + std::to_string(g_capture.runs) + " -----\n";
}

void stopCapture() { g_capture.on = false; }

void flushCapture() {
  // Capture goes off before printing, so that text reaching writeOutput from here on goes to the
  // output file and not back into the buffer.
  g_capture.on = false;
  emitText(g_capture.text.c_str());
  emitText("------\n");
}

bool capturing() { return g_capture.on; }
const std::vector<std::string>& sentKeywords() { return g_sent; }
const std::string& capturedText() { return g_capture.text; }

int countKeywordMatches(const char* text, const char* const* patterns) {
  const std::vector<std::string> words = splitWords(text);
  int count = 0;
  for (int i = 0; patterns != nullptr && patterns[i] != nullptr && patterns[i][0] != '\0'; ++i) {
    const std::string pattern = patterns[i];
    const size_t star = pattern.find('*');
    for (const std::string& w : words) {
      // With "MMF*" the star is at 3, so only the first three characters are compared: "MMFF94"
      // matches, "MM" does not. Case counts here.
      const bool match = star == std::string::npos ? w == pattern : w.compare(0, star, pattern, 0, star) == 0;
      if (match) {
        ++count;
        // A pattern counts once, however many words match it.
        break;
      }
    }
  }
  return count;
}

int addKeywords(BRMolecule* mol, const char* const* words, int n) {
  std::string line = mol->keywords != nullptr ? mol->keywords : "";
  // The reader keeps the line end of the keyword block's last line: the
  // words go on that line, not on a continuation line of their own.
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  for (int i = 0; i < n; ++i) line += std::string(" ") + words[i];
  // The record's line is released with std::free, so its replacement comes from malloc. The old
  // line is freed only once the copy exists, which keeps it intact on failure.
  char* copy = static_cast<char*>(std::malloc(line.size() + 1));
  if (copy == nullptr) return kFailed;
  std::memcpy(copy, line.c_str(), line.size() + 1);
  std::free(mol->keywords);
  mol->keywords = copy;
  return 1;
}

int removeKeywords(BRMolecule* mol, const char* const* words, int n) {
  if (mol->keywords == nullptr) return 1;
  char* line = mol->keywords;
  const size_t length = std::strlen(line);
  // The end of the text counts as a blank, so the last word can match.
  auto blankAt = [&](size_t i) { return i >= length || std::isspace(static_cast<unsigned char>(line[i])); };
  for (int k = 0; k < n; ++k) {
    const size_t w = std::strlen(words[k]);
    if (w == 0) continue;
    for (size_t i = 0; i + w <= length; ++i) {
      // Both neighbours must be blank: removing "OPT" from "SOPT OPT" passes over position 1,
      // because "S" precedes it, and blanks position 5.
      if ((i == 0 || blankAt(i - 1)) && blankAt(i + w) && std::strncmp(line + i, words[k], w) == 0) {
        std::memset(line + i, ' ', w);
        break;
      }
    }
  }
  return 1;
}

void setupMechanics(BRMolecule* mol) {
  static const char* const kForceFields[] = {"SYBYL", "MERCK", "MMF*", ""};
  static const char* const kNoPreopt[] = {"NOMECHPREOPT", ""};
  // Pre-optimisation is the default. A force field keyword is tested first and so wins over
  // NOMECHPREOPT when both are present.
  mol->searchState = kMechanicsPreopt;
  if (countKeywordMatches(mol->keywords, kForceFields) > 0)
    mol->searchState = kMechanicsFinal;
  else if (countKeywordMatches(mol->keywords, kNoPreopt) > 0)
    mol->searchState = kMechanicsNone;

  if (g_handle != nullptr) mm::freeMmMolecule(g_handle);
  int error = 0;
  g_handle = mm::createMmMolecule(mol->atomCount + 1, mol->constraintCount + mol->bondCount + 10, "PRINTLEV=1 OPT",
                                  &error);
  // Creation can report an error and still return a handle; that one is released and cleared so no
  // half-made molecule stays behind.
  if (g_handle == nullptr || error != 0) {
    if (g_handle != nullptr) mm::freeMmMolecule(g_handle);
    g_handle = nullptr;
    printText("\nUnable to setup mechanics memory\n");
  } else {
    for (int i = 0; i < mol->atomCount; ++i) {
      const BRAtom& a = mol->atoms[i];
      const double xyz[3] = {a.x, a.y, a.z};
      // The record counts atoms from 0 and the minimiser from 1, hence the + 1 here, in the bonds
      // and in the constraints.
      mm::setMmAtom(g_handle, i + 1, a.atomicNumber, a.label, 0, xyz, a.frozen);
    }
    for (int i = 0; i < mol->bondCount; ++i)
      mm::setMmBond(g_handle, mol->bonds[i]->atom1 + 1, mol->bonds[i]->atom2 + 1, mol->bonds[i]->order);
  }
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  std::tm local{};
  // If the local time cannot be had, the stamp stays empty and the line is printed without it.
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y\n", &local);
  printText("Submitted to computational module(s):\t%s\n", stamp);
}

int runMechanics(BRMolecule* mol, bool frequency) {
  g_sent.clear();
  // Coordinates are sent again for each run, since the record's atoms may have moved since set-up;
  // a successful run itself moves them.
  for (int i = 0; i < mol->atomCount; ++i) {
    const BRAtom& a = mol->atoms[i];
    const double xyz[3] = {a.x, a.y, a.z};
    mm::setMmAtom(g_handle, i + 1, a.atomicNumber, nullptr, 0, xyz, a.frozen);
  }
  // Above print level 2 the minimiser's text goes straight out; otherwise it is buffered and shown
  // only if the run fails.
  const bool verbose = mol->printLevel > 2;
  if (verbose)
    printText("\n------ Begin Mechanics Run -----\n");
  else
    startCapture();
  mm::MMSetOutputCB(outputCallback);

  // A refused text or a failed set-up: the minimiser's captured text explains it.
  auto fail = [&](const char* message) {
    // Ends the capture first, so the message does not join the buffer and comes out ahead of the
    // captured text.
    stopCapture();
    printText("%s", message);
    if (!verbose) flushCapture();
    return kFailed;
  };

  // Three cases: a frequency run, a constrained pre-optimisation with fixed keywords, and a final
  // minimisation, which alone uses the job's own keyword line.
  int refused = 0;
  if (frequency) {
    refused = sendKeys(" FREQ MMFF");
  } else if (mol->searchState != kMechanicsFinal) {
    refused = sendKeys(" OPT MMFF CONSTRAIN PARTIAL");
  } else {
    refused = sendKeys(mol->keywords != nullptr ? mol->keywords : "");
    if (refused == 0) {
      // The cycle limit grows with the molecule, and the cast drops the fraction: 5 atoms give 10
      // + 12 = 22.
      const std::string cycles = "OPTCYCLE=" + std::to_string(10 + static_cast<int>(2.5 * mol->atomCount));
      refused = sendKeys(cycles.c_str());
    }
  }
  if (refused != 0) return fail("!!! Error inside mechanics run reading kewords:\n");

  mm::resetMmCons(g_handle, 0);
  for (int i = 0; i < mol->constraintCount; ++i) {
    const BRConstraint& c = mol->constraints[i];
    mm::setMmCons(g_handle, c.atoms[0] + 1, c.atoms[1] + 1, c.atoms[2] + 1, c.atoms[3] + 1, c.value, 0);
  }
  if (mol->savedConstraintCount > 0 && !frequency && mol->searchState == kMechanicsFinal) {
    // With 6 constraints of which 2 are saved, the text is "THAW=4".
    const std::string thaw = "THAW=" + std::to_string(mol->constraintCount - mol->savedConstraintCount);
    sendKeys(thaw.c_str());
  }
  // A square matrix over three coordinates per atom: 4 atoms give 12 x 12 = 144 values. The cast
  // comes first so the product is formed in size_t, not int.
  const size_t matrixSize = 9 * static_cast<size_t>(mol->atomCount) * mol->atomCount;
  if (frequency) {
    sendKeys(" SOPT FREQ");
    if (mol->secondDerivatives == nullptr) {
      // At least one element is requested, because calloc of zero may return null and would look
      // like exhausted memory.
      mol->secondDerivatives = static_cast<double*>(std::calloc(matrixSize > 0 ? matrixSize : 1, sizeof(double)));
      if (mol->secondDerivatives == nullptr) return fail("  Out of memory for the second derivatives\n");
      mol->secondDerivativeCount = static_cast<int>(matrixSize);
    }
  }
  if (mm::checkMmSanity(g_handle) != 0) return fail(" Problem with mechanics keywords\n");

  int unread1 = 0, unread2 = 0, unread3 = 0;
  double* energy = nullptr;
  double* coords = nullptr;
  double* matrix = nullptr;
  int rc = mm::startMmMinimize(g_handle, 0, &unread1, &unread2, &energy, 0, &coords, &unread3, &matrix);
  stopCapture();
  if (isNoMinimum(rc)) rc = kNoMinimum;
  // A run that found no minimum still updates the record; the caller tells the two apart by the
  // code. Null result pointers leave the old values in place.
  if (rc == kMinimum || rc == kNoMinimum) {
    if (energy != nullptr) mol->bestEnergy = *energy;
    if (coords != nullptr)
      for (int i = 0; i < mol->atomCount; ++i) {
        mol->atoms[i].x = coords[3 * i];
        mol->atoms[i].y = coords[3 * i + 1];
        mol->atoms[i].z = coords[3 * i + 2];
      }
    if (frequency && matrix != nullptr && mol->secondDerivatives != nullptr)
      std::memcpy(mol->secondDerivatives, matrix, matrixSize * sizeof(double));
  } else {
    // Remaining codes become kFailed, so callers see just the three trial codes, and the record's
    // energy and atoms stay as they were.
    rc = kFailed;
    if (!verbose) flushCapture();  // the minimiser's text tells why
  }
  if (verbose) printText("------ End Mechanics Run -----\n");
  return rc;
}

void freeMechanics() {
  if (g_handle != nullptr) mm::freeMmMolecule(g_handle);
  // Cleared so that a later setupMechanics does not release the same handle twice.
  g_handle = nullptr;
  mm::freeFmercks();
  g_capture = Capture{};
  g_sent.clear();
  mm::MMSetOutputCB(nullptr);
}

}  // namespace ov::torsifind
