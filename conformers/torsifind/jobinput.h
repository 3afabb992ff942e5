// The job input of the conformer search: the reader that fills a BRMolecule
// from a ".ovinput" file (keyword block, title, charge line, atoms and the
// optional blocks) and the writer of the same format for every conformer
// and back-end run.
//
// Atom numbers are 1-based in the file and 0-based in the record.  Block
// keywords match a line that begins with them, case and leading blanks and
// tabs ignored.  Numbers are read and written in the "C" locale.
#pragma once

#include <string>

#include "conformers/torsifind/lines.h"
#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

// A record with the defaults, jobPath the absolute path of the base's
// "INPUT" file, filled from that file; null (after the reader's error) when
// the file cannot be read.
BRMolecule* readJob(const char* base);

// Fills a fresh record from the base's "INPUT" file, then takes the geometry
// and energy of the base's archive when there is one.  1, or -10 after an
// error message ("ERROR\n%s\n"); the caller frees the record.
int readJobInput(BRMolecule* mol, const char* base);

// Sets search options from the words of a line and edits the line in place:
// the option words are blanked where they stand and a PRINTLEV of 3 to 9 is
// passed on two lower.
void parseKeywordLine(BRMolecule* mol, std::string& line);

// Writes the record (with geometry[3 atomCount] in Angstrom, or null for the
// record's atoms) as the job input of `name` and its conformer archive,
// after deleting the name's files.  Atoms without a label get one, stored in
// the record.  1, or -10 after "Unable to write molecule %s".
int writeJobInput(BRMolecule* mol, const char* name, const double* geometry);

}  // namespace ov::torsifind
