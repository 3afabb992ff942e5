// Result documents: a conformer search or an energy profile leaves a series
// of job file sets <base>.<n>.ovinput (with .txt, .ovarchive, .ovproparc) in
// the temporary folder; the pack commands gather them into a new document
// beside the submitted one, one molecule storage per set.
#pragma once

#include <string>

namespace ov::jobwright {

enum class ResultKind { Conformers, Profile };

// The first free name "<prefix>Conformers<n>.orvane" / "<prefix>Profile<n>.orvane"
// for n = 1, 2, ...: prefix is the document path without a final ".orvane",
// then "." (a path without that ending keeps its whole name).  A name is free
// only when nothing of that name exists, so no file is ever taken over.
std::string ResultDocumentName(const std::string& document, ResultKind kind);

// What PackResultDocument did.
enum class PackResult {
  Packed,     // committed; the series files are deleted
  NoOpen,     // the document or its "Molecules" storage could be neither opened nor created
  NoSave,     // a copy or the commit failed; the series files stay
};

// Opens or creates the document at `path`, its storage "Molecules" and under
// it "Molecule001", "Molecule002" ... for every file <base>.*.ovinput of the
// temporary folder in bytewise name order, each with the streams Input,
// Output, Archive and PropertyArchive from <stem>ovinput, txt, ovarchive and
// ovproparc (missing companions skipped), then commits.  The set's files are
// deleted only after that commit succeeded.  A document this call created is
// removed again when its save fails.
PackResult PackResultDocument(const std::string& base, const std::string& path);

}  // namespace ov::jobwright
