/*
 * Puts one reading and writing interface over a growing memory block, a caller's block, a stdio
 * file and a stream inside a document. Each open call first closes what was open and, on success,
 * sets the kind and the read and write flags. Read and Write check the flags, switch on the kind
 * and advance one position kept in the object, which is imposed on the file or storage stream
 * before each transfer. Seek and ReadLine work on that same position. The error log is a memory
 * stream of this class, while whole-file replacement goes through AtomicFile.
 */
#include "outside/davizo/stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/paths/atomic_file.h"

namespace ov::davizo {

namespace st = ov::platform::storage;

CStream errorLog;

namespace {
// The log is a memory stream from the start, whoever writes to it first.
struct OpenErrorLog {
  // Objects of one source file are constructed from top to bottom, so errorLog has to stay defined
  // above this one.
  OpenErrorLog() { errorLog.OpenMemory(); }
} g_openErrorLog;

constexpr size_t kLineChunk = 256;
}  // namespace

void LogError(const std::string& line) {
  // OpenMemory empties a stream that is already open, so it may run only when the log has been
  // closed.
  if (!errorLog.IsOpen()) errorLog.OpenMemory();
  // Whoever reads the log moves the same position, and a write there would overwrite older lines.
  errorLog.Seek(0, SEEK_END);
  errorLog.WriteString(line + "\n");
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
  ov::platform::AtomicFile out(path);
  return out.write(bytes) && out.commit();
}

CStream::CStream() = default;
// The result of the close is lost here; a caller that must know whether its file was written calls
// fclose itself.
CStream::~CStream() { fclose(); }

bool CStream::OpenMemory() {
  fclose();
  m_kind = Kind::Memory;
  m_readable = m_writable = true;
  return true;
}

bool CStream::fopen(const void* data, const char* mode, size_t size) {
  fclose();
  if (mode == nullptr || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) return false;
  // A null block is accepted only with size 0 and then reads as an empty stream.
  if (data == nullptr && size != 0) return false;
  m_kind = Kind::Borrowed;
  m_borrowed = static_cast<const char*>(data);
  m_borrowedSize = size;
  m_readable = true;
  return true;
}

bool CStream::open_file_mode(const char* mode, bool& read, bool& write) const {
  // strchr also finds the terminating zero of "rwa", so an empty mode needs its own test.
  if (mode == nullptr || std::strchr("rwa", mode[0]) == nullptr || mode[0] == '\0') return false;
  for (const char* c = mode + 1; *c != '\0'; ++c)
    if (*c != 'b' && *c != '+' && *c != 't') return false;
  const bool plus = std::strchr(mode, '+') != nullptr;
  // "r" reads, "w" and "a" write, and a plus gives both, as in "r+" or "w+".
  read = mode[0] == 'r' || plus;
  write = mode[0] != 'r' || plus;
  return true;
}

bool CStream::fopen(const std::string& path, const char* mode) {
  fclose();
  bool read = false, write = false;
  if (!open_file_mode(mode, read, write)) return false;
  // The descriptor is not inherited by the programs the window starts.
  const std::string m = std::string(mode) + "e";
  m_file = std::fopen(path.c_str(), m.c_str());
  if (m_file == nullptr) return false;
  struct stat sb{};
  // On Linux a directory can be opened with "r", and pipes have no size; Read and Seek rely on a
  // real file size.
  if (fstat(fileno(m_file), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    std::fclose(m_file);
    m_file = nullptr;
    return false;
  }
  m_kind = Kind::File;
  m_readable = read;
  m_writable = write;
  m_position = mode[0] == 'a' ? static_cast<int64_t>(sb.st_size) : 0;
  return true;
}

bool CStream::fopen(const StoragePtr& storage, const std::string& name, const char* mode) {
  fclose();
  if (!storage || mode == nullptr) return false;
  const bool read = std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0;
  const bool write = std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0;
  if (!read && !write) return false;
  m_stream = read ? storage->storage().open_stream(name, st::Access::Read) : storage->storage().create_stream(name);
  if (!m_stream) return false;
  m_kind = Kind::Storage;
  m_storage = storage;
  m_readable = read;
  m_writable = write;
  return true;
}

bool CStream::fclose() {
  bool ok = true;
  // std::fclose stands first so that the file is closed even after a failed write; its own result
  // catches errors in the final flush.
  if (m_file != nullptr) ok = std::fclose(m_file) == 0 && !m_fileFailed;
  m_file = nullptr;
  m_fileFailed = false;
  // The stream goes before the storage it was opened from.
  m_stream.reset();
  m_storage.reset();
  m_memory.clear();
  m_memory.shrink_to_fit();
  m_borrowed = nullptr;
  m_borrowedSize = 0;
  m_kind = Kind::Closed;
  m_readable = m_writable = false;
  m_position = 0;
  return ok;
}

int64_t CStream::GetSize() const {
  switch (m_kind) {
    case Kind::Memory: return static_cast<int64_t>(m_memory.size());
    case Kind::Borrowed: return static_cast<int64_t>(m_borrowedSize);
    case Kind::Storage: return static_cast<int64_t>(m_stream->size());
    case Kind::File: {
      // fstat does not see bytes still in the stdio buffer, so without the flush the size would be
      // too small after a write.
      if (m_writable) std::fflush(m_file);
      struct stat sb{};
      return fstat(fileno(m_file), &sb) == 0 ? static_cast<int64_t>(sb.st_size) : 0;
    }
    case Kind::Closed: break;
  }
  return 0;
}

size_t CStream::Read(void* buffer, size_t n) {
  if (!m_readable || n == 0) return 0;
  const int64_t size = GetSize();
  if (m_position >= size) return 0;
  // With size 10, position 8 and n 256, want is 2, so no branch reads past the end.
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - m_position));
  size_t got = 0;
  switch (m_kind) {
    case Kind::Memory:
      std::memcpy(buffer, m_memory.data() + m_position, want);
      got = want;
      break;
    case Kind::Borrowed:
      std::memcpy(buffer, m_borrowed + m_position, want);
      got = want;
      break;
    case Kind::File:
      // Besides applying the position, the seek is what C requires between a write and a read on
      // one FILE.
      if (fseeko(m_file, m_position, SEEK_SET) != 0) return 0;
      got = std::fread(buffer, 1, want, m_file);
      break;
    case Kind::Storage: {
      m_stream->seek(static_cast<uint64_t>(m_position));
      const std::ptrdiff_t r = m_stream->read(buffer, want);
      got = r > 0 ? static_cast<size_t>(r) : 0;
      break;
    }
    case Kind::Closed: return 0;
  }
  m_position += static_cast<int64_t>(got);
  return got;
}

bool CStream::Write(const void* bytes, size_t n) {
  if (!m_writable) return false;
  if (n == 0) return true;
  switch (m_kind) {
    case Kind::Memory: {
      const size_t end = static_cast<size_t>(m_position) + n;
      // Grows but never shrinks: in a block of 10 bytes, 3 bytes written at 4 keep the tail, while
      // 8 bytes written at 4 grow it to 12.
      if (end > m_memory.size()) m_memory.resize(end);
      std::memcpy(m_memory.data() + m_position, bytes, n);
      break;
    }
    case Kind::File:
      if (fseeko(m_file, m_position, SEEK_SET) != 0 || std::fwrite(bytes, 1, n, m_file) != n) {
        // Stays set until fclose, which then reports failure even if later writes succeed.
        m_fileFailed = true;
        return false;
      }
      break;
    case Kind::Storage:
      m_stream->seek(static_cast<uint64_t>(m_position));
      if (!m_stream->write(bytes, n)) return false;
      break;
    case Kind::Borrowed:
    case Kind::Closed: return false;
  }
  m_position += static_cast<int64_t>(n);
  return true;
}

int CStream::Seek(int64_t offset, int origin) {
  if (m_kind == Kind::Closed) return -1;
  int64_t base = 0;
  if (origin == SEEK_CUR) base = m_position;
  else if (origin == SEEK_END) base = GetSize();
  else if (origin != SEEK_SET) return -1;
  // With size 100 and base 40, offsets from -40 to 60 are accepted. Subtracting from the size
  // avoids a sum that could overflow for a large offset.
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > GetSize() - base)) return -1;
  m_position = base + offset;
  return 0;
}

bool CStream::ReadLine(std::string& line) {
  line.clear();
  char chunk[kLineChunk];
  bool any = false;
  for (;;) {
    const size_t got = Read(chunk, sizeof chunk);
    if (got == 0) break;
    any = true;
    const char* nl = static_cast<const char*>(std::memchr(chunk, '\n', got));
    if (nl != nullptr) {
      // For "ab\ncdef" got is 7 and used is 2, so the position goes back by 4 and the next read
      // starts at the c.
      const size_t used = static_cast<size_t>(nl - chunk);
      line.append(chunk, used);
      // Give back what follows the line end.
      m_position -= static_cast<int64_t>(got - used - 1);
      break;
    }
    line.append(chunk, got);
  }
  // Done after the pieces are joined, so a CR at the end of one chunk with its LF in the next is
  // removed too.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line gives true with empty text; only the end of the stream gives false.
  return any;
}

// The bytes have no terminating zero, and a write that grows the block can make the pointer
// invalid.
const char* CStream::GetStringPtr() const { return m_kind == Kind::Memory ? m_memory.data() : nullptr; }

}  // namespace ov::davizo
