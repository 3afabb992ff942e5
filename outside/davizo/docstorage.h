// Storages of the document file as the core library hands them out: the
// document itself (its root, opened by path) or a storage inside it, with
// the name it was opened by.  A null pointer stands for a failed open; a
// storage stays open (and the document with it, locked) until the last
// pointer to it is dropped.
//
// Changes (streams written, storages created or deleted) are held in memory
// until the document is committed: `storage().commit()` on any storage of it
// saves the whole file at once, which a document save does after its last
// write.
#pragma once

#include <memory>
#include <string>

#include "platform/storage/storage.h"

namespace ov::davizo {

class DocStorage {
 public:
  DocStorage(ov::platform::storage::Storage storage, std::string name)
      : m_storage(std::move(storage)), m_name(std::move(name)) {}
  const ov::platform::storage::Storage& storage() const { return m_storage; }
  // The element name, or the path of a document's root.
  const std::string& name() const { return m_name; }

 private:
  ov::platform::storage::Storage m_storage;
  std::string m_name;
};
using StoragePtr = std::shared_ptr<DocStorage>;

// With a parent: its storage of that name, read/write when the parent is,
// else read-only.  Without one: the document file at that path, read/write,
// or read-only when it cannot be written.  Null on failure.
StoragePtr OpenStorage(const std::string& name, const StoragePtr& parent = nullptr);
// The same, creating what is missing: a child storage, or a new document
// file.  A file that exists but is no compound document is left untouched
// and gives null, and so does a document that cannot be written.
StoragePtr OpenCreateStorage(const std::string& name, const StoragePtr& parent = nullptr);
// Removes the child storage `name` with everything in it; true when it went.
bool DeleteStorage(const StoragePtr& parent, const std::string& name);
std::string GetStorageName(const StoragePtr& storage);
// 0 when path is a compound document (one that opens, or that another holder
// keeps open), 1 otherwise.
int IsStorageFile(const std::string& path);
}  // namespace ov::davizo
