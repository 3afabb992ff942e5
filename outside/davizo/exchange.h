// The exchange-file stream of the core library, which a document holds while
// it reads an exchange file.  So far only its open state: reading and writing
// exchange files arrive with them, and until then it is never open.
#pragma once

namespace ov::davizo {

class CExchange {
 public:
  bool IsOpen() const { return m_open; }
  void Close() { m_open = false; }

 private:
  bool m_open = false;
};

}  // namespace ov::davizo
