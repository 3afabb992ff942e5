// The graphics files Isosurf writes: surface, two-sign surface and volume
// results over their request files, the ".sur" grid and point lists, and
// the text dump of a volume.
//
// Every 32-bit value of a graphics file is big-endian whatever the host;
// coordinates go out in Angstrom.  A result is written to a temporary file
// in the same folder and renamed over "<base>_<tag>.ovgraphic" only when
// complete, so a failed write leaves the request file as it was.  Writers
// return 0, 2 when memory runs out, 11 when the file cannot be written (the
// message says which step).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "graphics/common/records.h"

namespace ov::graphics {

inline constexpr int kFailWrite = 11;
inline constexpr int kTitleBytes = 120;
inline constexpr int kHeaderBytes = 30;
inline constexpr double kAngstromPerBohr = 0.529177249;

// Surface file "su_marchPC" of `surface` (points, normals, values).
int write_surface_file(const std::string& base_path, const graphics_request& request, int operand,
                       const graphical_object& surface);
// Two-sign surface file "mo_marchPC"; either lobe may be absent.
int write_two_sign_surface_file(const std::string& base_path, const graphics_request& request, int operand,
                                const graphical_object* positive, const graphical_object* negative);
// Volume file "volume  PC" of request.result, values clipped at the cutoff;
// with settings().dump_volume also the text dump.
int write_volume_file(const std::string& base_path, const graphics_request& request, int operand);
// "<base>_<name>.sur" of the grid (request.volume_file), text or binary by
// kRequestTextFormat.
int write_grid_list(const std::string& base_path, const graphics_request& request,
                    const graphical_object& grid);
// "<base>_<name>.sur" of the points and their values (request.surface_file).
int write_point_list(const std::string& base_path, const graphics_request& request,
                     const graphical_object& points);

// The 120 title bytes of a result for `request` from the request slots:
// lower-cased, trailing blanks gone, "pending" turned into "completed" and
// a zero byte.  `volume` applies the rename tokens and zero-fills the rest.
std::array<char, kTitleBytes> result_title(const graphics_request& request, bool volume);

int32_t swap_int32(int32_t value);
float swap_real32(float value);

// Engineering form of x at `precision` into buffer[32].
void format_engineering(char* buffer, int precision, double x);
// The same into the next of ten rotating buffers.
const char* engineering_text(int precision, double x);

namespace testing {
// The next write whose failure message is `message` fails (nullptr: none).
void fail_write(const char* message);
}  // namespace testing

}  // namespace ov::graphics
