/*
 * Reads and writes one backing at a time: a document stream, a C file or a memory buffer. Each
 * open method closes the previous backing first, and the other methods choose their branch by
 * which backing is set. Lines from a stream pass through a read-ahead buffer that ReadLine and
 * Read share, so a caller can take lines and then the raw bytes behind them. Text written to a
 * stream or to memory gains a CR before each line feed. Memory has one position for reading and
 * writing, so written data is read back after Rewind.
 */
#include "jobs/jobwright/jobstream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace ov::jobwright {
namespace st = ov::platform::storage;

namespace {
// Stream and memory text carries CR LF line ends.
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
}  // namespace

// Only forgets the backings; a file still open here would leak, which is why Close releases things
// first.
void JobStream::Reset() {
  m_stream.reset();
  m_file = nullptr;
  m_text_read = false;
  m_data = nullptr;
  m_borrowed = false;
  m_capacity = m_length = m_position = 0;
  m_buffered = m_next = 0;
}

void JobStream::Close() {
  if (m_file) std::fclose(m_file);
  m_stream.reset();
  // Swapping with an empty vector gives the memory back; clear would keep the capacity.
  std::vector<char>().swap(m_owned);
  Reset();
}

bool JobStream::OpenFile(const std::string& path, const char* mode) {
  // The old backing goes even if the mode is then refused.
  Close();
  const std::string m(mode);
  if (m != "r" && m != "w" && m != "a+" && m != "rb" && m != "wb") return false;
  m_file = std::fopen(path.c_str(), (m + "e").c_str());  // "e": close on exec
  m_text_read = m == "r";
  return m_file != nullptr;
}

bool JobStream::OpenStream(const std::string& name, const char* mode, const st::Storage& storage) {
  Close();
  const std::string m(mode);
  if (m == "w" || m == "wb" || m == "w+" || m == "wb+")
    m_stream = storage.create_stream(name);
  else if (m == "r" || m == "rb")
    m_stream = storage.open_stream(name, st::Access::Read);
  else if (m == "r+" || m == "rb+")
    m_stream = storage.open_stream(name, st::Access::ReadWrite);
  return m_stream != nullptr;
}

void JobStream::OpenMemory(const char* buffer, size_t length) {
  Close();
  // The null test decides, not the length: an empty borrowed text is still read only.
  if (buffer) {
    m_data = const_cast<char*>(buffer);  // read only: m_borrowed guards every write
    m_borrowed = true;
    m_length = length;
    m_capacity = length;
    return;
  }
  if (!grow(kMemoryStep)) return;
  m_data[0] = '\0';
}

bool JobStream::grow(size_t capacity) {
  try {
    // Resizing keeps the old bytes but may move them, so m_data is fetched again and pointers
    // taken from data() earlier go stale.
    m_owned.resize(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_data = m_owned.data();
  m_capacity = capacity;
  return true;
}

int JobStream::next_byte(char& c) {
  if (m_stream) {
    if (m_next == m_buffered) {
      const std::ptrdiff_t n = m_stream->read(m_readahead, sizeof m_readahead);
      if (n <= 0) return n < 0 ? -1 : 0;
      m_buffered = static_cast<size_t>(n);
      m_next = 0;
    }
    c = m_readahead[m_next++];
    return 1;
  }
  if (m_data && m_position < m_length) {
    c = m_data[m_position++];
    return 1;
  }
  return 0;
}

bool JobStream::ReadLine(char* text, size_t size) {
  if (size < 2) return false;
  size_t count = 0;
  if (m_file) {
    int c;
    // Room is checked before getc, so a full buffer never swallows a byte.
    while (count < size - 1 && (c = std::getc(m_file)) != EOF) {
      if (c == '\r' && m_text_read) {
        const int d = std::getc(m_file);
        if (d == '\n')
          c = '\n';
        else if (d != EOF)
          std::ungetc(d, m_file);
      }
      text[count++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    text[count] = '\0';
    return !std::ferror(m_file) && count > 0;
  }
  if (!m_stream && !m_data) return false;
  for (char c; count < size - 1;) {
    const int r = next_byte(c);
    if (r < 0) return text[0] = '\0', false;
    if (r == 0) break;
    if (c == '\n') {
      // For "A\r\n" the CR's place takes the line feed, giving "A\n"; "B\n" gives "B", since the
      // line feed itself is not stored.
      if (count > 0 && text[count - 1] == '\r') text[count - 1] = '\n';
      text[count] = '\0';
      return true;
    }
    text[count++] = c;
  }
  text[count] = '\0';
  return count > 0;
}

bool JobStream::WriteText(const char* text) {
  if (m_stream) {
    const std::string t = with_crlf(text);
    return m_stream->write(t.data(), t.size());
  }
  if (m_file) return std::fputs(text, m_file) >= 0;
  if (!m_data || m_borrowed) return false;
  const std::string t = with_crlf(text);
  // Text is appended at the first zero byte, not at m_position, so it lands after earlier text
  // even when the buffer was rewound.
  const size_t start = strnlen(m_data, m_length);
  if (start + t.size() + 1 > m_capacity && !grow(m_capacity + t.size() + kMemoryStep)) return false;
  std::memcpy(m_data + start, t.data(), t.size());
  m_length = m_position = start + t.size();
  m_data[m_length] = '\0';
  return true;
}

size_t JobStream::Write(const void* bytes, size_t n) {
  if (m_stream) return m_stream->write(bytes, n) ? n : 0;
  if (m_file) return std::fwrite(bytes, 1, n, m_file);
  if (!m_data || m_borrowed) return 0;
  // Equality grows too, leaving room for the closing NUL.
  if (m_position + n >= m_capacity && !grow(m_capacity + n + kMemoryStep)) return 0;
  std::memcpy(m_data + m_position, bytes, n);
  // Length follows the position, so a write after Rewind drops whatever lay beyond it: with four
  // bytes held and two written, the length is 2.
  m_length = m_position = m_position + n;
  m_data[m_length] = '\0';
  return n;
}

size_t JobStream::Read(void* buffer, size_t n) {
  if (m_stream) {
    // Bytes read ahead for lines come first.
    size_t got = std::min(n, m_buffered - m_next);
    std::memcpy(buffer, m_readahead + m_next, got);
    m_next += got;
    if (got < n) {
      const std::ptrdiff_t r = m_stream->read(static_cast<char*>(buffer) + got, n - got);
      if (r < 0) return 0;
      got += static_cast<size_t>(r);
    }
    return got;
  }
  if (m_file) return std::fread(buffer, 1, n, m_file);
  if (!m_data) return 0;
  const size_t k = std::min(n, m_length - std::min(m_position, m_length));
  std::memcpy(buffer, m_data + m_position, k);
  m_position += k;
  return k;
}

void JobStream::Rewind() {
  if (!m_stream && !m_file && m_data) m_position = 0;
}

}  // namespace ov::jobwright
