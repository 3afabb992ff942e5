#include "outside/davizo/services.h"

#include "platform/paths/paths.h"

namespace ov::davizo {

std::string QuoteString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

void UnpackColor(uint32_t color, float& red, float& green, float& blue, float& set) {
  red = static_cast<float>(color & 0xFF) / 255.0f;
  green = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  blue = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  set = (color >> 24) == 0xFF ? 1.0f : 0.0f;
}

std::string GETINSTALLPATH() { return ov::platform::install_dir(); }

}  // namespace ov::davizo
