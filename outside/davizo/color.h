// The core library's colour object: two colour words (red in the lowest
// byte, then green and blue, 0xFF on top for a set colour) and a name, kept
// in cards as the two words and the name.
#pragma once

#include <cstdint>
#include <string>

#include "outside/davizo/card.h"

namespace ov::davizo {

class CRGBColor {
 public:
  uint32_t m_color = 0;
  uint32_t m_color2 = 0;
  std::string m_name;

  void PutToCard(CCard& card) const {
    card.PutInteger(static_cast<int32_t>(m_color));
    card.PutInteger(static_cast<int32_t>(m_color2));
    card.PutString(m_name);
  }
  // 0 when all three fields were there; the fields read before a missing
  // one are kept.
  int GetFromCard(CCard& card) {
    int32_t a = 0, b = 0;
    if (card.GetInteger(a)) return 1;
    m_color = static_cast<uint32_t>(a);
    if (card.GetInteger(b)) return 1;
    m_color2 = static_cast<uint32_t>(b);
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
