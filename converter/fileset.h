// One molecule's file set, converted between the two layouts of the
// package: the per-molecule directory U of the Unix version, where every kind
// of file has a fixed name, and the flat folder P of the PC version, where the
// files sit side by side named by the molecule name N and an extension.
//
//   U                     P
//   output                N.txt
//   archive               N.ovarchive
//   parchive              N.ovprevarc
//   proparc               N.ovproparc
//   input + propin        N.ovinput (propin between BEGINPROPIN and ENDPROPIN)
//   info + gr_request.k   N_k.ovgraphic (info: title line, file name line)
//   _orvane               (marker, written by the PC to Unix direction only)
//
// Graphics files begin with a 30-byte header whose bytes 8-9 are "PC" in the
// PC layout and zero in the Unix one; the PC header is followed by the
// 120-byte title, the Unix one by 30 zero bytes (the title is in info).
//
// Every target is written beside itself and renamed into place, so a file
// that cannot be converted is skipped and leaves the old target as it was.
// Nothing here creates a folder.
#pragma once

#include <string>

namespace ov::converter {

// Bytes of the graphics headers: the header proper, then the PC title or
// the Unix zero bytes.
inline constexpr size_t kGraphicHeaderBytes = 30;
inline constexpr size_t kGraphicTitleBytes = 120;
inline constexpr size_t kUnixGapBytes = 30;

// The message that refuses the three fields, or "" when they can be used:
// both folders must exist and the molecule name must be a plain file name.
std::string fieldError(const std::string& U, const std::string& P, const std::string& N);

// The conversions; each returns the number of files placed.  Fields that
// fieldError refuses place nothing and touch nothing.
int unixToPc(const std::string& U, const std::string& P, const std::string& N);
int pcToUnix(const std::string& U, const std::string& P, const std::string& N);

}  // namespace ov::converter
