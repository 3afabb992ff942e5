/*
 * Turns the file named in a readvolume= or readsurface= word into a graphical object in bohr. Both
 * readers take the same path: split the word into name and format, open the file, read the header
 * or point count, make the object, size its arrays, then fill them. What can be refused from the
 * header is refused before large arrays are allocated. Once the object exists it is already in the
 * object list, so later failures go through `discard`, which deletes it.
 */
#include "graphics/isosurf/gridfiles.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/operands.h"

namespace ov::graphics {

namespace {

// Counts and their products end up in int32_t fields, so this bounds the number of points as well
// as each axis.
constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// Closes the file on each way out of the readers, early returns included.
struct file_closer {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// The file name and whether it is text, from the value of the word.  17 for
// a malformed word; `point_list` compares the format word without case.
int split_file_word(const std::string& word, std::string& name, bool& text, bool point_list) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) {
    // `point_list` also switches the messages on; for a volume word the same failures stay silent.
    if (point_list) output_printf("   Exepected '=' in command line '%s'\n", word.c_str());
    return 17;
  }
  word_list parts;
  int form = 0;
  // The name is split as well: "my_g.txt" becomes "my" and "g.txt", and the second part is then
  // refused as an unknown format.
  if (split_operand(word.substr(eq + 1), parts, form, nullptr) != 0) return 17;
  if (parts.size() != 1 && parts.size() != 2) {
    if (point_list)
      output_printf("   Expected simple filename '%s' (%d)\n", word.c_str() + eq + 1, static_cast<int>(parts.size()));
    return 17;
  }
  name = parts[0];
  text = false;
  if (parts.size() == 2) {
    auto same = [&](const char* f) {
      return point_list ? compare_nocase(parts[1].c_str(), f) == 0 : parts[1] == f;
    };
    if (same("ascii")) {
      text = true;
    } else if (!same("binary")) {
      if (point_list) output_printf("   Unknown file format '%s'\n", parts[1].c_str());
      return 17;
    }
  }
  return 0;
}

// Little-endian 32-bit words into floats or ints; the number read.
size_t read_le32(FILE* f, void* out, size_t count) {
  // Counts whole words only, so one to three stray bytes at the end of a file are not reported.
  // `out` needs room for `count` words.
  const size_t n = std::fread(out, 4, count, f);
  if constexpr (std::endian::native == std::endian::big) {
    auto* w = static_cast<uint32_t*>(out);
    for (size_t i = 0; i < n; ++i) w[i] = __builtin_bswap32(w[i]);
  }
  return n;
}

// One axis as read from the file, still in Angstrom and unchecked until `fill_grid`. The count
// stays a double so that NaN or 2^40 can be refused before the conversion to an integer, which
// would be undefined for them.
struct axis_header {
  double min = 0, max = 0, step = 0;
  double count = 0;  // a real in the binary form, an integer in the text form
};

// A failed read after the object was made: the object goes again.
int discard(graphical_object* object) { return delete_graphical_object(object) != 0 ? kFailMemory : 7; }

// Checks the three axes, then gives the object its label, counts and box and sizes its arrays. The
// data values are left to the caller.
int fill_grid(graphical_object* g, const axis_header (&h)[3], const std::string& label) {
  for (const axis_header& a : h) {
    // Written as a negated comparison so that a NaN limit is refused too.
    if (!(a.max > a.min)) return 7;
    if (!std::isfinite(a.step) || !(a.step > 0)) return 7;
    if (!std::isfinite(a.count) || a.count < 1 || a.count > static_cast<double>(kMaxCount)) return 7;
  }
  // Fractions are dropped here, so a binary count of 2.7 gives 2 points. The product with nz is
  // formed only once nx * ny has passed the limit, which keeps it below 2^62; 65536 x 65536 is
  // refused without it.
  const int64_t nx = static_cast<int64_t>(h[0].count), ny = static_cast<int64_t>(h[1].count),
                nz = static_cast<int64_t>(h[2].count);
  // Overflow-free: each count is below 2^31.
  if (nx * ny > kMaxCount || nx * ny * nz > kMaxCount) {
    output_printf(" Too many grid points required.  %.0f = %lld x %lld x %lld\n",
                  static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz),
                  static_cast<long long>(nx), static_cast<long long>(ny), static_cast<long long>(nz));
    return 7;
  }
  try {
    g->label = label;
  } catch (const std::bad_alloc&) {
    return 2;
  }
  g->geometry_kind = kGeometryGrid;
  g->value_layout = kValuesPerPoint;
  g->nx = static_cast<int32_t>(nx), g->ny = static_cast<int32_t>(ny), g->nz = static_cast<int32_t>(nz);
  g->point_count = g->point_capacity = static_cast<int32_t>(nx * ny * nz);
  // Multiplies in double and narrows once at the end. Only lengths are converted; the grid's data
  // values keep the file's figures.
  const auto bohr = [](double v) { return static_cast<float>(v * kBohrPerAngstrom); };
  g->xmin = bohr(h[0].min), g->xmax = bohr(h[0].max), g->dx = bohr(h[0].step);
  g->ymin = bohr(h[1].min), g->ymax = bohr(h[1].max), g->dy = bohr(h[1].step);
  g->zmin = bohr(h[2].min), g->zmax = bohr(h[2].max), g->dz = bohr(h[2].step);
  // The counts must be set before this, since the array is sized from them.
  if (!size_array(g->values, g->grid_size())) return 7;
  if (make_grid_points(*g, false) != 0) return 7;
  return 0;
}

// A line that filled the buffer and goes on was cut: its rest would be read
// as the next line, splitting a number in two, so the file is refused.
bool line_was_cut(FILE* f, const char* line, int size, const std::string& name) {
  // A shorter string left room in the buffer, so the line ended by itself.
  if (std::strlen(line) < static_cast<size_t>(size - 1)) return false;
  const int c = std::fgetc(f);
  if (c == EOF) return false;
  // The peeked character belongs to the next read and has to go back.
  std::ungetc(c, f);
  if (c == '\n' || c == '\r' || c == '\f') return false;
  output_printf("   Grid file '%s' has a line longer than %d characters\n", name.c_str(), size - 2);
  return true;
}

// Text header: "%f %f %f %d" per axis.
bool read_text_header(FILE* f, axis_header (&h)[3], const std::string& name) {
  for (axis_header& a : h) {
    char line[102];
    if (!get_text_line(line, sizeof line, f) || line_was_cut(f, line, sizeof line, name)) return false;
    double v[3];
    size_t rest = 0;
    // `rest` is where the fourth field starts: for "0 1 1 2" it points behind the third number.
    if (scan_numbers(line, 3, v, &rest) != 3) return false;
    // The count is a decimal integer (what "%d" takes).
    const char* p = line + rest;
    while (*p == ' ' || *p == '\t') ++p;
    // The sign is skipped only for the digit test; `p` keeps it for strtoll. So "-5" parses and is
    // refused by `fill_grid` with 7, while a missing count fails here and gives 17.
    const char* digits = p + (*p == '-' || *p == '+' ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    a.min = v[0], a.max = v[1], a.step = v[2];
    // Counts beyond the int range are refused later; keep them large.
    a.count = static_cast<double>(std::strtoll(p, nullptr, 10));
  }
  return true;
}

int read_text_values(FILE* f, graphical_object* g, const std::string& name) {
  const int64_t total = g->grid_size();
  int64_t filled = 0;
  char line[107];
  // Line breaks carry no meaning for the grid: values run on from line to line, and a blank line
  // adds none.
  while (filled < total) {
    if (!get_text_line(line, sizeof line, f) || line_was_cut(f, line, sizeof line, name)) return 7;
    double v[15];
    const int n = scan_numbers(line, 15, v);
    // The second condition drops numbers beyond the grid's last point, which would otherwise be
    // written past the array.
    for (int i = 0; i < n && filled < total; ++i) g->values[static_cast<size_t>(filled++)] = static_cast<float>(v[i]);
  }
  return 0;
}

int read_binary_values(FILE* f, graphical_object* g, const std::string& name) {
  const int64_t total = g->grid_size();
  const size_t n = read_le32(f, g->values.data(), static_cast<size_t>(total));
  // No value at all is a failure, while a partly filled grid is kept with a warning.
  if (n == 0) return 7;
  if (static_cast<int64_t>(n) < total) {
    // The missing values stay zero.
    output_printf(" Warning: grid file '%s' holds %lld of %lld values\n", name.c_str(), static_cast<long long>(n),
                  static_cast<long long>(total));
  }
  return 0;
}

}  // namespace

int read_volume_file(const std::string& label, const std::string& word) {
  if (label.empty() || word.empty()) return 17;
  std::string name;
  bool text = false;
  if (split_file_word(word, name, text, false) != 0) return 17;
  // Binary mode serves both formats: translated line ends would corrupt the 32-bit words.
  file_ptr f(std::fopen(name.c_str(), "rb"));
  if (!f) return 17;
  reset_text_line_state();
  c_locale_scope c_numbers;
  axis_header h[3];
  if (text) {
    if (!read_text_header(f.get(), h, name)) return 17;
  } else {
    float raw[12];
    const size_t n = read_le32(f.get(), raw, 12);
    if (n == 0) return 6;
    // A short header leaves zero fields, which the checks below refuse.
    for (size_t i = n; i < 12; ++i) raw[i] = 0.0f;
    // Four words per axis in the order minimum, maximum, step, count; y starts at raw[4].
    for (int a = 0; a < 3; ++a) h[a] = {raw[4 * a], raw[4 * a + 1], raw[4 * a + 2], raw[4 * a + 3]};
  }
  // Made only after the header was read, so the returns above have nothing to delete.
  graphical_object* g = new_graphical_object();
  if (!g) return kFailMemory;
  int r = fill_grid(g, h, label);
  if (r == 0) r = text ? read_text_values(f.get(), g, name) : read_binary_values(f.get(), g, name);
  if (r != 0) return discard(g);
  return 0;
}

int read_point_list_file(const std::string& word, graphical_object** out) {
  // Cleared first and set only at the very end, so a caller sees null after a failure.
  if (out) *out = nullptr;
  if (word.empty() || !out) return 17;
  std::string name;
  bool text = false;
  if (split_file_word(word, name, text, true) != 0) return 17;
  file_ptr f(std::fopen(name.c_str(), "rb"));
  if (!f) {
    output_printf("   Unable to open file '%s'\n", name.c_str());
    return 17;
  }
  reset_text_line_state();
  c_locale_scope c_numbers;
  int64_t count = 0;
  if (text) {
    char line[102];
    const char* p = get_text_line(line, sizeof line, f.get()) ? line : nullptr;
    while (p && (*p == ' ' || *p == '\t')) ++p;
    const char* digits = p ? p + (*p == '-' || *p == '+' ? 1 : 0) : nullptr;
    // A first line without a leading number leaves `count` at 0 and is refused below, as is a
    // missing line.
    if (digits && std::isdigit(static_cast<unsigned char>(*digits))) count = std::strtoll(p, nullptr, 10);
    if (count < 1 || count > kMaxCount) {
      output_printf("   Unable to read number of points.\n");
      return 17;
    }
  } else {
    // Read as signed: a count of 2^31 arrives negative and is refused.
    int32_t raw = 0;
    if (read_le32(f.get(), &raw, 1) != 1) return 6;
    count = raw;
    if (count < 1) return 6;
  }
  graphical_object* g = new_graphical_object();
  if (!g) return kFailMemory;
  g->geometry_kind = kGeometryPoints;
  g->value_layout = kValuesPerPoint;
  // Values and gradients are only sized here; the file supplies nothing but x, y and z.
  if (!size_array(g->values, count) || !size_array(g->x, count) || !size_array(g->y, count) ||
      !size_array(g->z, count) || !size_array(g->gx, count) || !size_array(g->gy, count) ||
      !size_array(g->gz, count)) {
    output_printf("   Problem allocating memory for file-based grid.\n");
    output_printf("   Wanted %lld*7*%d bytes\n", static_cast<long long>(count), 4);
    return discard(g);
  }
  g->point_count = g->point_capacity = static_cast<int32_t>(count);
  if (text) {
    char line[102];
    for (int64_t i = 0; i < count; ++i) {
      double v[3];
      const bool got = get_text_line(line, sizeof line, f.get()) != nullptr;
      if (!got || scan_numbers(line, 3, v) != 3) {
        // Cuts the line end so that the quoted line does not break the message. The number printed
        // counts from 0 and leaves out the count line.
        if (got) line[std::strcspn(line, "\n")] = '\0';
        output_printf("   Unable to read x,y,z from line %lld '%s'\n", static_cast<long long>(i), got ? line : "");
        return discard(g);
      }
      g->x[static_cast<size_t>(i)] = static_cast<float>(v[0]);
      g->y[static_cast<size_t>(i)] = static_cast<float>(v[1]);
      g->z[static_cast<size_t>(i)] = static_cast<float>(v[2]);
    }
  } else {
    // The binary form holds all x, then all y, then all z, unlike the text form with one point per
    // line.
    for (std::vector<float>* axis : {&g->x, &g->y, &g->z})
      if (read_le32(f.get(), axis->data(), static_cast<size_t>(count)) == 0) return discard(g);
  }
  f.reset();
  // Converted in one place for both formats, after the last failure return.
  for (std::vector<float>* axis : {&g->x, &g->y, &g->z})
    for (float& v : *axis) v = static_cast<float>(v * kBohrPerAngstrom);
  *out = g;
  return 0;
}

}  // namespace ov::graphics
