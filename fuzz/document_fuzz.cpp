// A document as Jobwright's document mode reads it: the structure check and
// libgsf's reading, the Molecules list, each molecule's job streams out to
// a job file set, its Commands script through the interpreter (each step's
// back end replaced by one that starts nothing), the packing and the
// commit.  Besides crashes it looks for what must never happen: a document
// that cannot be opened changed on disk, a saved document that no longer
// opens, or a stream lost or changed that the run does not write (any but
// a molecule's Output, Output2, Archive, PropertyArchive, JobLog and the
// streams of its Graphics storage).  Such a finding aborts.
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "jobs/jobwright/commands.h"
#include "jobs/jobwright/document.h"
#include "jobs/monitor/monitor.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"

namespace {
namespace st = ov::platform::storage;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every stream of the document by its path upper-cased (names match
// without regard to case); nothing for a stream that cannot be read whole.
using Streams = std::map<std::string, std::optional<std::string>>;
void collect(const st::Storage& s, const std::string& prefix, Streams& out) {
  const auto entries = s.list();
  if (!entries) return;
  for (const st::Entry& e : *entries) {
    const std::string path = prefix + upper(e.name);
    if (e.kind == st::Kind::Storage) {
      collect(s.open_storage(e.name, st::Access::Read), path + "/", out);
      continue;
    }
    auto in = s.open_stream(e.name, st::Access::Read);
    std::string bytes(e.size, '\0');
    const bool whole = in && in->read(bytes.data(), bytes.size()) == static_cast<std::ptrdiff_t>(bytes.size());
    out[path] = whole ? std::optional<std::string>(bytes) : std::nullopt;
  }
}

// True for a stream the run writes: a molecule's packed streams and the
// streams right under its Graphics storage.
bool written_by_the_run(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  if (parts.size() < 3 || parts[0] != "MOLECULES") return false;
  if (parts.size() == 3)
    for (const char* s : {"OUTPUT", "OUTPUT2", "ARCHIVE", "PROPERTYARCHIVE", "JOBLOG"})
      if (parts[2] == s) return true;
  return parts.size() == 4 && parts[2] == "GRAPHICS";
}

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "document harness: %s\n", what.c_str());
  std::abort();
}

void clear_folder(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string f = ov::fuzz::folder() + "/run";
    std::filesystem::create_directories(f);
    // Job files go to <folder>/orvane-<uid>/; no monitor table is opened.
    setenv("TMPDIR", f.c_str(), 1);
    ov::jobwright::set_back_end_runner([](const std::string&, const std::string&, const std::string&,
                                          const std::string&, std::string&, uint32_t&, int) {
      return ov::monitor::StepCompleted;
    });
    return f;
  }();
  clear_folder(folder);
  const std::string doc = folder + "/doc.orvane";
  ov::fuzz::write_file("run/doc.orvane", data, size);

  Streams before;
  bool opened = false;
  {
    const st::Storage root = st::open_document(doc, st::Access::Read, false);
    opened = static_cast<bool>(root);
    if (opened) collect(root, "", before);
  }
  std::string message;
  ov::jobwright::RunDocument(doc, message, 0);

  if (!opened) {
    const std::string after = ov::testing::read_file(doc);
    if (after.size() != size || (size > 0 && after.compare(0, size, reinterpret_cast<const char*>(data), size) != 0))
      finding("a document that could not be opened was changed (" + message + ")");
    return 0;
  }
  const st::Storage root = st::open_document(doc, st::Access::Read, false);
  if (!root) finding("the document no longer opens after the run (" + message + ")");
  Streams after;
  collect(root, "", after);
  for (const auto& [path, bytes] : before) {
    if (!bytes || written_by_the_run(path)) continue;
    const auto found = after.find(path);
    if (found == after.end()) finding("the stream " + path + " was lost (" + message + ")");
    if (found->second != bytes) finding("the stream " + path + " changed (" + message + ")");
  }
  return 0;
}
