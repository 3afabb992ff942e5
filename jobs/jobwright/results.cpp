/*
 * Chooses a free name for a result document and fills that document from the series of job file
 * sets in the work folder. One existence check serves both: it picks the name, and it tells a
 * failed pack whether the document is its own to remove. Packing notes each file as it is copied,
 * commits, releases its storages and only then deletes, either the copied files or a document it
 * created.
 */
#include "jobs/jobwright/results.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "jobs/jobwright/document.h"
#include "platform/paths/paths.h"

namespace ov::jobwright {
namespace st = ov::platform::storage;

namespace {
constexpr const char* kExtension = ".orvane";
constexpr const char* kSeriesInput = ".ovinput";

bool exists(const std::string& path) {
  // lstat does not follow links, so a dangling link counts as existing and its name is not chosen.
  struct stat s{};
  return lstat(path.c_str(), &s) == 0;
}

// A stream of a molecule storage and the stem suffix of the file it is filled from.
struct SeriesFile {
  const char* stream;
  const char* suffix;
};
constexpr SeriesFile kSeries[] = {
    {"Input", "ovinput"}, {"Output", "txt"}, {"Archive", "ovarchive"}, {"PropertyArchive", "ovproparc"}};
}  // namespace

std::string ResultDocumentName(const std::string& document, ResultKind kind) {
  const std::string ext = kExtension;
  std::string prefix = document;
  if (prefix.size() >= ext.size() && prefix.compare(prefix.size() - ext.size(), ext.size(), ext) == 0)
    prefix.resize(prefix.size() - ext.size());
  prefix += '.';
  const char* word = kind == ResultKind::Conformers ? "Conformers" : "Profile";
  for (unsigned long n = 1;; ++n) {
    std::string name = prefix + word + std::to_string(n) + ext;
    if (!exists(name)) return name;
  }
}

PackResult PackResultDocument(const std::string& base, const std::string& path) {
  // Asked before the open, which may create the file and make the answer useless.
  const bool existed = exists(path);
  Storage document = OpenOrCreateStorage(path);
  if (!document) return PackResult::NoOpen;
  Storage molecules = OpenOrCreateStorage("Molecules", document);
  if (!molecules) {
    document.release();
    if (!existed) unlink(path.c_str());
    return PackResult::NoOpen;
  }

  const std::string folder = base.substr(0, base.rfind('/') + 1);
  const std::string name = base.substr(base.rfind('/') + 1);
  std::vector<std::string> copied;
  bool ok = true;
  int k = 0;
  for (const std::string& input : ov::platform::find_files(folder, name + ".", kSeriesInput)) {
    char storage_name[32];
    std::snprintf(storage_name, sizeof storage_name, "Molecule%03d", ++k);
    const Storage molecule = OpenOrCreateStorage(storage_name, molecules);
    // The number is already used up, so the molecule names then have a gap.
    if (!molecule) continue;  // its files stay for the molecule's clean-up
    // Cuts only "ovinput", 7 characters, and keeps the dot: "QV5.1.ovinput" gives "QV5.1.", ready
    // for each suffix.
    const std::string stem = folder + input.substr(0, input.size() - (sizeof "ovinput" - 1));
    for (const SeriesFile& f : kSeries) {
      const std::string file = stem + f.suffix;
      if (!exists(file)) continue;
      if (CopyFileToStream(molecule, f.stream, file) != 0) {
        ok = false;
        break;
      }
      copied.push_back(file);
    }
    if (!ok) break;
  }
  ok = ok && document.commit() == st::Status::Ok;
  molecules.release();
  document.release();
  if (!ok) {
    if (!existed) unlink(path.c_str());
    return PackResult::NoSave;
  }
  for (const std::string& file : copied) unlink(file.c_str());
  return PackResult::Packed;
}

}  // namespace ov::jobwright
