// Reads of the previous archive (descriptor PREVARC, the archive of the job
// step before) that the input stage makes: its point-group label and its
// geometry.
#pragma once

#include <cstdint>
#include <string>

// The archive's point-group label (line 3, columns 73-75): "C1 " when those
// columns are blank, "NO " when the file cannot be opened or has no line 3.
void get_arc_group_(std::string& group);

// Geometry of the previous archive: the centre count (line 3, columns 1-4),
// then per centre the atomic number (I3) and x, y, z in bohr (3F14.7), into
// z[natoms] and xyz[3 * natoms].  Returns false, leaving everything alone,
// when the file does not open.  A count above maxat (the room in z and xyz),
// a negative count, an unreadable or non-finite field or a centre line cut
// short before column 45 prints a message naming it (and the line number)
// and ends through ovexit_ (1) before anything is stored.  With echo 1 the archive is
// copied to the output as it is read.
bool read_arc_geometry(int32_t maxat, int32_t echo, int32_t& natoms, int32_t* z, double* xyz);
