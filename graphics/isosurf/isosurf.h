// The Isosurf program: reads the job's archive and pending graphics
// requests, creates every request, then computes them one after the other,
// and ends with a coded exit status (graphics/common/exit.h).
#pragma once

namespace ov::graphics {

// Product name of the banner.
inline constexpr const char* kIsosurfProduct = "Orvane Isosurf";

[[noreturn]] void graphics_main(int argc, char** argv);

}  // namespace ov::graphics
