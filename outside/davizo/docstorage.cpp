#include "outside/davizo/docstorage.h"

#include <sys/stat.h>

namespace ov::davizo {

namespace st = ov::platform::storage;

namespace {
bool exists(const std::string& path) {
  struct stat sb{};
  return stat(path.c_str(), &sb) == 0;
}

// A stream of that name would be replaced by a new storage: it is kept.
bool has_stream(const st::Storage& parent, const std::string& name) {
  const auto entries = parent.list();
  if (!entries) return true;
  for (const st::Entry& e : *entries)
    if (e.kind == st::Kind::Stream && st::compare_names(e.name, name) == 0) return true;
  return false;
}

StoragePtr wrap(st::Storage storage, const std::string& name) {
  if (!storage) return nullptr;
  return std::make_shared<DocStorage>(std::move(storage), name);
}
}  // namespace

StoragePtr OpenStorage(const std::string& name, const StoragePtr& parent) {
  if (!parent) return wrap(st::open_document(name, st::Access::ReadWrite, true), name);
  const st::Storage& p = parent->storage();
  return wrap(p.open_storage(name, p.writable() ? st::Access::ReadWrite : st::Access::Read), name);
}

StoragePtr OpenCreateStorage(const std::string& name, const StoragePtr& parent) {
  if (!parent) {
    // create_document would replace whatever file is there: only a missing
    // file is created, an existing one must be a document already.
    if (!exists(name)) return wrap(st::create_document(name), name);
    if (!st::is_compound_file(name)) return nullptr;
    return wrap(st::open_document(name, st::Access::ReadWrite, false), name);
  }
  const st::Storage& p = parent->storage();
  if (!p.writable()) return nullptr;
  st::Status s = st::Status::Ok;
  st::Storage child = p.open_storage(name, st::Access::ReadWrite, &s);
  if (!child && s == st::Status::NotFound && !has_stream(p, name)) child = p.create_storage(name);
  return wrap(std::move(child), name);
}

bool DeleteStorage(const StoragePtr& parent, const std::string& name) {
  return parent && parent->storage().remove(name) == st::Status::Ok;
}

std::string GetStorageName(const StoragePtr& storage) { return storage ? storage->name() : std::string(); }

int IsStorageFile(const std::string& path) {
  if (!st::is_compound_file(path)) return 1;
  // The signature alone is no document: it must open, or be held open by
  // another program (which opened it as one).
  st::Status s = st::Status::Ok;
  st::Storage doc = st::open_document(path, st::Access::Read, false, &s);
  return doc || s == st::Status::Locked ? 0 : 1;
}

}  // namespace ov::davizo
