// Stand-in of the outside command-list builder that Jobwright's direct mode
// asks for the Commands script of a job file set.  Its rules are ours: an
// Orbitalis step with the job's keywords, then a property step when the
// input has property keywords (a force field's step is the mechanics one).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ov::zozeza {

// Atom counters indexed by atomic number 0..103.
using AtomCounts = std::array<int32_t, 104>;

// The script "RunAbinitio" ("RunMechanics" for a force-field line: a word
// SYBYL, MERCK or one beginning with MMF), the keyword line, "EndStep", and, when
// `property_keywords` holds a word, "RunProperty", its line and "EndStep";
// empty when `keywords` is empty.  The keyword texts are joined lines (line
// ends turned into blanks): each becomes one line without the "C" words that
// marked its continued lines, so the merged keyword block is that one line.
// `status` gets 0 (a script) or 1 (no keywords, empty script).  The other
// arguments (archive summary, atom counts, edition code) are what the outside
// builder weighs; this one takes them and does not use them.
std::string CmdList(const std::string& keywords, const std::string& keywords2, const std::string& property_keywords,
                    const std::string& property_keywords2, int32_t one, const std::string& hessian_word,
                    const std::string& wavefunction_word, const AtomCounts& atoms, int32_t sixth, int32_t eighth,
                    int32_t edition_code, int32_t& status);

}  // namespace ov::zozeza
