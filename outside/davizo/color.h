// The core library's colour object: the colour in use, the default it
// started from and a name, as a colour slot of the preferences holds them
// and as plot objects keep and store their colours (in cards: the two words
// and the name).  A colour word has red in the lowest byte, then green, then
// blue, and 0xFF in the top byte for a colour that is set; 0 is "not set".
#pragma once

#include <cstdint>
#include <string>

#include "outside/davizo/card.h"

namespace ov::davizo {

struct CRGBColor {
  uint32_t m_color = 0;
  uint32_t m_default = 0;
  std::string m_name;
  uint32_t m_backup = 0;  // taken when the colour dialog opens; never stored

  void PutToCard(CCard& card) const {
    card.PutInteger(static_cast<int32_t>(m_color));
    card.PutInteger(static_cast<int32_t>(m_default));
    card.PutString(m_name);
  }
  // 0 when all three fields were there; the fields read before a missing
  // one are kept.
  int GetFromCard(CCard& card) {
    int32_t a = 0, b = 0;
    if (card.GetInteger(a)) return 1;
    m_color = static_cast<uint32_t>(a);
    if (card.GetInteger(b)) return 1;
    m_default = static_cast<uint32_t>(b);
    return card.GetString(m_name);
  }
};

// The red, green and blue bytes of a colour word.
inline void ColorBytes(uint32_t color, unsigned char rgb[3]) {
  rgb[0] = static_cast<unsigned char>(color & 0xFF);
  rgb[1] = static_cast<unsigned char>((color >> 8) & 0xFF);
  rgb[2] = static_cast<unsigned char>((color >> 16) & 0xFF);
}

}  // namespace ov::davizo
