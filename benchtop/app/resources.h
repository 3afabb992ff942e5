// Resource numbers of the window program and the strings it loads by number.
#pragma once

#include <string>

namespace ov::benchtop {

// String 128 is the edition title (also the number of the main frame's
// menu); 129 the 3-D document template.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_ARBORTYPE = 129;
inline constexpr int IDS_PRODUCT_NAME = 4001;

inline constexpr const char* kEditionTitle = "Orvane Lumen";
inline constexpr const char* kProductName = "Orvane";

// The text of a string resource; empty for a number without one.
inline std::string LoadString(int id) {
  switch (id) {
    case IDR_MAINFRAME: return kEditionTitle;
    case IDS_PRODUCT_NAME: return kProductName;
    default: return {};
  }
}

}  // namespace ov::benchtop
