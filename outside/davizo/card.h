// Cards: the tagged records of the document's card streams.  A card is an
// 8-byte header (32-bit tag, 32-bit body length, both little-endian) and a
// body of fields put and got in order, without type marks: a 16-bit short, a
// 32-bit integer, a double (IEEE, little-endian), a string (32-bit byte
// count, then UTF-8 bytes) and a reference (a kind byte, then a 32-bit
// index).  The end of a card sequence is the card 0xBDFFFFFF with no body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/davizo/stream.h"

namespace ov::davizo {

class CCard {
 public:
  static constexpr uint32_t kEndTag = 0xBDFFFFFF;
  static constexpr uint32_t kMoleculeTag = 0xBD000160;
  static constexpr uint32_t kMoleculeTag2 = 0xBD0001B0;

  enum class ReadResult {
    Card,       // a card was read (the end card too)
    StreamEnd,  // the stream ended cleanly before a card: the tag reads kEndTag
    Failed,     // a partial header, or a body longer than the stream holds
  };

  // Starts an empty card with the tag, to be filled by the puts.
  void Start(uint32_t tag);
  void PutShort(int16_t value);
  void PutInteger(int32_t value);
  void PutDouble(double value);
  void PutString(const std::string& value);
  void PutReference(char kind, int32_t index);
  // Writes header and body at the stream's position; false when the stream
  // refused a byte.
  bool Write(CStream& stream) const;

  // Reads the next card; its fields are then got from the first.  Nothing is
  // allocated before the body length is found to fit in what the stream has
  // left.
  ReadResult Read(CStream& stream);
  uint32_t GetTag() const { return m_tag; }
  // Body bytes of the card.
  size_t GetLength() const { return m_body.size(); }

  // Each get returns 0 when it delivered the next field, non-zero when the
  // card holds no further field of that size (the value is then unchanged).
  int GetShort(int16_t& value);
  int GetInteger(int32_t& value);
  int GetDouble(double& value);
  int GetString(std::string& value);
  int GetReference(char& kind, int32_t& index);
  // Body bytes not yet got.
  size_t Remaining() const { return m_body.size() - m_next; }

 private:
  void put(const void* bytes, size_t n);
  bool take(void* bytes, size_t n);

  uint32_t m_tag = kEndTag;
  std::vector<unsigned char> m_body;
  size_t m_next = 0;
};

}  // namespace ov::davizo
