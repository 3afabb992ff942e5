/*
 * Carries each molecule of a document through one cycle: streams out to files, the Commands script
 * over those files, and results back into streams. RunDocument opens the document and hands its
 * molecule storages one by one to run_molecule, which reserves a work base, extracts, runs and
 * packs. The work base is the shared key: every job file name is built from it. Results are bit
 * masks joined with OR, so a failure bit, once set, stays. Job files are deleted after a
 * successful commit, or when extraction fails before anything ran.
 */
#include "jobs/jobwright/document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "jobs/jobwright/commands.h"
#include "jobs/monitor/monitor.h"
#include "platform/paths/paths.h"
#include "utils/cmdline.h"

namespace ov::jobwright {
namespace st = ov::platform::storage;
using ov::monitor::StepCompleted;
using ov::monitor::StepFailed;
using ov::monitor::StepStopped;

namespace {
constexpr size_t kChunk = 10000;
// The comparison length and the substr offset in ExtractJobFiles are the literal 7, the length of
// this prefix, and must change with it.
constexpr const char* kGraphicPrefix = "Graphic";
constexpr const char* kGraphicSuffix = ".ovgraphic";

// The job-file suffix of a descriptor of the shared table.
std::string suffix(const char* key) {
  for (const ov::cmdline::Descriptor* d = ov::cmdline::descriptor_table(); d->key[0]; ++d)
    if (std::strcmp(d->key, key) == 0) return d->suffix;
  // An unknown key gives an empty suffix, which would make the caller's path the bare work base,
  // so the keys in the tables below have to exist in the descriptor table.
  return {};
}

// A stream and the file it travels as.
struct StreamFile {
  const char* stream;
  const char* key;
};
// The two tables differ on purpose: Input only travels out, so a run cannot alter it in the
// document, and Output2 only travels back.
constexpr StreamFile kExtracted[] = {
    {"Input", "INPUT"}, {"Output", "OUT"}, {"Archive", "ARCHIVE"}, {"PropertyArchive", "PROPARC"}};
constexpr StreamFile kPacked[] = {
    {"Output", "OUT"}, {"Output2", "VOUT"}, {"Archive", "ARCHIVE"}, {"PropertyArchive", "PROPARC"}};
// Files of the set that are deleted at packing without being packed.
constexpr const char* kDropped[] = {"INPUT", "PREVARC", "TMPPARC"};

// The temporary folder (ending with '/') and the name of a work base.
std::string folder_of(const std::string& base) { return base.substr(0, base.rfind('/') + 1); }
// For "/tmp/QV5" this gives "QV5" and folder_of gives "/tmp/". Without a slash, rfind returns npos
// and adding 1 wraps to 0, so the whole text is the name and the folder is empty.
std::string name_of(const std::string& base) { return base.substr(base.rfind('/') + 1); }

std::string with_path(const char* text, const std::string& path) { return std::string(text) + path; }

// The number of a graphics file name: a leading integer after its first "_",
// 0 when none, 1000 when the name has no "_".
int graphic_number(const std::string& name) {
  // "QV5_12.ovgraphic" gives 12 and "QV5_.ovgraphic" gives 0, as strtol stops at the first
  // character that is no digit.
  const auto underscore = name.find('_');
  if (underscore == std::string::npos) return 1000;
  const long n = std::strtol(name.c_str() + underscore + 1, nullptr, 10);
  // long can be wider than int, so the value is clamped before it is narrowed.
  return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, n)));
}

// Deletes what ExtractJobFiles may have written, and the reservation.
void remove_extracted(const std::string& base) {
  for (const StreamFile& e : kExtracted) unlink((base + suffix(e.key)).c_str());
  const std::string folder = folder_of(base);
  // Graphics files are named <base>_..., a pattern that RemoveJobFiles does not cover, so they are
  // deleted one by one here.
  for (const std::string& name : ov::platform::find_files(folder, name_of(base) + "_", kGraphicSuffix))
    unlink((folder + name).c_str());
  RemoveJobFiles(base);
}

// RunMolecule's work; `saved` tells whether the document took the results.
int run_molecule(const std::string& document, const Storage& molecule, std::string& message, int edition,
                 bool& saved) {
  // Starts false so that a failed packing reports unsaved changes without further action; the
  // early exits set it to true because the document is still untouched, and RunDocument may then
  // go on to the next molecule.
  saved = false;
  JobStream joblog;
  joblog.OpenMemory();
  uint32_t exit_code = 0;

  const auto folder = ov::platform::temp_folder();
  const auto base = folder ? ov::platform::reserve_work_base(*folder) : std::nullopt;
  if (!base) {
    message = with_path("Cannot get temp path: ", document);
    saved = true;  // nothing was changed
    return StepFailed;
  }

  if (ExtractJobFiles(molecule, *base) != 0) {
    // Cut job files must neither run nor travel back into the document.
    remove_extracted(*base);
    message = with_path("Cannot get temp path: ", document);
    saved = true;
    return StepFailed;
  }
  int result = StepCompleted;
  JobStream commands;
  // Without a Commands stream the result stays StepCompleted and the exit code 0; the packing
  // below still runs and writes a JobLog of four zero bytes.
  if (commands.OpenStream("Commands", "r", molecule)) {
    const auto pid = static_cast<int32_t>(getpid());
    ov::monitor::UpdateMonitorRecord(pid, document, "Jwr", *base, 0, 0);
    result = run_commands(commands, *base, document, message, exit_code, edition);
    ov::monitor::RemoveMonitorRecord(document, *base);
    commands.Close();
  }

  // Split by shifts so that the bytes are little-endian on every host: exit code 256 is stored as
  // 0, 1, 0, 0.
  const unsigned char word[4] = {static_cast<unsigned char>(exit_code), static_cast<unsigned char>(exit_code >> 8),
                                 static_cast<unsigned char>(exit_code >> 16),
                                 static_cast<unsigned char>(exit_code >> 24)};
  joblog.Write(word, sizeof word);
  if (PackJobFiles(molecule, *base, joblog) != 0) {
    message = with_path("Unable to save ", document);
    // The run's own bits are kept: a completed run that cannot be saved gives 64 | 128 = 192.
    // `saved` stays false, which ends the loop in RunDocument.
    return result | StepFailed;
  }
  saved = true;
  return result;
}
}  // namespace

int CopyStreamToFile(const Storage& storage, const std::string& stream, const std::string& file) {
  JobStream in;
  // A stream that does not open is taken as absent: the result is 0 and no file is created.
  if (!in.OpenStream(stream, "rb", storage)) return 0;
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and a file
  // created here is readable and writable by its owner alone.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return StepFailed;
  std::vector<char> buf(kChunk);
  bool ok = true;
  for (size_t n; ok && (n = in.Read(buf.data(), buf.size())) > 0;)
    ok = write(fd, buf.data(), n) == static_cast<ssize_t>(n);
  // close stands first so that the descriptor is released even after a failed write; an error
  // reported only at closing counts as a failure too.
  ok = close(fd) == 0 && ok;
  return ok ? 0 : StepFailed;
}

int CopyFileToStream(const Storage& storage, const std::string& stream, const std::string& file) {
  JobStream in;
  // Only a missing file counts as nothing to do. The source is opened before the stream, so in
  // that case the stream is not touched and keeps its content.
  if (!in.OpenFile(file, "rb")) return errno == ENOENT ? 0 : StepFailed;
  JobStream out;
  if (!out.OpenStream(stream, "wb", storage)) return StepFailed;
  std::vector<char> buf(kChunk);
  for (size_t n; (n = in.Read(buf.data(), buf.size())) > 0;)
    if (out.Write(buf.data(), n) != n) return StepFailed;
  return 0;
}

int CopyBufferToStream(const Storage& storage, const std::string& stream, JobStream& memory) {
  JobStream out;
  if (!out.OpenStream(stream, "wb", storage)) return StepFailed;
  // The buffer has just been written, so reading has to go back to its start.
  memory.Rewind();
  std::vector<char> buf(kChunk);
  for (size_t n; (n = memory.Read(buf.data(), buf.size())) > 0;)
    if (out.Write(buf.data(), n) != n) return StepFailed;
  return 0;
}

Storage OpenExistingStorage(const std::string& name, const Storage& parent) {
  if (!parent) return st::open_document(name, st::Access::ReadWrite, true);
  // Only a refusal of write access is retried read-only; after any other failure the caller gets
  // an empty storage.
  st::Status s;
  Storage child = parent.open_storage(name, st::Access::ReadWrite, &s);
  if (!child && s == st::Status::AccessDenied) child = parent.open_storage(name, st::Access::Read);
  return child;
}

Storage OpenStorageByName(const std::string& name, const Storage& parent) { return OpenExistingStorage(name, parent); }

Storage OpenOrCreateStorage(const std::string& name, const Storage& parent) {
  st::Status s;
  if (!parent) {
    Storage doc = st::open_document(name, st::Access::ReadWrite, false, &s);
    // Creation follows NotFound alone, so a document that exists but cannot be opened is not
    // replaced by a new one.
    return doc || s != st::Status::NotFound ? doc : st::create_document(name);
  }
  Storage child = parent.open_storage(name, st::Access::ReadWrite, &s);
  return child || s != st::Status::NotFound ? child : parent.create_storage(name);
}

bool IsStorageDocument(const std::string& path) { return st::is_compound_file(path); }

// A failed copy does not stop the others; its bit stays in the result, and run_molecule then
// discards the whole set.
int ExtractJobFiles(const Storage& molecule, const std::string& base) {
  int result = 0;
  for (const StreamFile& e : kExtracted) result |= CopyStreamToFile(molecule, e.stream, base + suffix(e.key));
  const Storage graphics = molecule.open_storage("Graphics", st::Access::Read);
  if (!graphics) return result;
  const auto entries = graphics.list();
  // A Graphics storage that cannot be listed is treated like an empty one and does not count as a
  // failure.
  for (const st::Entry& e : entries ? *entries : std::vector<st::Entry>{}) {
    if (e.kind != st::Kind::Stream || e.name.size() < 7 || strncasecmp(e.name.c_str(), kGraphicPrefix, 7) != 0)
      continue;
    // "graphic12" leaves "12" and becomes <base>_12.ovgraphic, from which PackJobFiles makes
    // "Graphic12" again.
    const std::string rest = e.name.substr(7);
    if (rest.find('/') != std::string::npos) continue;  // a name of a foreign file must stay in the folder
    result |= CopyStreamToFile(graphics, e.name, base + "_" + rest + kGraphicSuffix);
  }
  return result;
}

int PackJobFiles(const Storage& molecule, const std::string& base, JobStream& joblog) {
  // Collects the paths while copying and deletes nothing yet, so that any failure up to the commit
  // leaves the job files, then the only copy of the new results, in place.
  std::vector<std::string> packed;
  for (const StreamFile& e : kPacked) {
    const std::string file = base + suffix(e.key);
    if (CopyFileToStream(molecule, e.stream, file) != 0) return StepFailed;
    packed.push_back(file);
  }
  if (CopyBufferToStream(molecule, "JobLog", joblog) != 0) return StepFailed;
  const std::string folder = folder_of(base);
  if (const Storage graphics = molecule.open_storage("Graphics", st::Access::ReadWrite)) {
    for (const std::string& name : ov::platform::find_files(folder, name_of(base) + "_", kGraphicSuffix)) {
      const std::string stream = kGraphicPrefix + std::to_string(graphic_number(name));
      if (CopyFileToStream(graphics, stream, folder + name) != 0) return StepFailed;
      packed.push_back(folder + name);
    }
  }
  if (molecule.commit() != st::Status::Ok) return StepFailed;
  // Added only now because these files have no stream to be copied to. Entries that do not exist
  // do no harm, as the result of unlink is ignored.
  for (const char* key : kDropped) packed.push_back(base + suffix(key));
  for (const std::string& file : packed) unlink(file.c_str());
  RemoveJobFiles(base);
  return 0;
}

void RemoveJobFiles(const std::string& base) { ov::platform::remove_work_base(base); }

int RunMolecule(const std::string& document, const Storage& molecule, std::string& message, int edition) {
  bool saved = false;
  // The flag matters only to a caller with further molecules to run, so it is dropped here.
  return run_molecule(document, molecule, message, edition, saved);
}

int RunDocument(const std::string& document, std::string& message, int edition) {
  message.clear();
  Storage root = OpenExistingStorage(document);
  if (!root) {
    message = with_path("Unable to open ", document);
    return StepFailed;
  }
  const Storage molecules = OpenExistingStorage("Molecules", root);
  if (!molecules) {
    message = with_path("Bad Document: ", document);
    return StepFailed;
  }
  const auto entries = molecules.list();
  if (!entries) {
    message = with_path("Bad Molecule List: ", document);
    return StepFailed;
  }
  // A list without molecule storages therefore ends as completed, with 64.
  int result = StepCompleted;
  bool ran = false;
  for (const st::Entry& e : *entries) {
    if (e.kind != st::Kind::Storage) continue;
    const Storage molecule = molecules.open_storage(e.name, st::Access::ReadWrite);
    if (!molecule) {
      // A read-only document cannot take any result: nothing more is run.
      message = with_path("Unable to open ", document);
      // With earlier molecules run, their bits are kept, for example 64 | 128 = 192; when the very
      // first one cannot be opened, the result is 128 without the completed bit.
      return ran ? result | StepFailed : StepFailed;
    }
    bool saved = false;
    // Bits gather over all molecules, so a failure in the first still shows after a clean second;
    // a failed step alone does not end the loop.
    result |= run_molecule(document, molecule, message, edition, saved);
    ran = true;
    // After a failed save the changes of this molecule must not ride along
    // with the next molecule's save.
    if (!saved || (result & StepStopped)) break;
  }
  return result;
}

}  // namespace ov::jobwright
