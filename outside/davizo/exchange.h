// The exchange stream of the core library: a file of records for other
// programs, every number big-endian.  A record is a header (32-bit kind,
// 32-bit count of body bytes) and its body; a character string is a 32-bit
// byte count and the bytes.  A file open for writing ("wb") is built beside
// its target and replaces it only when closed whole: Close writes the end
// record (kind 100) and renames the file into place, so a failed or killed
// write leaves the old file as it was.  A file open for reading ("rb") is
// read whole into memory and no read goes past its end: every count is
// checked against the bytes left before anything is made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ov::platform {
class AtomicFile;
}

namespace ov::davizo {

inline constexpr int32_t kExchangeStateRecord = 0;
inline constexpr int32_t kExchangeTextRecord = 1;
inline constexpr int32_t kExchangeVibrationRecord = 2;
inline constexpr int32_t kExchangeMoleculeRecord = 3;
inline constexpr int32_t kExchangeEndRecord = 100;

// The orientation (4 x 4, row by row) between the exchange frame and the
// program's own: molecules are written turned back by its inverse.
inline constexpr double kDefaultExchangeOrientation[16] = {0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};

class CExchange {
 public:
  CExchange();
  // A file still open for writing is closed (end record, then in place).
  ~CExchange();
  CExchange(const CExchange&) = delete;
  CExchange& operator=(const CExchange&) = delete;

  // Mode "rb" or "wb"; false when the file cannot be read or its temporary
  // cannot be made (a missing or read-only folder).
  bool Open(const std::string& path, const char* mode);
  bool IsOpen() const { return m_mode != Mode::Closed; }
  // Writing: the end record and the rename; false when any write failed
  // (the target then keeps its old bytes).  Reading: forgets the bytes.
  bool Close();
  // Writing: drops the file without touching the target.
  void Abandon();

  // ---- writing.  Bytes between BeginRecord and EndRecord are the body of
  // one record, written with its header at EndRecord.  Each false once
  // anything failed.
  bool WriteBytes(const void* bytes, size_t n);
  bool WriteInteger(int32_t value);
  bool WriteFloat(float value);
  bool WriteDouble(double value);
  bool WriteCharString(const std::string& text);
  void BeginRecord(int32_t kind);
  bool EndRecord();

  // ---- reading.  Each false (nothing consumed) when the file has too few
  // bytes left.  ReadRecordHeader also refuses a body count past the end.
  bool ReadBytes(void* bytes, size_t n);
  bool ReadInteger(int32_t& value);
  bool ReadFloat(float& value);
  bool ReadDouble(double& value);
  bool ReadCharString(std::string& text);
  bool ReadRecordHeader(int32_t& kind, uint32_t& bodyBytes);
  // Bytes not read yet.
  size_t Remaining() const { return m_data.size() - m_next; }

 private:
  enum class Mode { Closed, Read, Write };
  bool put(const void* bytes, size_t n);
  Mode m_mode = Mode::Closed;
  std::unique_ptr<ov::platform::AtomicFile> m_file;
  bool m_ok = true;
  bool m_inRecord = false;
  int32_t m_recordKind = 0;
  std::string m_record;
  std::vector<unsigned char> m_data;
  size_t m_next = 0;
};

}  // namespace ov::davizo
