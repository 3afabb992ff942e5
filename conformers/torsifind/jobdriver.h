// Runs of the job driver from the conformer search: Jobwright in direct mode
// on one job input at a time, waited for, with its processor time taken over
// into this program's monitor record; and the property pass over the kept
// conformers at the end of a search.
#pragma once

#include <cstdint>
#include <string>

#include "conformers/torsifind/conformer_list.h"
#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

// Starts install_dir()/jobwright with the one argument
// "*PATH*" + name + "?NAME?" + document + "?PROD?" + edition (blanks as '*';
// document and edition from this program's command line) and waits for it.
// 0 for code 0, -33 for 2 or 20, -10 for any other code, for a child that
// could not be started or waited for, and for a name or document that the
// argument cannot carry ("Unable to start %s").  The code is the low 16 bits
// of the child's status record, or of its exit status when it left none; a
// signal death is a failure.
int startJobDriver(const std::string& name);

// Hands every line of a file to the output, or prints `missing` when it
// cannot be opened (a back end's text after its run).
void printFileOr(const std::string& path, const char* missing);

// The whole code the last started child ended with (its status record, or
// its exit status, or 0x80 + the signal), for probes and tests.
uint32_t lastJobDriverCode();

// Job step modes: 0 and 1 read the name's archive afterwards, 2 and 3 do not.
// bestEnergy is 1e38 unless the archive gives one.  The result is
// startJobDriver's.
int runJobStep(BRMolecule* mol, const std::string& name, int mode);

// The property pass over the kept conformers: 1 success, 0 after reported
// failures or without a record.
int runPropertyPass(BRMolecule* mol, ConformerList* list);

}  // namespace ov::torsifind
