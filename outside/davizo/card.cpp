/*
 * Builds and parses card bodies in a byte vector and moves whole cards to and from a stream. The
 * puts append to the body, the gets move m_next through it, and Start resets both, so one CCard
 * can serve for many cards in turn. The gets must follow the order of the puts.
 */
#include "outside/davizo/card.h"

#include <bit>
#include <cstring>

namespace ov::davizo {

namespace {
constexpr size_t kHeaderBytes = 8;

// Little-endian whatever the machine: the files move between machines.
void store_le(unsigned char* out, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t load_le(const unsigned char* in, size_t n) {
  uint64_t v = 0;
  // The byte is widened before the shift; as a plain int it could not be shifted by 32 or more.
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}
}  // namespace

void CCard::Start(uint32_t tag) {
  m_tag = tag;
  m_body.clear();
  m_next = 0;
}

void CCard::put(const void* bytes, size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  m_body.insert(m_body.end(), p, p + n);
}

void CCard::PutShort(int16_t value) {
  unsigned char b[2];
  store_le(b, static_cast<uint16_t>(value), 2);
  put(b, 2);
}

void CCard::PutInteger(int32_t value) {
  unsigned char b[4];
  store_le(b, static_cast<uint32_t>(value), 4);
  put(b, 4);
}

void CCard::PutDouble(double value) {
  unsigned char b[8];
  store_le(b, std::bit_cast<uint64_t>(value), 8);
  put(b, 8);
}

void CCard::PutString(const std::string& value) {
  PutInteger(static_cast<int32_t>(static_cast<uint32_t>(value.size())));
  put(value.data(), value.size());
}

void CCard::PutReference(char kind, int32_t index) {
  put(&kind, 1);
  PutInteger(index);
}

bool CCard::Write(CStream& stream) const {
  // The header has only 32 bits for the body length.
  if (m_body.size() > UINT32_MAX) return false;
  unsigned char header[kHeaderBytes];
  store_le(header, m_tag, 4);
  store_le(header + 4, m_body.size(), 4);
  return stream.Write(header, sizeof header) && stream.Write(m_body.data(), m_body.size());
}

CCard::ReadResult CCard::Read(CStream& stream) {
  // Reset first, so an early return leaves the end tag and an empty body.
  Start(kEndTag);
  unsigned char header[kHeaderBytes];
  const size_t got = stream.Read(header, sizeof header);
  if (got == 0) return ReadResult::StreamEnd;
  if (got != sizeof header) return ReadResult::Failed;
  const uint64_t length = load_le(header + 4, 4);
  // A negative rest is refused before the cast, which would turn it into a huge unsigned size that
  // any length fits.
  const int64_t left = stream.GetSize() - stream.Tell();
  if (left < 0 || length > static_cast<uint64_t>(left)) return ReadResult::Failed;
  m_body.resize(static_cast<size_t>(length));
  if (stream.Read(m_body.data(), m_body.size()) != m_body.size()) {
    Start(kEndTag);
    return ReadResult::Failed;
  }
  m_tag = static_cast<uint32_t>(load_le(header, 4));
  return ReadResult::Card;
}

bool CCard::take(void* bytes, size_t n) {
  // Comparing with the rest avoids a sum that could overflow. A refused take consumes nothing.
  if (n > Remaining()) return false;
  std::memcpy(bytes, m_body.data() + m_next, n);
  m_next += n;
  return true;
}

int CCard::GetShort(int16_t& value) {
  unsigned char b[2];
  if (!take(b, 2)) return 1;
  value = static_cast<int16_t>(static_cast<uint16_t>(load_le(b, 2)));
  return 0;
}

int CCard::GetInteger(int32_t& value) {
  unsigned char b[4];
  if (!take(b, 4)) return 1;
  value = static_cast<int32_t>(static_cast<uint32_t>(load_le(b, 4)));
  return 0;
}

int CCard::GetDouble(double& value) {
  unsigned char b[8];
  if (!take(b, 8)) return 1;
  value = std::bit_cast<double>(load_le(b, 8));
  return 0;
}

int CCard::GetString(std::string& value) {
  if (Remaining() < 4) return 1;
  // The length is only peeked at: m_next moves once the whole string is known to fit, so after a
  // failure the same four bytes can still be got as an integer.
  const size_t length = static_cast<size_t>(load_le(m_body.data() + m_next, 4));
  if (length > Remaining() - 4) return 1;
  m_next += 4;
  value.assign(reinterpret_cast<const char*>(m_body.data() + m_next), length);
  m_next += length;
  return 0;
}

int CCard::GetReference(char& kind, int32_t& index) {
  // Kind byte and index are checked together, so the kind is never consumed alone and the
  // GetInteger below cannot fail.
  if (Remaining() < 5) return 1;
  kind = static_cast<char>(m_body[m_next]);
  ++m_next;
  GetInteger(index);
  return 0;
}

}  // namespace ov::davizo
