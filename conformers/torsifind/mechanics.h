// Mechanics minimisation of the conformer search through the outside
// minimiser (outside/raroz): the mechanics mode that follows from the job's
// keywords, the one process-wide minimiser handle, the keyword line edits,
// and the program's output writer with the capture of the minimiser's text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

// Mechanics modes (the record's searchState).
enum : int {
  kMechanicsFinal = 0,    // the job's method is a force field: the minimisation is final
  kMechanicsPreopt = 1,   // constrained MMFF pre-optimisation, then a back-end run
  kMechanicsNone = -1,    // NOMECHPREOPT: no mechanics run in the trials
};

// Trial codes of a minimisation.
enum : int { kMinimum = 0, kNoMinimum = -33, kFailed = -10 };

// Sets the mechanics mode from the keyword line, makes the minimiser's
// molecule (atoms with their labels, bonds in order; a handle left from an
// earlier set-up is released first) and prints the submission time stamp.
// A failed creation prints "\nUnable to setup mechanics memory\n" and leaves
// no handle: every later run then fails with -10.
void setupMechanics(BRMolecule* mol);

// Minimises the record's geometry (a frequency run when `frequency`):
// kMinimum or kNoMinimum with bestEnergy and the atoms replaced (and after a
// frequency run the second derivatives copied), else kFailed.
int runMechanics(BRMolecule* mol, bool frequency);

// Releases the handle, the minimiser's own memory and the capture buffer.
void freeMechanics();

// Appends " " + word for each of the n words to the keyword line (trailing
// white space, a line end too, dropped first): 1, or -10 when memory runs out (line unchanged).
int addKeywords(BRMolecule* mol, const char* const* words, int n);
// Blanks the first whole-word occurrence of each word; the line keeps its
// length, and a word inside a longer one (OPT in OPTCYCLE=60 or SOPT) stays: 1.
int removeKeywords(BRMolecule* mol, const char* const* words, int n);
// The number of patterns (list ended by an empty text or null) that match at
// least one white-space separated word of the text: equal, or for a pattern
// with "*" the word begins with the part before it.
int countKeywordMatches(const char* text, const char* const* patterns);

// The program's output: the writer installed as the output call-back writes
// each text to the output file (standard output until one is set) unless the
// minimiser's text is being captured.
void setOutputFile(FILE* file);
FILE* outputFile();
void flushOutput();
void writeOutput(const char* text);

// Capture of the minimiser's text: start resets the buffer to
// "------- internal mechanics run %d -----\n" with the next run number;
// stop ends the capture; flush ends it and prints the buffer, then "------\n".
void startCapture();
void stopCapture();
void flushCapture();
bool capturing();
const std::string& capturedText();

// The texts the last runMechanics handed to the minimiser's setMmKeys, in
// order (for tests).
const std::vector<std::string>& sentKeywords();

}  // namespace ov::torsifind
