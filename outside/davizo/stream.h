// Byte streams of the core library: a growable memory block, a borrowed block
// of known length, a file, or a stream of a compound document.  Card streams
// (card.h), input files and the error log are read and written through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "outside/davizo/docstorage.h"

namespace ov::davizo {

class CStream {
 public:
  CStream();
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // An empty memory stream that grows as it is written; read and write.
  bool OpenMemory();
  // A read-only stream over `size` bytes the caller keeps alive: it never
  // reads past them.  Mode "r" or "rb".
  bool fopen(const void* data, const char* mode, size_t size);
  // A file, with the modes of std::fopen ("r", "rb", "w", "wb", "a", "r+" ...).
  bool fopen(const std::string& path, const char* mode);
  // A stream of a storage: "r"/"rb" opens an existing one to read, "w"/"wb"
  // creates it empty (replacing one of that name).  What is written reaches
  // the file when the document is committed.
  bool fopen(const StoragePtr& storage, const std::string& name, const char* mode);
  // Closes the stream; false when a file's last write failed.
  bool fclose();
  bool IsOpen() const { return m_kind != Kind::Closed; }

  // Up to n bytes from the position; the count read (0 at the end or on an error).
  size_t Read(void* buffer, size_t n);
  // All n bytes at the position, or false (a read-only stream, a full disk).
  bool Write(const void* bytes, size_t n);
  bool WriteString(const std::string& text) { return Write(text.data(), text.size()); }
  // Moves to offset from origin (SEEK_SET, SEEK_CUR, SEEK_END); 0, or -1
  // (nothing moved) for a position before the start or past the end.
  int Seek(int64_t offset, int origin);
  int64_t Tell() const { return m_position; }
  int64_t GetSize() const;
  void Rewind() { Seek(0, SEEK_SET); }
  // One line without its line end (LF, or CR LF); false at the end of the
  // stream with nothing read.
  bool ReadLine(std::string& line);
  // The bytes of a memory stream (GetSize of them), else null.
  const char* GetStringPtr() const;

 private:
  enum class Kind { Closed, Memory, Borrowed, File, Storage };
  bool open_file_mode(const char* mode, bool& read, bool& write) const;

  Kind m_kind = Kind::Closed;
  bool m_readable = false;
  bool m_writable = false;
  int64_t m_position = 0;
  std::vector<char> m_memory;
  const char* m_borrowed = nullptr;
  size_t m_borrowedSize = 0;
  std::FILE* m_file = nullptr;
  bool m_fileFailed = false;
  StoragePtr m_storage;  // keeps the document open while its stream is
  std::unique_ptr<ov::platform::storage::Stream> m_stream;
};

// Writes `bytes` as the whole of the file at path, replacing it only once
// every byte is on disk (AtomicFile); false, with the file as it was, when
// it could not be written.
bool write_whole_file(const std::string& path, const std::string& bytes);

// The library's error log: a memory stream of text lines that the output
// window shows.
extern CStream errorLog;
// Appends one line (a line end is added) to the error log.
void LogError(const std::string& line);

}  // namespace ov::davizo
