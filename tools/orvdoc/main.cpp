// orvdoc: builds and reads compound documents from the shell.
//   orvdoc pack DIR DOC   folders become storages, files streams (byte for byte)
//   orvdoc list DOC       one line per element: "path/" for a storage,
//                         "path<TAB>size" for a stream, children in file order
//   orvdoc cat DOC PATH   the bytes of one stream (PATH as "Molecules/A/Output")
// Exit code 0, or 1 with a message on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/storage/storage.h"

namespace st = ov::platform::storage;

namespace {
constexpr size_t kChunk = 10000;

// Returns false in every case, so a caller can report and give up in one expression, as in "return
// fail(...)" or "ok || fail(...)".
bool fail(const std::string& what) {
  std::fprintf(stderr, "orvdoc: %s\n", what.c_str());
  return false;
}

// Copies one file into a new stream of parent in pieces of at most kChunk bytes. An empty file
// still gets its stream, since that is created before the first read.
bool pack_file(const st::Storage& parent, const std::string& name, const std::string& file) {
  st::Status s;
  auto out = parent.create_stream(name, &s);
  if (!out) return fail("cannot create the stream " + name + " for " + file + ": " + st::status_text(s));
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot read " + file);
  std::vector<char> buf(kChunk);
  ssize_t n;
  bool ok = true;
  while (ok && (n = read(fd, buf.data(), buf.size())) > 0) ok = out->write(buf.data(), static_cast<size_t>(n));
  // The loop ends on a failed write, on end of file (n is 0) or on a read error (n is -1); only
  // end of file counts as success.
  ok = ok && n == 0;
  close(fd);
  return ok || fail("cannot copy " + file);
}

// Recurses depth first and stops at the first failure, which has already been reported by the time
// false comes back.
bool pack_folder(const st::Storage& storage, const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return fail("cannot list " + folder);
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  // The names are collected first, so the directory is closed before the recursion and open
  // handles don't add up with depth.
  closedir(d);
  // readdir promises no order; sorting makes the order of creation depend on the names alone.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = folder + "/" + n;
    struct stat sb{};
    // lstat doesn't follow symbolic links, so a link ends in the last branch and stops the pack,
    // even if it points to a folder.
    if (lstat(path.c_str(), &sb) != 0) return fail("cannot read " + path);
    if (S_ISDIR(sb.st_mode)) {
      st::Status s;
      st::Storage child = storage.create_storage(n, &s);
      if (!child) return fail("cannot create the storage " + n + " for " + path + ": " + st::status_text(s));
      if (!pack_folder(child, path)) return false;
    } else if (S_ISREG(sb.st_mode)) {
      if (!pack_file(storage, n, path)) return false;
    } else {
      return fail("neither a folder nor a file: " + path);
    }
  }
  return true;
}

// The prefix carries the path so far, with its trailing slash: "" at the root, then "Molecules/",
// then "Molecules/A/".
void list(const st::Storage& storage, const std::string& prefix) {
  const auto entries = storage.list();
  if (!entries) return;
  for (const st::Entry& e : *entries) {
    if (e.kind == st::Kind::Storage) {
      std::printf("%s%s/\n", prefix.c_str(), e.name.c_str());
      list(storage.open_storage(e.name, st::Access::Read), prefix + e.name + "/");
    } else {
      std::printf("%s%s\t%llu\n", prefix.c_str(), e.name.c_str(), static_cast<unsigned long long>(e.size));
    }
  }
}

// Reports a failure itself, so callers only test the result and add no second message.
st::Storage open_read(const std::string& doc) {
  st::Status s;
  st::Storage root = st::open_document(doc, st::Access::Read, false, &s);
  if (!root) fail("cannot open " + doc + ": " + st::status_text(s));
  return root;
}

bool cat(const std::string& doc, const std::string& path) {
  st::Storage storage = open_read(doc);
  if (!storage) return false;
  std::string rest = path;
  // Each pass opens the storage before the first slash and cuts that part off rest; what remains
  // is the stream's name. A path without a slash names a stream in the root.
  for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
    storage = storage.open_storage(rest.substr(0, slash), st::Access::Read);
    // Names the path up to the storage that failed: for "Molecules/A/Output" in the second pass,
    // 18 - 8 + 1 = 11 characters, "Molecules/A".
    if (!storage) return fail("no storage " + path.substr(0, path.size() - rest.size() + slash) + " in " + doc);
  }
  auto in = storage.open_stream(rest, st::Access::Read);
  if (!in) return fail("no stream " + path + " in " + doc);
  std::vector<char> buf(kChunk);
  std::ptrdiff_t n;
  while ((n = in->read(buf.data(), buf.size())) > 0)
    if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) return fail("write error");
  if (n < 0) return fail("cannot read " + path + " in " + doc);
  // Output may still sit in stdio's buffer, so a write error can first show up here.
  return std::fflush(stdout) == 0 || fail("write error");
}

int usage() {
  std::fprintf(stderr, "usage: orvdoc pack DIR DOC | orvdoc list DOC | orvdoc cat DOC PATH\n");
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "pack") {
    st::Status s;
    st::Storage root = st::create_document(a[2], &s);
    // The comma operator drops fail's false and returns 1 as the exit code.
    if (!root) return fail("cannot create " + a[2] + ": " + st::status_text(s)), 1;
    if (!pack_folder(root, a[1])) return 1;
    // Reached only when the whole tree was copied; a failure above returns without a commit.
    s = root.commit();
    if (s != st::Status::Ok) return fail("cannot save " + a[2] + ": " + st::status_text(s)), 1;
    return 0;
  }
  if (a.size() == 2 && a[0] == "list") {
    st::Storage root = open_read(a[1]);
    if (!root) return 1;
    list(root, "");
    return 0;
  }
  if (a.size() == 3 && a[0] == "cat") return cat(a[1], a[2]) ? 0 : 1;
  return usage();
}
