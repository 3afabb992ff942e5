/*
 * Writes and reads a stream of big-endian numbers, counted strings and records. The writers all
 * end in put, which gathers bytes in memory while a record is open and otherwise sends them to the
 * temporary file, so EndRecord knows the body size before it writes the header. Reading loads the
 * whole file in Open and then moves one position, m_next, through it. A written file takes its
 * place only when Close finds that no write has failed.
 */
#include "outside/davizo/exchange.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/paths/atomic_file.h"

namespace ov::davizo {

namespace {
void big_endian(uint32_t v, unsigned char out[4]) {
  out[0] = static_cast<unsigned char>(v >> 24);
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
}
uint32_t from_big_endian(const unsigned char in[4]) {
  // The casts come before the shifts because a plain byte promotes to signed int, where 0x80 << 24
  // does not fit.
  return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
         static_cast<uint32_t>(in[2]) << 8 | in[3];
}
}  // namespace

CExchange::CExchange() = default;

CExchange::~CExchange() {
  if (m_mode == Mode::Write) Close();
}

bool CExchange::Open(const std::string& path, const char* mode) {
  // A write still in progress is dropped here, not committed, so Close must come before the object
  // is opened again.
  Abandon();
  m_data.clear();
  m_next = 0;
  m_ok = true;
  m_inRecord = false;
  const std::string how = mode ? mode : "";
  if (how == "wb" || how == "w") {
    m_file = std::make_unique<ov::platform::AtomicFile>(path);
    if (!m_file->ok()) {
      m_file.reset();
      return false;
    }
    m_mode = Mode::Write;
    return true;
  }
  if (how != "rb" && how != "r") return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) m_data.insert(m_data.end(), chunk, chunk + n);
  // fread returns 0 both at the end and on an error; the flag tells them apart and must be read
  // before fclose ends the stream.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    m_data.clear();
    return false;
  }
  m_mode = Mode::Read;
  return true;
}

bool CExchange::Close() {
  if (m_mode == Mode::Read) {
    m_data.clear();
    m_next = 0;
    m_mode = Mode::Closed;
    return true;
  }
  if (m_mode != Mode::Write) return false;
  // BeginRecord would clear an unfinished body, so it is written out first. The results can be
  // ignored here because a failed write stays in m_ok.
  if (m_inRecord) EndRecord();
  BeginRecord(kExchangeEndRecord);
  EndRecord();
  const bool ok = m_ok && m_file->commit();
  m_file.reset();
  m_mode = Mode::Closed;
  return ok;
}

void CExchange::Abandon() {
  if (m_mode == Mode::Write) m_file.reset();  // removes the temporary
  m_mode = Mode::Closed;
}

bool CExchange::put(const void* bytes, size_t n) {
  if (m_mode != Mode::Write || !m_ok) return false;
  if (m_inRecord) {
    m_record.append(static_cast<const char*>(bytes), n);
    return true;
  }
  m_ok = m_file->write(bytes, n);
  return m_ok;
}

bool CExchange::WriteBytes(const void* bytes, size_t n) { return put(bytes, n); }

bool CExchange::WriteInteger(int32_t value) {
  unsigned char b[4];
  big_endian(static_cast<uint32_t>(value), b);
  return put(b, 4);
}

bool CExchange::WriteFloat(float value) {
  unsigned char b[4];
  big_endian(std::bit_cast<uint32_t>(value), b);
  return put(b, 4);
}

bool CExchange::WriteDouble(double value) {
  const uint64_t v = std::bit_cast<uint64_t>(value);
  unsigned char b[8];
  big_endian(static_cast<uint32_t>(v >> 32), b);
  big_endian(static_cast<uint32_t>(v), b + 4);
  return put(b, 8);
}

bool CExchange::WriteCharString(const std::string& text) {
  return WriteInteger(static_cast<int32_t>(text.size())) && put(text.data(), text.size());
}

void CExchange::BeginRecord(int32_t kind) {
  m_inRecord = true;
  m_recordKind = kind;
  m_record.clear();
}

bool CExchange::EndRecord() {
  if (!m_inRecord) return false;
  // Cleared before the writes below, or put would append the header and body to m_record instead
  // of sending them to the file.
  m_inRecord = false;
  const std::string body = std::move(m_record);
  m_record.clear();
  return WriteInteger(m_recordKind) && WriteInteger(static_cast<int32_t>(body.size())) &&
         put(body.data(), body.size());
}

bool CExchange::ReadBytes(void* bytes, size_t n) {
  // Comparing n with the bytes left, not m_next + n with the size, cannot overflow.
  if (m_mode != Mode::Read || n > Remaining()) return false;
  // With n of 0 either pointer may be null, which memcpy does not allow.
  if (n) std::memcpy(bytes, m_data.data() + m_next, n);
  m_next += n;
  return true;
}

bool CExchange::ReadInteger(int32_t& value) {
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return false;
  value = static_cast<int32_t>(from_big_endian(b));
  return true;
}

bool CExchange::ReadFloat(float& value) {
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return false;
  value = std::bit_cast<float>(from_big_endian(b));
  return true;
}

bool CExchange::ReadDouble(double& value) {
  unsigned char b[8];
  if (!ReadBytes(b, 8)) return false;
  value = std::bit_cast<double>(static_cast<uint64_t>(from_big_endian(b)) << 32 | from_big_endian(b + 4));
  return true;
}

bool CExchange::ReadCharString(std::string& text) {
  const size_t start = m_next;
  int32_t n = 0;
  if (!ReadInteger(n)) return false;
  if (n < 0 || static_cast<size_t>(n) > Remaining()) {
    m_next = start;
    return false;
  }
  text.assign(reinterpret_cast<const char*>(m_data.data() + m_next), static_cast<size_t>(n));
  m_next += static_cast<size_t>(n);
  return true;
}

bool CExchange::ReadRecordHeader(int32_t& kind, uint32_t& bodyBytes) {
  const size_t start = m_next;
  int32_t k = 0, n = 0;
  if (!ReadInteger(k) || !ReadInteger(n) || n < 0 || static_cast<size_t>(n) > Remaining()) {
    // The header may be half read by now, so the position goes back to its first byte; the
    // caller's variables are still untouched.
    m_next = start;
    return false;
  }
  kind = k;
  bodyBytes = static_cast<uint32_t>(n);
  return true;
}

}  // namespace ov::davizo
