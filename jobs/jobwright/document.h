// Running one document: every molecule storage's job streams go out to a job
// file set in the temporary folder, its Commands script runs over them, and
// the results come back into the molecule storage.
//
// The document ("Molecules" under the root, one storage per molecule with the
// streams Input, Output, Output2, Archive, PropertyArchive, Commands, JobLog
// and the storage Graphics of streams "Graphic<n>") and the job file set
// (work base + suffix) map as:
//   Input           <base>.ovinput    extracted; not written back
//   Output          <base>.txt        extracted and packed back
//   Output2         <base>.verbose    packed back
//   Archive         <base>.ovarchive  extracted and packed back
//   PropertyArchive <base>.ovproparc  extracted and packed back
//   Graphic<n>      <base>_<n>.ovgraphic
// The suffixes come from the descriptor table of utils/cmdline, which the
// back ends map their files with.
//
// Every save is atomic: the document is committed after each molecule's
// packing, and the job files are deleted only once that commit succeeded.
#pragma once

#include <string>

#include "jobs/jobwright/jobstream.h"
#include "platform/storage/storage.h"

namespace ov::jobwright {

using ov::platform::storage::Storage;

// Runs every molecule of the document at `document`; returns StepCompleted
// (64) ORed with the result of every molecule run, and stops after a molecule
// whose result has StepStopped (16).  The last message goes to `message`:
//   "Unable to open %s"      the document cannot be opened (locked, damaged,
//                            not a compound document) or a molecule storage
//                            not read/write (then the result is 128 ORed with
//                            those run before);
//   "Bad Document: %s"       no storage "Molecules";
//   "Bad Molecule List: %s"  "Molecules" cannot be listed;
// each with the document path, result 128.  Elements of "Molecules" that are
// streams are ignored.
int RunDocument(const std::string& document, std::string& message, int edition);

// One molecule: reserves a work base, extracts the job files, runs the
// Commands stream (64 and nothing run without one), writes the JobLog (the
// last back end's exit code, 4 bytes little-endian, 0 when none ran), packs
// the results back and commits the document.  128 with "Cannot get temp
// path: %s" (the document) when the temporary folder or a work base cannot be
// had, with "Unable to save %s" (the document) when the packing or its commit
// fails; the job files then stay in the temporary folder.
int RunMolecule(const std::string& document, const Storage& molecule, std::string& message, int edition);

// Streams to files: Input, Output, Archive, PropertyArchive and every stream
// "Graphic<rest>" (7 letters compared without regard to case) of the storage
// Graphics to <base>_<rest>.ovgraphic.  Missing streams are skipped; 0, or 128
// when a file could not be written.
int ExtractJobFiles(const Storage& molecule, const std::string& base);

// Files to streams, then the commit of the whole document: <base>.txt to
// Output, .verbose to Output2, .ovarchive to Archive, .ovproparc to
// PropertyArchive, the JobLog memory stream to JobLog (from its start), and,
// when the molecule has a storage Graphics (never created), every file
// <base>_<n>.ovgraphic to "Graphic<n>" (n as a leading integer, 0 when none).
// Missing files are skipped.  Only after the commit succeeded are the job
// files deleted (with .ovinput, .ovprevarc and .ovoldprop) and
// RemoveJobFiles run.  0, or 128 when a copy or the commit failed (nothing is
// deleted then).
int PackJobFiles(const Storage& molecule, const std::string& base, JobStream& joblog);

// Deletes the files of the folder <base> and that folder, then every file
// <base>.* and <base>-temp.* of the temporary folder (names compared exactly).
void RemoveJobFiles(const std::string& base);

// Copies in chunks of 10000 bytes.  Nothing happens (0) when the source does
// not exist; 128 when the target cannot be opened or a copy fails, and a
// stream that cannot be created keeps its old content.
int CopyStreamToFile(const Storage& storage, const std::string& stream, const std::string& file);
int CopyFileToStream(const Storage& storage, const std::string& stream, const std::string& file);
int CopyBufferToStream(const Storage& storage, const std::string& stream, JobStream& memory);

// A document (parent empty: `name` is its path) or a child storage, opened
// read/write, or read-only when it cannot be written; empty when it cannot be
// opened.  Names are UTF-8 throughout, so the two forms are one.
Storage OpenExistingStorage(const std::string& name, const Storage& parent = Storage{});
Storage OpenStorageByName(const std::string& name, const Storage& parent = Storage{});
// Opens read/write, else creates (a document, or a storage of the parent).
Storage OpenOrCreateStorage(const std::string& name, const Storage& parent = Storage{});
// True when the file at path is a compound document.
bool IsStorageDocument(const std::string& path);

}  // namespace ov::jobwright
