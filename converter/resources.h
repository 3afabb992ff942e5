// The converter's resource, control and command numbers, as the program has
// always numbered them, and its program icon.
#pragma once

class QIcon;

namespace ov::converter {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;  // "&About Converter..."
inline constexpr int IDD_CONVERTER_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;  // the program icon
inline constexpr int IDM_ABOUTBOX = 16;    // the command of the about item
inline constexpr int IDOK = 1;
inline constexpr int IDC_UNIX_DIR = 1000;
inline constexpr int IDC_UNIX_TO_PC = 1001;
inline constexpr int IDC_PC_DIR = 1003;
inline constexpr int IDC_PC_TO_UNIX = 1004;
inline constexpr int IDC_MOLECULE_NAME = 1005;

// Icon 128.
QIcon programIcon();

}  // namespace ov::converter
