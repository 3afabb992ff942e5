// Test helper: the result files of graphics/isosurf/gfiles.h decoded from
// their bytes (big-endian 32-bit fields, coordinates in Angstrom), and the
// text side files of writevolume= and writesurface=.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ov::graphics::testing {

inline uint32_t be_u32(const std::string& b, size_t at) {
  return (uint32_t{static_cast<unsigned char>(b[at])} << 24) | (uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
         (uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) | uint32_t{static_cast<unsigned char>(b[at + 3])};
}
inline int32_t be_i32(const std::string& b, size_t at) { return static_cast<int32_t>(be_u32(b, at)); }
inline float be_f32(const std::string& b, size_t at) { return std::bit_cast<float>(be_u32(b, at)); }

// One surface block: the mesh sizes, then per point its position and normal.
struct decoded_surface {
  std::vector<int32_t> meshes;
  std::vector<float> x, y, z, nx, ny, nz;
};

struct decoded_file {
  bool ok = false;        // every field present
  std::string signature;  // the first 10 bytes
  std::string title;      // the title up to its first zero byte
  std::vector<int32_t> atomic_numbers;
  std::vector<float> coordinates;
  std::vector<decoded_surface> surfaces;  // one ("su_marchPC") or two ("mo_marchPC")
  std::vector<float> values;              // surface point values, or the volume's values
  int32_t nx = 0, ny = 0, nz = 0;         // volume
  float origin[3] = {0, 0, 0}, step = 0;
};

inline decoded_file decode_graphics_file(const std::string& b) {
  decoded_file d;
  size_t at = 0;
  const auto need = [&](size_t n) { return at + n <= b.size(); };
  const auto i32 = [&] {
    const int32_t v = be_i32(b, at);
    at += 4;
    return v;
  };
  const auto f32 = [&] {
    const float v = be_f32(b, at);
    at += 4;
    return v;
  };
  if (!need(150)) return d;
  d.signature = b.substr(0, 10);
  d.title = std::string(b.c_str() + 30, std::min(b.size(), size_t{150}) - 30).c_str();
  at = 150;
  if (!need(4)) return d;
  const int32_t atoms = i32();
  if (atoms < 0 || !need(16 * static_cast<size_t>(atoms))) return d;
  for (int32_t a = 0; a < atoms; ++a) d.atomic_numbers.push_back(i32());
  for (int32_t a = 0; a < 3 * atoms; ++a) d.coordinates.push_back(f32());
  const auto surface = [&](decoded_surface& s) {
    if (!need(4)) return false;
    const int32_t meshes = i32();
    if (meshes == 0) return true;
    if (meshes < 0 || !need(4 * static_cast<size_t>(meshes) + 4)) return false;
    for (int32_t m = 0; m < meshes; ++m) s.meshes.push_back(i32());
    const int32_t points = i32();
    if (points < 0 || !need(24 * static_cast<size_t>(points))) return false;
    for (int32_t p = 0; p < points; ++p) s.x.push_back(f32()), s.y.push_back(f32()), s.z.push_back(f32());
    for (int32_t p = 0; p < points; ++p) s.nx.push_back(f32()), s.ny.push_back(f32()), s.nz.push_back(f32());
    return true;
  };
  if (d.signature == "su_marchPC") {
    d.surfaces.resize(1);
    if (!surface(d.surfaces[0]) || !need(4 * d.surfaces[0].x.size())) return d;
    for (size_t p = 0; p < d.surfaces[0].x.size(); ++p) d.values.push_back(f32());
  } else if (d.signature == "mo_marchPC") {
    d.surfaces.resize(2);
    if (!surface(d.surfaces[0]) || !surface(d.surfaces[1])) return d;
  } else if (d.signature == "volume  PC") {
    if (!need(28)) return d;
    d.nx = i32(), d.ny = i32(), d.nz = i32();
    for (float& o : d.origin) o = f32();
    d.step = f32();
    const int64_t n = int64_t{d.nx} * d.ny * d.nz;
    if (n < 0 || !need(4 * static_cast<size_t>(n))) return d;
    for (int64_t i = 0; i < n; ++i) d.values.push_back(f32());
  } else {
    return d;
  }
  d.ok = at == b.size();
  return d;
}

// The values of a text grid list: three header lines, then one value a line.
inline std::vector<double> text_grid_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int h = 0; h < 3; ++h) std::getline(in, line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The rows x, y, z, value of a text point list after its count line.
inline std::vector<std::vector<double>> text_point_rows(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<double> row;
    for (double x; s >> x;) row.push_back(x);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ov::graphics::testing
