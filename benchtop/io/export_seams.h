// The writers a save reaches by extension that later work fills in: the 3-D
// window as a bitmap (".bmp"), a JPEG image (".jpg") or a movie (".avi"),
// and the collection of the open documents (".col").  Until then each shows
// "<path> cannot be written yet." and fails, writing nothing.
#pragma once

#include <string>

namespace ov::benchtop {

// basePath + ".bmp", ".jpg", ".avi": 0 when written, else non-zero (with
// its own box).
int SaveBitmapFile(const std::string& basePath);
int SaveJPEGFile(const std::string& basePath);
int WriteMovieFile(const std::string& basePath);
// basePath + ".col" and the folder basePath + ".dir": kDone, or kFailed
// (with its own box).
int WriteColumnFile(const std::string& basePath);

}  // namespace ov::benchtop
