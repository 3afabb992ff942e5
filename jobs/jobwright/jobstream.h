// JobStream: one object for the text and bytes Jobwright moves between a
// stream of the document, a file of the job file set and memory (the JobLog
// word, a script built in memory).  Its line rules decide how a Commands
// script splits into lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/storage.h"

namespace ov::jobwright {

class JobStream {
 public:
  // Bytes an owned memory buffer starts with and grows by at least.
  static constexpr size_t kMemoryStep = 60000;

  JobStream() = default;
  ~JobStream() { Close(); }
  JobStream(const JobStream&) = delete;
  JobStream& operator=(const JobStream&) = delete;

  // Closes the file, releases the stream, frees an owned buffer, then resets.
  void Close();

  // mode "r", "w", "a+", "rb", "wb": "r" reads a CR LF as one line feed;
  // "w" and "a+" write text unchanged.  True when the file opened.
  bool OpenFile(const std::string& path, const char* mode);
  // "w"/"wb" (and "w+"/"wb+") create the stream, replacing one of that name;
  // "r"/"rb" open it to read, "r+"/"rb+" to read and write.
  bool OpenStream(const std::string& name, const char* mode, const ov::platform::storage::Storage& storage);
  // With a buffer: borrows it to read (never written, never freed).  Without:
  // an owned, empty buffer of kMemoryStep bytes.
  void OpenMemory(const char* buffer = nullptr, size_t length = 0);

  // The next line into text (at most size - 1 characters and a NUL): a file
  // line keeps its line feed; a stream or memory line that ended in CR LF
  // ends with one line feed, one that ended in LF alone has no line end.  A
  // longer line comes back in parts.  False at the end of the data, and on a
  // read error (the unfinished line is dropped).
  bool ReadLine(char* text, size_t size);
  // Writes a NUL-terminated text: line feeds become CR LF in a stream and in
  // memory; a file gets the text unchanged.  False when nothing could be
  // written (a borrowed buffer, no backing, a write error).
  bool WriteText(const char* text);
  // Writes n bytes; returns n, or 0 on failure (a borrowed buffer among them).
  size_t Write(const void* bytes, size_t n);
  // Reads up to n bytes; returns the count, 0 at the end or on an error.
  size_t Read(void* buffer, size_t n);
  // Memory backing only: back to the start.
  void Rewind();

  // The memory backing's bytes in use.
  const char* data() const { return m_data; }
  size_t length() const { return m_length; }
  bool is_open() const { return m_stream || m_file || m_data; }

 private:
  // Forgets every backing (Close's last step).
  void Reset();
  bool grow(size_t capacity);
  // The next byte of a stream or memory: 1, 0 at the end, -1 on an error.
  int next_byte(char& c);

  std::unique_ptr<ov::platform::storage::Stream> m_stream;
  FILE* m_file = nullptr;
  bool m_text_read = false;  // "r": CR LF reads as a line feed
  char* m_data = nullptr;
  bool m_borrowed = false;
  size_t m_capacity = 0;
  size_t m_length = 0;
  size_t m_position = 0;
  std::vector<char> m_owned;
  char m_readahead[2048];
  size_t m_buffered = 0;
  size_t m_next = 0;
};

}  // namespace ov::jobwright
