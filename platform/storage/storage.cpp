#include "platform/storage/storage.h"

#include "platform/storage/structure.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ov::platform::storage {

struct Node {
  std::string name;
  Kind kind = Kind::Stream;
  ClassId clsid{};
  std::vector<std::shared_ptr<Node>> children;  // storages: kept in the format's order
  // Streams: the element of the file on disk, until the stream is changed;
  // then its whole content lives in `data` until the next commit.
  GsfInput* source = nullptr;
  uint64_t source_size = 0;
  bool changed = false;
  std::string data;
  // An element the file held when it was opened or last saved.
  bool from_file = false;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() { drop_source(); }
  void drop_source() {
    if (source) g_object_unref(source);
    source = nullptr;
  }
  uint64_t size() const { return changed ? data.size() : source_size; }
};

struct DocumentState {
  std::string path;
  int fd = -1;  // the locked document
  bool writable = false;
  GsfInfile* infile = nullptr;
  std::shared_ptr<Node> root;
  // Elements the file held, and how many of them callers replaced or
  // removed since: a save must keep every other one.
  uint64_t file_elements = 0;
  uint64_t replaced = 0;

  DocumentState() = default;
  DocumentState(const DocumentState&) = delete;
  DocumentState& operator=(const DocumentState&) = delete;
  ~DocumentState() {
    root.reset();
    if (infile) g_object_unref(infile);
    if (fd >= 0) close(fd);
  }
};

namespace {

constexpr size_t kCopyChunk = 65536;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::function<bool(const std::string&)>& write_open_hook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}
std::function<bool(hooks::SaveStage, uint64_t)>& save_hook() {
  static std::function<bool(hooks::SaveStage, uint64_t)> hook;
  return hook;
}
bool save_goes_on(hooks::SaveStage stage, uint64_t bytes) {
  return !save_hook() || save_hook()(stage, bytes);
}

void init_gsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // A damaged file is reported by status; libgsf's own complaints about it
    // would only reach the job programs' standard error.
    for (const char* domain : {"libgsf", "libgsf:msole"})
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

void set(Status* status, Status s) {
  if (status) *status = s;
}

// The name as UTF-16 units; nothing when it is not valid UTF-8.
std::optional<std::u16string> utf16(std::string_view name) {
  glong n = 0;
  GError* err = nullptr;
  gunichar2* u = g_utf8_to_utf16(name.data(), static_cast<glong>(name.size()), nullptr, &n, &err);
  if (!u) {
    if (err) g_error_free(err);
    return std::nullopt;
  }
  std::u16string out(reinterpret_cast<const char16_t*>(u), static_cast<size_t>(n));
  g_free(u);
  return out;
}

char16_t upper(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // surrogate halves compare as they are
  const gunichar u = g_unichar_toupper(c);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::shared_ptr<Node> find_child(const Node& parent, std::string_view name) {
  for (const auto& c : parent.children)
    if (compare_names(c->name, name) == 0) return c;
  return nullptr;
}

// Elements of the file under node (itself included).
uint64_t file_elements(const Node& node) {
  uint64_t n = node.from_file ? 1 : 0;
  for (const auto& c : node.children) n += file_elements(*c);
  return n;
}

// Puts `child` in its place among the children, replacing an element of the
// same name; returns the elements of the file that went with the replaced one.
uint64_t insert_child(Node& parent, std::shared_ptr<Node> child) {
  auto& v = parent.children;
  uint64_t gone = 0;
  for (auto it = v.begin(); it != v.end();) {
    if (compare_names((*it)->name, child->name) == 0) {
      gone += file_elements(**it);
      it = v.erase(it);
    } else {
      ++it;
    }
  }
  const auto at = std::lower_bound(v.begin(), v.end(), child,
                                   [](const auto& a, const auto& b) { return compare_names(a->name, b->name) < 0; });
  v.insert(at, std::move(child));
  return gone;
}

// The tree of node as names, kinds and sizes, for comparing it with the
// file's own directory and with what a save wrote.
Element element_of(const Node& node) {
  Element e{node.name, node.kind, node.kind == Kind::Stream ? node.size() : 0, {}};
  for (const auto& c : node.children) e.children.push_back(element_of(*c));
  return e;
}

void mark_from_file(Node& node) {
  node.from_file = true;
  for (const auto& c : node.children) mark_from_file(*c);
}

// Reads the tree of `in` into `node`: names, kinds, class ids and, for every
// stream, its element of the file.
bool load_tree(GsfInfile* in, Node& node) {
  node.kind = Kind::Storage;
  if (GSF_IS_INFILE_MSOLE(in)) gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), node.clsid.data());
  const int n = gsf_infile_num_children(in);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    const char* name = gsf_infile_name_by_index(in, i);
    GsfInput* c = gsf_infile_child_by_index(in, i);
    if (!name || !c) {
      if (c) g_object_unref(c);
      return false;
    }
    auto child = std::make_shared<Node>();
    child->name = name;
    // Two elements of one name: the file is damaged.
    if (find_child(node, child->name)) {
      g_object_unref(c);
      return false;
    }
    if (GSF_IS_INFILE(c) && gsf_infile_num_children(GSF_INFILE(c)) >= 0) {
      const bool ok = load_tree(GSF_INFILE(c), *child);
      g_object_unref(c);
      if (!ok) return false;
    } else {
      const gsf_off_t size = gsf_input_size(c);
      if (size < 0) {
        g_object_unref(c);
        return false;
      }
      child->kind = Kind::Stream;
      child->source = c;
      child->source_size = static_cast<uint64_t>(size);
    }
    insert_child(node, std::move(child));
  }
  return true;
}

// After a save: every stream takes its element in the new file, which holds
// the same tree.
void adopt_sources(Node& ours, Node& fresh) {
  for (const auto& c : ours.children) {
    auto f = std::find_if(fresh.children.begin(), fresh.children.end(),
                          [&](const auto& x) { return x->name == c->name; });
    if (f == fresh.children.end()) continue;
    if (c->kind == Kind::Storage) {
      adopt_sources(*c, **f);
    } else {
      c->drop_source();
      c->source = (*f)->source;
      c->source_size = (*f)->source_size;
      (*f)->source = nullptr;
      c->changed = false;
      std::string().swap(c->data);
    }
  }
}

// Reads up to n bytes of a stream's file element from `offset`.
std::ptrdiff_t read_source(Node& node, uint64_t offset, void* buffer, size_t n) {
  if (offset >= node.source_size || n == 0) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, node.source_size - offset));
  if (gsf_input_seek(node.source, static_cast<gsf_off_t>(offset), G_SEEK_SET)) return -1;  // TRUE on error
  if (!gsf_input_read(node.source, n, static_cast<guint8*>(buffer))) return -1;
  return static_cast<std::ptrdiff_t>(n);
}

// An infile over a descriptor of our own (the GsfInput owns the duplicate).
GsfInfile* open_infile(int fd, const std::string& path, Status* status) {
  // The duplicate shares the file position, which a save leaves at the end.
  const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0 || lseek(dup, 0, SEEK_SET) != 0) {
    if (dup >= 0) close(dup);
    return set(status, Status::Io), nullptr;
  }
  FILE* f = fdopen(dup, "rb");
  if (!f) {
    close(dup);
    return set(status, Status::Io), nullptr;
  }
  GsfInput* input = gsf_input_stdio_new_FILE(path.c_str(), f, FALSE);
  if (!input) {
    fclose(f);
    return set(status, Status::Io), nullptr;
  }
  GError* err = nullptr;
  GsfInfile* in = gsf_infile_msole_new(input, &err);
  g_object_unref(input);
  if (err) g_error_free(err);
  if (!in) set(status, Status::Damaged);
  return in;
}

bool has_signature(int fd) {
  unsigned char head[8];
  return pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         std::memcmp(head, kSignature, sizeof head) == 0;
}

// Opens and locks path; checks that the path still names the locked file
// (a save of another process may have renamed a new file over it).
int open_locked(const std::string& path, int flags, Status* status) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      set(status, errno == ENOENT ? Status::NotFound
                  : (errno == EACCES || errno == EROFS || errno == EPERM) ? Status::AccessDenied
                                                                          : Status::Io);
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      set(status, errno == EWOULDBLOCK ? Status::Locked : Status::Io);
      close(fd);
      return -1;
    }
    struct stat a{}, b{};
    if (fstat(fd, &a) != 0 || !S_ISREG(a.st_mode)) {
      set(status, Status::NotCompound);
      close(fd);
      return -1;
    }
    if (stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return fd;
    close(fd);
  }
  set(status, Status::Locked);
  return -1;
}

// The file a path names: a save renames its new file over the file itself,
// never over a symlink that leads to it.
std::string resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string r(real);
  std::free(real);
  return r;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes the children of `node` into `out`.
bool write_children(GsfOutfile* out, const Node& node, uint64_t& written) {
  std::vector<char> chunk(kCopyChunk);
  for (const auto& c : node.children) {
    GsfOutput* o = gsf_outfile_new_child(out, c->name.c_str(), c->kind == Kind::Storage);
    if (!o) return false;
    bool ok = true;
    if (c->kind == Kind::Storage) {
      if (GSF_IS_OUTFILE_MSOLE(o)) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(o), c->clsid.data());
      ok = write_children(GSF_OUTFILE(o), *c, written);
    } else {
      for (uint64_t at = 0; ok && at < c->size();) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, c->size() - at));
        const void* bytes = nullptr;
        if (c->changed) {
          bytes = c->data.data() + at;
        } else {
          const std::ptrdiff_t r = read_source(*c, at, chunk.data(), n);
          if (r <= 0) {
            ok = false;
            break;
          }
          n = static_cast<size_t>(r);
          bytes = chunk.data();
        }
        ok = gsf_output_write(o, n, static_cast<const guint8*>(bytes));
        at += n;
        written += n;
        ok = ok && save_goes_on(hooks::SaveStage::Writing, written);
      }
    }
    ok = gsf_output_close(o) && ok;
    g_object_unref(o);
    if (!ok) return false;
  }
  return true;
}

// The hidden file a save writes, created exclusively beside the document.
int create_hidden(const std::string& path, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = folder_of(path);
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/." + base + ".save-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

Status save(DocumentState& doc) {
  if (!doc.writable) return Status::AccessDenied;
  // Every element read from the file is still in the tree unless a caller
  // replaced it: a tree that lost one is never written over the document.
  if (doc.root && file_elements(*doc.root) + doc.replaced != doc.file_elements) return Status::Damaged;
  std::string hidden;
  const int fd = create_hidden(doc.path, hidden);
  if (fd < 0) return Status::Io;
  auto fail = [&](Status s) {
    unlink(hidden.c_str());
    close(fd);
    return s;
  };
  struct stat st{};
  if (fstat(doc.fd, &st) == 0) fchmod(fd, st.st_mode & 07777);

  const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* f = dup >= 0 ? fdopen(dup, "wb") : nullptr;
  if (!f) {
    if (dup >= 0) close(dup);
    return fail(Status::Io);
  }
  GsfOutput* sink = gsf_output_stdio_new_FILE(hidden.c_str(), f, FALSE);
  if (!sink) {
    fclose(f);
    return fail(Status::Io);
  }
  GsfOutfile* out = gsf_outfile_msole_new(sink);
  bool ok = out != nullptr;
  uint64_t written = 0;
  if (ok) {
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), doc.root->clsid.data());
    ok = write_children(out, *doc.root, written);
    ok = gsf_output_close(GSF_OUTPUT(out)) && ok;
    g_object_unref(out);
  }
  if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
  g_object_unref(sink);
  if (!ok) return fail(Status::Io);
  if (fsync(fd) != 0) return fail(Status::Io);

  // What was written must read back before it replaces the document.
  Status st_in = Status::Ok;
  GsfInfile* in = open_infile(fd, hidden, &st_in);
  if (!in) return fail(Status::Io);
  Node fresh;
  if (!load_tree(in, fresh) || element_of(fresh) != element_of(*doc.root)) {
    g_object_unref(in);
    return fail(Status::Io);
  }
  // The new file is locked before it takes the document's name, so the
  // document is never open to a second opener.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !save_goes_on(hooks::SaveStage::BeforeRename, written) ||
      rename(hidden.c_str(), doc.path.c_str()) != 0) {
    g_object_unref(in);
    return fail(Status::Io);
  }
  adopt_sources(*doc.root, fresh);
  mark_from_file(*doc.root);
  doc.file_elements = file_elements(*doc.root);
  doc.replaced = 0;
  if (doc.infile) g_object_unref(doc.infile);
  doc.infile = in;
  close(doc.fd);
  doc.fd = fd;
  const int dirfd = open(folder_of(doc.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = dirfd >= 0 && fsync(dirfd) == 0;
  if (dirfd >= 0) close(dirfd);
  if (!save_goes_on(hooks::SaveStage::AfterRename, written)) return Status::Io;
  return synced ? Status::Ok : Status::Io;
}

}  // namespace

const char* status_text(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "not found";
    case Status::AccessDenied: return "access denied";
    case Status::Locked: return "open in another program";
    case Status::NotCompound: return "not a compound document";
    case Status::Damaged: return "damaged compound document";
    case Status::BadName: return "invalid element name";
    case Status::Io: return "input/output error";
  }
  return "unknown";
}

bool valid_name(std::string_view name) {
  const auto u = utf16(name);
  if (!u || u->empty() || u->size() > 31) return false;
  return name.find_first_of("/\\:!") == std::string_view::npos;
}

int compare_names(std::string_view a, std::string_view b) {
  const auto ua = utf16(a), ub = utf16(b);
  if (!ua || !ub) return a.compare(b);
  if (ua->size() != ub->size()) return ua->size() < ub->size() ? -1 : 1;
  for (size_t i = 0; i < ua->size(); ++i) {
    const char16_t x = upper((*ua)[i]), y = upper((*ub)[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---- Stream

Stream::Stream(std::shared_ptr<DocumentState> doc, std::shared_ptr<Node> node, bool writable)
    : m_doc(std::move(doc)), m_node(std::move(node)), m_writable(writable) {}
Stream::~Stream() = default;

uint64_t Stream::size() const { return m_node->size(); }

std::ptrdiff_t Stream::read(void* buffer, size_t n) {
  Node& node = *m_node;
  std::ptrdiff_t got = 0;
  if (node.changed) {
    if (m_position < node.data.size()) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, node.data.size() - m_position));
      std::memcpy(buffer, node.data.data() + m_position, k);
      got = static_cast<std::ptrdiff_t>(k);
    }
  } else {
    got = read_source(node, m_position, buffer, n);
  }
  if (got > 0) m_position += static_cast<uint64_t>(got);
  return got;
}

bool Stream::write(const void* bytes, size_t n) {
  if (!m_writable) return false;
  Node& node = *m_node;
  if (!node.changed) {
    // The first change of a stream of the file: its content moves to memory.
    std::string data(static_cast<size_t>(node.source_size), '\0');
    if (node.source_size && read_source(node, 0, data.data(), data.size()) != static_cast<std::ptrdiff_t>(data.size()))
      return false;
    node.data.swap(data);
    node.changed = true;
  }
  if (m_position + n > node.data.size()) node.data.resize(static_cast<size_t>(m_position + n));
  std::memcpy(node.data.data() + m_position, bytes, n);
  m_position += n;
  return true;
}

// ---- Storage

bool Storage::writable() const { return m_doc && m_doc->writable; }
bool Storage::is_root() const { return m_doc && m_node == m_doc->root; }

std::optional<std::vector<Entry>> Storage::list() const {
  if (!m_node) return std::nullopt;
  std::vector<Entry> out;
  for (const auto& c : m_node->children) out.push_back({c->name, c->kind, c->kind == Kind::Stream ? c->size() : 0});
  return out;
}

Storage Storage::open_storage(std::string_view name, Access access, Status* status) const {
  if (!m_node) return set(status, Status::NotFound), Storage{};
  if (!valid_name(name)) return set(status, Status::BadName), Storage{};
  auto c = find_child(*m_node, name);
  if (!c || c->kind != Kind::Storage) return set(status, Status::NotFound), Storage{};
  if (access == Access::ReadWrite && !m_doc->writable) return set(status, Status::AccessDenied), Storage{};
  set(status, Status::Ok);
  return Storage(m_doc, c);
}

Storage Storage::create_storage(std::string_view name, Status* status) const {
  if (!m_node) return set(status, Status::NotFound), Storage{};
  if (!valid_name(name)) return set(status, Status::BadName), Storage{};
  if (!m_doc->writable) return set(status, Status::AccessDenied), Storage{};
  auto c = std::make_shared<Node>();
  c->name = std::string(name);
  c->kind = Kind::Storage;
  m_doc->replaced += insert_child(*m_node, c);
  set(status, Status::Ok);
  return Storage(m_doc, c);
}

std::unique_ptr<Stream> Storage::open_stream(std::string_view name, Access access, Status* status) const {
  if (!m_node) return set(status, Status::NotFound), nullptr;
  if (!valid_name(name)) return set(status, Status::BadName), nullptr;
  auto c = find_child(*m_node, name);
  if (!c || c->kind != Kind::Stream) return set(status, Status::NotFound), nullptr;
  if (access == Access::ReadWrite && !m_doc->writable) return set(status, Status::AccessDenied), nullptr;
  set(status, Status::Ok);
  return std::unique_ptr<Stream>(new Stream(m_doc, c, access == Access::ReadWrite));
}

std::unique_ptr<Stream> Storage::create_stream(std::string_view name, Status* status) const {
  if (!m_node) return set(status, Status::NotFound), nullptr;
  if (!valid_name(name)) return set(status, Status::BadName), nullptr;
  if (!m_doc->writable) return set(status, Status::AccessDenied), nullptr;
  auto c = std::make_shared<Node>();
  c->name = std::string(name);
  c->kind = Kind::Stream;
  c->changed = true;
  m_doc->replaced += insert_child(*m_node, c);
  set(status, Status::Ok);
  return std::unique_ptr<Stream>(new Stream(m_doc, c, true));
}

Status Storage::remove(std::string_view name) const {
  if (!m_node) return Status::NotFound;
  if (!valid_name(name)) return Status::BadName;
  if (!m_doc->writable) return Status::AccessDenied;
  const auto child = find_child(*m_node, name);
  if (!child) return Status::NotFound;
  m_doc->replaced += file_elements(*child);
  std::erase(m_node->children, child);
  return Status::Ok;
}

ClassId Storage::class_id() const { return m_node ? m_node->clsid : ClassId{}; }

bool Storage::set_class_id(const ClassId& id) {
  if (!m_node || !m_doc->writable) return false;
  m_node->clsid = id;
  return true;
}

Status Storage::commit() const {
  if (!m_doc) return Status::NotFound;
  return save(*m_doc);
}

void Storage::release() {
  m_node.reset();
  m_doc.reset();
}

// ---- Documents

Storage open_document(const std::string& path, Access access, bool fallback, Status* status) {
  init_gsf();
  Status s = Status::Ok;
  bool writable = access == Access::ReadWrite;
  int fd = -1;
  if (writable) {
    if (write_open_hook() && !write_open_hook()(path))
      s = Status::AccessDenied;
    else
      fd = open_locked(path, O_RDWR, &s);
    if (fd < 0 && s == Status::AccessDenied && fallback) writable = false;
  }
  if (fd < 0 && !writable && (access == Access::Read || s == Status::AccessDenied)) fd = open_locked(path, O_RDONLY, &s);
  if (fd < 0) return set(status, s), Storage{};

  auto doc = std::make_shared<DocumentState>();
  doc->path = resolved(path);
  doc->fd = fd;
  doc->writable = writable;
  if (!has_signature(fd)) return set(status, Status::NotCompound), Storage{};
  // libgsf passes over elements it cannot read: what it reads must be what
  // the file's own directory holds, or a save would lose the rest.
  const std::optional<Element> on_disk = check_structure(fd);
  if (!on_disk) return set(status, Status::Damaged), Storage{};
  doc->infile = open_infile(fd, path, &s);
  if (!doc->infile) return set(status, s), Storage{};
  doc->root = std::make_shared<Node>();
  if (!load_tree(doc->infile, *doc->root)) return set(status, Status::Damaged), Storage{};
  if (element_of(*doc->root) != *on_disk) return set(status, Status::Damaged), Storage{};
  mark_from_file(*doc->root);
  doc->file_elements = file_elements(*doc->root);
  set(status, Status::Ok);
  auto root = doc->root;
  return Storage(std::move(doc), std::move(root));
}

Storage create_document(const std::string& path, Status* status) {
  init_gsf();
  Status s = Status::Ok;
  // A file we create ourselves is removed again when the first save fails.
  bool created = true;
  int fd = open_locked(path, O_RDWR | O_CREAT | O_EXCL, &s);
  if (fd < 0 && s == Status::Io && errno == EEXIST) {
    created = false;
    fd = open_locked(path, O_RDWR, &s);
  }
  if (fd < 0) return set(status, s), Storage{};
  auto doc = std::make_shared<DocumentState>();
  doc->path = resolved(path);
  doc->fd = fd;
  doc->writable = true;
  doc->root = std::make_shared<Node>();
  doc->root->kind = Kind::Storage;
  s = save(*doc);
  if (s != Status::Ok) {
    if (created) unlink(path.c_str());
    return set(status, s), Storage{};
  }
  set(status, Status::Ok);
  auto root = doc->root;
  return Storage(std::move(doc), std::move(root));
}

bool is_compound_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool yes = has_signature(fd);
  close(fd);
  return yes;
}

namespace hooks {
void set_write_open(std::function<bool(const std::string&)> allow) { write_open_hook() = std::move(allow); }
void set_save(std::function<bool(SaveStage, uint64_t)> go_on) { save_hook() = std::move(go_on); }
}  // namespace hooks

}  // namespace ov::platform::storage
