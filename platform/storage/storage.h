// Compound documents: a tree of storages and streams in one OLE2 compound
// file, read with libgsf and saved whole.
//
// libgsf reads the document as it stands on disk; this layer keeps every
// change (created storages, replaced streams) in memory until `commit`, which
// writes the whole tree to a new hidden file beside the document, fsyncs it,
// locks it and renames it over the document.  A crash or a failed save leaves
// the old document as it was; an open document is always locked (flock,
// exclusive), so a second opener is refused instead of reading a file that is
// about to change.
//
// A file whose allocation tables or directory are damaged is refused as a
// whole (Damaged), never opened with the elements that could be read: a save
// would write the document back without the rest.  A save never writes a
// tree that lost an element of the file unless a caller replaced or removed
// it.
//
// Names are UTF-8 here and UTF-16 in the file.  The format allows at most 31
// UTF-16 units and no '/', '\', ':' or '!': longer or such names are refused,
// never cut.  Names match without regard to case, and children list in the
// format's order: shorter names first, then by upper-cased comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::platform::storage {

enum class Kind { Storage, Stream };

struct Entry {
  std::string name;
  Kind kind;
  uint64_t size;  // bytes of a stream; 0 for a storage
};

using ClassId = std::array<uint8_t, 16>;

enum class Access { Read, ReadWrite };

// Why an open or a save failed.
enum class Status {
  Ok,
  NotFound,      // no such file or element
  AccessDenied,  // cannot be opened for writing (read-only file or document)
  Locked,        // another process holds the document open
  NotCompound,   // not a compound document
  Damaged,       // a compound document whose structure is damaged (structure.h)
  BadName,       // a name the format cannot hold
  Io,            // the system refused a read, a write or a rename
};
const char* status_text(Status s);

// True when `name` is a valid element name (UTF-8, 1..31 UTF-16 units, none
// of '/', '\', ':', '!').
bool valid_name(std::string_view name);
// The format's order of two names: negative, zero (equal without regard to
// case) or positive.
int compare_names(std::string_view a, std::string_view b);

struct Node;
struct DocumentState;

// One stream opened for reading or created for writing.  Reads after a write
// see what was written (a created stream starts empty).
class Stream {
 public:
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Up to n bytes from the position; 0 at the end, -1 on a read error.
  std::ptrdiff_t read(void* buffer, size_t n);
  // Writes n bytes at the position; false when the stream is read-only.
  bool write(const void* bytes, size_t n);
  uint64_t size() const;
  void seek(uint64_t position) { m_position = position; }

 private:
  friend class Storage;
  Stream(std::shared_ptr<DocumentState> doc, std::shared_ptr<Node> node, bool writable);
  std::shared_ptr<DocumentState> m_doc;
  std::shared_ptr<Node> m_node;
  bool m_writable;
  uint64_t m_position = 0;
};

// A storage of an open document, or the document itself (its root).  Handles
// share the document: it stays open (and locked) until the last handle to it
// is released.  An empty handle is false.
class Storage {
 public:
  Storage() = default;
  explicit operator bool() const { return static_cast<bool>(m_node); }
  bool writable() const;
  bool is_root() const;

  // The children in the format's order; nothing for an empty handle.
  std::optional<std::vector<Entry>> list() const;
  // A child storage.  ReadWrite fails with AccessDenied in a read-only document.
  Storage open_storage(std::string_view name, Access access, Status* status = nullptr) const;
  // A new empty storage, replacing any element of that name.
  Storage create_storage(std::string_view name, Status* status = nullptr) const;
  // A child stream to read (ReadWrite: to read and write in place).
  std::unique_ptr<Stream> open_stream(std::string_view name, Access access, Status* status = nullptr) const;
  // A new empty stream, replacing any element of that name.
  std::unique_ptr<Stream> create_stream(std::string_view name, Status* status = nullptr) const;

  // Removes a child: a storage with everything it holds, or a stream.  Like
  // every change it is held until `commit`; handles to what was removed still
  // read it, but it is no longer in the document.  NotFound, BadName, or
  // AccessDenied in a read-only document.
  Status remove(std::string_view name) const;

  ClassId class_id() const;
  bool set_class_id(const ClassId& id);

  // Saves the whole document (on any handle of it) atomically; Ok or why not.
  // A read-only document cannot commit (AccessDenied).
  Status commit() const;
  // Drops this handle; changes not committed are lost with the last handle.
  void release();

 private:
  friend Storage open_document(const std::string&, Access, bool, Status*);
  friend Storage create_document(const std::string&, Status*);
  Storage(std::shared_ptr<DocumentState> doc, std::shared_ptr<Node> node) : m_doc(std::move(doc)), m_node(std::move(node)) {}
  std::shared_ptr<DocumentState> m_doc;
  std::shared_ptr<Node> m_node;
};

// Opens a document.  ReadWrite with `fallback` opens it read-only when it
// cannot be written (a read-only file or file system).
Storage open_document(const std::string& path, Access access, bool fallback, Status* status = nullptr);
// Creates an empty document at path (replacing a file there) and saves it.
Storage create_document(const std::string& path, Status* status = nullptr);
// True when the file begins with the compound-document signature.
bool is_compound_file(const std::string& path);

// Test hooks, for cases that file modes cannot make when tests run as root.
namespace hooks {
// Called before a read/write open of a document; false makes it fail as a
// read-only file would.
void set_write_open(std::function<bool(const std::string& path)> allow);
enum class SaveStage { Writing, BeforeRename, AfterRename };
// Called during a commit (Writing: after each chunk, with the stream bytes
// written so far); false makes the commit fail at that point.
void set_save(std::function<bool(SaveStage stage, uint64_t bytes)> go_on);
}  // namespace hooks

}  // namespace ov::platform::storage
