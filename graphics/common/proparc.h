// The property archive: the text file of a job (descriptor PROPARC, the job
// base + ".ovproparc") in which the calculation steps leave named properties
// beside the archive.  The reader fills the property list of properties.h;
// the writer writes that list back in the same format.
//
// Layout: a header line, a line of four blanks, then one entry per property:
//   PROP  VALUE NAME = <"%#15.8G">               class 1 (5: = "text")
//   PROP STRING NAME = "text"                    class 6
//   PROP  VALUE NAME BYATOM [ n ]BEGIN ... END   classes 2, 3 (BYBOND k), 4 (k);
//   PROP STRING ...                              7, 8, 9 with quoted texts
//   DIPOLE / CHELP / NPA / MULLIKEN + values     class 20
//   VIBFREQ / AVIBFREQ, modes, frequencies, displacements   class 21
// Per-atom forms need the atom count, which the first BYATOM block defines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics/common/properties.h"

namespace ov::graphics {

// Header written when no archive was read in this process.
inline constexpr const char* kPropertyArchiveHeader = " Orvane Properties Archive 6.0.12";

// Reads the job's property archive into the (empty) process list.  *count:
// the properties read; -1 when the list was not empty (nothing is read);
// 0 when the file cannot be opened.
void read_property_archive(int* count);

// Writes the process list to the job's property archive; *count: the
// properties written, 0 when nothing was written.  Nothing is written unless
// an add operation ran in this process (properties only read are never
// written back) and the list holds something.  The archive is written to a
// temporary file beside it and renamed into place, so a failure leaves the
// old file as it was.
void write_property_archive(int* count);

// Writes one property as one entry.
void writeprop2file(FILE* file, const property_record& property);

namespace testing {
// Forget the header read (the next write uses the default header).
void reset_property_archive_state();
// The archive writer's file fails once `bytes` bytes are written (-1: never).
void fail_archive_write_after(int64_t bytes);
}  // namespace testing

}  // namespace ov::graphics
