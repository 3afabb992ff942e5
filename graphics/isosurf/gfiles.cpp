/*
 * Turns isosurface and volume results into big-endian binary graphics files, and grids and point
 * lists into text or binary side files. A writer creates a staged_file, pushes a fixed sequence of
 * fields through it and ends with commit; returning earlier lets the destructor delete the
 * temporary, so an older file under the final name survives. The request-file writers share
 * write_head, and the two surface writers also share write_meshes. A write carries its failure
 * message, which is both what gets printed and the key by which the test hook picks it. That hook
 * and the rotating text buffers are static state without locking.
 */
#include "graphics/isosurf/gfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/requestfiles.h"
#include "graphics/isosurf/requests.h"

namespace ov::graphics {
namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// Set by testing::fail_write and compared by content in staged_file::put. Only the pointer is
// kept, so the string must outlive the write it is meant to fail.
const char* g_fail_message = nullptr;

// Shifting takes the bytes from the value, not from memory, so the order does not depend on the
// host: 0x01020304 is appended as 01 02 03 04.
void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}
void put_i32(std::vector<unsigned char>& out, int32_t v) { put_u32(out, static_cast<uint32_t>(v)); }
// Appends the bit pattern, not a converted number: 1.0f is 0x3F800000 and goes out as 3F 80 00 00.
// NaN payloads pass through the same way.
void put_f32(std::vector<unsigned char>& out, float v) { put_u32(out, std::bit_cast<uint32_t>(v)); }
// The product is formed in double and rounded to float once, at the end. Only lengths go through
// here; normals and grid values are written in their own units.
float angstrom(double bohr) { return static_cast<float>(bohr * kAngstromPerBohr); }

// A file written beside its final name and renamed over it when complete.
class staged_file {
 public:
  explicit staged_file(std::string path) : m_path(std::move(path)) {}
  ~staged_file() { abandon(); }
  // The object owns an open stream and a temporary name; a copy would close and unlink them a
  // second time.
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;

  bool open() {
    // The temporary sits beside the target because rename cannot cross file systems. mkstemp
    // overwrites the six X characters in place, hence the mutable data() pointer.
    m_temp = m_path + ".XXXXXX";
    const int fd = mkstemp(m_temp.data());
    if (fd >= 0) {
      // mkstemp creates the file readable by its owner only, and the rename in commit carries the
      // mode over to the final file.
      fchmod(fd, 0644);
      m_file = fdopen(fd, "wb");
      if (m_file == nullptr) {
        // When fdopen fails no stream has taken over the descriptor, so it has to be closed by
        // hand.
        close(fd);
        unlink(m_temp.c_str());
      }
    }
    if (m_file == nullptr) {
      // An empty name tells abandon that there is nothing to unlink.
      m_temp.clear();
      output_printf("Unable to open %s\n", m_path.c_str());
      return false;
    }
    return true;
  }

  // One write call; on failure prints `message`.
  bool put(const void* data, size_t bytes, const char* message) {
    // The hook works once: the first write with the matching message fails without touching the
    // stream, and the next line disarms it.
    bool ok = !(g_fail_message != nullptr && std::strcmp(g_fail_message, message) == 0);
    if (!ok) g_fail_message = nullptr;
    // A zero-byte write skips fwrite and counts as success unless the stream already has an error;
    // an empty mesh list or a molecule without atoms ends up here.
    if (ok && bytes > 0) ok = std::fwrite(data, 1, bytes, m_file) == bytes;
    if (ok) ok = std::ferror(m_file) == 0;
    if (!ok) output_printf("%s", message);
    return ok;
  }
  // A step that cannot be written (data the record does not hold).
  bool fail(const char* message) {
    output_printf("%s", message);
    return false;
  }
  bool put(const std::vector<unsigned char>& b, const char* message) { return put(b.data(), b.size(), message); }
  bool text(const char* message, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the whole line would have had, so the count is capped at the
    // 255 characters that fit in the buffer. A negative return is a formatting error and fails
    // without printing a message.
    return n >= 0 && put(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)), message);
  }

  // Closes and renames over the final name; 11 when either fails.
  int commit() {
    // Buffered data must reach the disk before the rename; otherwise a crash could leave the final
    // name pointing at an incomplete file. The chain stops at the first failure, but the fclose
    // below runs in either case.
    const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0 && fsync(fileno(m_file)) == 0;
    const bool closed = std::fclose(m_file) == 0;
    // fclose releases the stream even when it reports an error, so the pointer is dropped at once
    // to keep abandon from closing it again.
    m_file = nullptr;
    // On failure m_temp keeps its name, and the destructor then removes the temporary file.
    if (!flushed || !closed || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
      output_printf("Unable to write %s\n", m_path.c_str());
      return kFailWrite;
    }
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to do.
    m_temp.clear();
    return kDone;
  }

 private:
  // Runs from the destructor on every path. After a successful commit both members are already
  // empty and it does nothing.
  void abandon() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    if (!m_temp.empty()) unlink(m_temp.c_str());
    m_temp.clear();
  }

  std::string m_path, m_temp;
  FILE* m_file = nullptr;
};

// Undoes the renames RENAME recorded as "#rename=old~new" tokens: the text
// is cut where the first token began and each new name's first occurrence
// reads the old name again.
std::string undo_renames(const std::string& t) {
  static constexpr std::string_view kToken = "#rename=";
  const size_t first = t.find(kToken);
  // The token is matched in lower case, so the caller has to lower the text first, as result_title
  // does.
  if (first == std::string::npos) return t;
  std::string cut = t.substr(0, first);
  size_t at = first;
  // Tokens are read from the untouched text t while the replacements go into cut, so changes in
  // length do not disturb the scan. With "label=grid7 #rename=orig~grid7", cut starts as
  // "label=grid7 " and becomes "label=orig ".
  while ((at = t.find(kToken, at)) != std::string::npos) {
    const size_t o = at + kToken.size();
    const size_t tilde = t.find('~', o);
    std::string old_name = t.substr(o, tilde == std::string::npos ? std::string::npos : tilde - o);
    std::string new_name;
    if (tilde == std::string::npos) {
      // A token without a tilde has no new name; moving to the end of the text stops the loop.
      at = t.size();
    } else {
      const size_t end = t.find(' ', tilde + 1);
      new_name = t.substr(tilde + 1, end == std::string::npos ? std::string::npos : end - tilde - 1);
      at = end == std::string::npos ? t.size() : end;
    }
    // An empty name would match at position 0 and insert the old name at the front of the text.
    if (new_name.empty()) continue;
    if (const size_t p = cut.find(new_name); p != std::string::npos) cut.replace(p, new_name.size(), old_name);
  }
  return cut;
}

const molecule_record* operand_molecule(const graphics_request& request, int operand) {
  // A bad index or an empty operand slot counts as no molecule, which write_head turns into an
  // atom count of zero.
  if (operand < 0 || operand >= request.operand_count() || request.operands[operand] == nullptr) return nullptr;
  return request.operands[operand]->molecule;
}

// Header, title and the atoms of the operand's molecule (none without one).
bool write_head(staged_file& f, const char* signature, const std::array<char, kTitleBytes>& title,
                const molecule_record* m) {
  unsigned char header[kHeaderBytes] = {};
  // Copies exactly ten characters, so a signature must have at least that many; the other 20
  // header bytes stay zero.
  std::memcpy(header, signature, 10);
  if (!f.put(header, sizeof header, "Unable to write header\n")) return false;
  if (!f.put(title.data(), title.size(), "Unable to write title\n")) return false;
  const int64_t atoms = m == nullptr ? 0 : m->atom_count;
  std::vector<unsigned char> b;
  put_i32(b, static_cast<int32_t>(atoms));
  if (!f.put(b, "Unable to write # atoms\n")) return false;
  // Both arrays are checked against atom_count before they are indexed, with three coordinates per
  // atom. The count has already been written by then, but the failure discards the whole temporary
  // file.
  const bool whole = m == nullptr || (atoms >= 0 && static_cast<int64_t>(m->atomic_numbers.size()) >= atoms &&
                                      static_cast<int64_t>(m->coordinates.size()) >= 3 * atoms);
  b.clear();
  for (int64_t a = 0; whole && a < atoms; ++a) put_i32(b, m->atomic_numbers[a]);
  if (!whole) return f.fail("Unable to write atomic numbers\n");
  if (!f.put(b, "Unable to write atomic numbers\n")) return false;
  b.clear();
  for (int64_t a = 0; a < 3 * atoms; ++a) put_f32(b, angstrom(m->coordinates[a]));
  return f.put(b, "Unable to write atomic coordinates\n");
}

// Mesh count, mesh list, point count, points and normals of one surface.
bool write_meshes(staged_file& f, const graphical_object& s, bool negate, const char* count_message) {
  // Widened to 64 bits so that the comparisons with vector sizes and kInt32Max are done in one
  // signed type.
  const int64_t meshes = s.mesh_entry_count, points = s.point_count;
  std::vector<unsigned char> b;
  if (meshes < 0 || meshes > kInt32Max || static_cast<int64_t>(s.meshes.size()) < meshes)
    return f.fail("Unable to write # meshes\n");
  put_i32(b, static_cast<int32_t>(meshes));
  if (!f.put(b, "Unable to write # meshes\n")) return false;
  b.clear();
  for (int64_t m = 0; m < meshes; ++m) put_i32(b, s.meshes[m]);
  if (!f.put(b, "Unable to write mesh list\n")) return false;
  // All six component arrays must cover the point count before any of them is indexed; longer
  // arrays are accepted and their tail is ignored.
  const auto holds = [points](const std::vector<float>& v) { return static_cast<int64_t>(v.size()) >= points; };
  b.clear();
  if (points < 0 || points > kInt32Max || !holds(s.x) || !holds(s.y) || !holds(s.z) || !holds(s.gx) ||
      !holds(s.gy) || !holds(s.gz))
    return f.fail(count_message);
  put_i32(b, static_cast<int32_t>(points));
  if (!f.put(b, count_message)) return false;
  // Points are interleaved as x, y, z, 12 bytes each, and the normals follow as a second block of
  // the same shape rather than being mixed in.
  for (int64_t p = 0; p < points; ++p) {
    b.clear();
    put_f32(b, angstrom(s.x[p]));
    put_f32(b, angstrom(s.y[p]));
    put_f32(b, angstrom(s.z[p]));
    if (!f.put(b, "Unable to write mesh points\n")) return false;
  }
  // The sign flips the direction of the normals only; the points are the same either way.
  const float sign = negate ? -1.0f : 1.0f;
  for (int64_t p = 0; p < points; ++p) {
    b.clear();
    put_f32(b, sign * s.gx[p]);
    put_f32(b, sign * s.gy[p]);
    put_f32(b, sign * s.gz[p]);
    if (!f.put(b, "Unable to write mesh normals\n")) return false;
  }
  return true;
}

std::string result_path(const std::string& base, const graphics_request& r) {
  return base + "_" + r.tag + ".ovgraphic";
}

// A side-file name may not lead out of the job's folder.
bool side_path(const std::string& base, const std::optional<std::string>& name, std::string& path) {
  path = base + "_" + name.value_or("") + ".sur";
  // An absent or empty name is refused as well, since it would give "<base>_.sur". The path is
  // composed before this test so that the message can show it.
  if (!name || name->empty() || name->find('/') != std::string::npos) {
    output_printf("Unable to open %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::array<char, kTitleBytes> result_title(const graphics_request& request, bool volume) {
  std::array<char, kTitleBytes> title{};
  for (const request_slot& slot : request_slots()) {
    // Without a pending slot the scan goes on and the last slot with the tag supplies the title;
    // the first pending one ends it. If no slot matches, the title stays all zero.
    if (slot.tag != request.tag) continue;
    std::string text = slot.text;
    lower_and_trim(text);
    // Undone before "pending" is located, because a replacement can change the length of the text
    // in front of it.
    if (volume) text = undo_renames(text);
    const size_t pending = text.find("pending");
    // Room for "completed" and its zero byte past the text.
    text.resize(std::max(text.size(), pending == std::string::npos ? 0 : pending + 10), '\0');
    // Ten bytes replace the seven of "pending", so the zero byte lands on what followed: in
    // "pending label=x" the blank, "l" and "a" are overwritten and "bel=x" remains after the zero.
    if (pending != std::string::npos) std::memcpy(text.data() + pending, "completed", 10);
    // Cuts the text at its first zero byte, so the bytes left after "completed" do not reach the
    // title.
    if (volume) text = text.c_str();
    std::fill(title.begin(), title.end(), '\0');
    // A text of 120 bytes or more fills the title with no zero byte, so readers must limit
    // themselves to kTitleBytes.
    std::memcpy(title.data(), text.data(), std::min<size_t>(text.size(), kTitleBytes));
    if (pending != std::string::npos) break;
  }
  return title;
}

int write_surface_file(const std::string& base_path, const graphics_request& request, int operand,
                       const graphical_object& surface) {
  staged_file f(result_path(base_path, request));
  if (!f.open()) return kFailWrite;
  // The kind comes from operand 0, whatever `operand` says; that index only selects the molecule.
  // Normals keep their sign for a surface function and are negated for the other kinds.
  const bool keep_normals = request.operand_count() > 0 && request.operands[0] != nullptr &&
                            request.operands[0]->kind == kKindSurfaceFunction;
  if (!write_head(f, "su_marchPC", result_title(request, false), operand_molecule(request, operand)) ||
      !write_meshes(f, surface, !keep_normals, "Unable to write the number of points\n"))
    return kFailWrite;
  // write_meshes has already rejected a negative point count, so this comparison is enough to
  // cover the loop below.
  if (static_cast<int64_t>(surface.values.size()) < surface.point_count) {
    f.fail("Unable to write point values\n");
    return kFailWrite;
  }
  std::vector<unsigned char> b;
  for (int64_t p = 0; p < surface.point_count; ++p) put_f32(b, surface.values[p]);
  if (!f.put(b, "Unable to write point values\n")) return kFailWrite;
  return f.commit();
}

int write_two_sign_surface_file(const std::string& base_path, const graphics_request& request, int operand,
                                const graphical_object* positive, const graphical_object* negative) {
  staged_file f(result_path(base_path, request));
  if (!f.open()) return kFailWrite;
  if (!write_head(f, "mo_marchPC", result_title(request, false), operand_molecule(request, operand)))
    return kFailWrite;
  // A lobe that is null or has no meshes is stored as a mesh count of zero and nothing more, not
  // even a point count.
  const std::vector<unsigned char> none = {0, 0, 0, 0};
  if (positive != nullptr && positive->mesh_entry_count > 0) {
    // The positive lobe goes first with its normals negated, the negative one second with its
    // normals as stored. Their point-count messages differ slightly, which tells the lobes apart
    // in the output.
    if (!write_meshes(f, *positive, true, "Unable to write the # points\n")) return kFailWrite;
  } else if (!f.put(none, "Unable to write # meshes\n")) {
    return kFailWrite;
  }
  if (negative != nullptr && negative->mesh_entry_count > 0) {
    if (!write_meshes(f, *negative, false, "Unable to write # points\n")) return kFailWrite;
  } else if (!f.put(none, "Unable to write # meshes\n")) {
    return kFailWrite;
  }
  return f.commit();
}

int write_volume_file(const std::string& base_path, const graphics_request& request, int operand) {
  const graphical_object* g = request.result;
  std::vector<float> values;
  // Memory is claimed before the temporary file is created, so running out of it leaves nothing to
  // clean up. The clipped values go into this copy and the grid object keeps its own.
  if (g != nullptr && !size_array(values, g->grid_size())) {
    output_printf("Unable to allocate temp_space\n");
    return kFailMemory;
  }
  staged_file f(result_path(base_path, request));
  if (!f.open()) return kFailWrite;
  const std::array<char, kTitleBytes> title = result_title(request, true);
  const molecule_record* m = operand_molecule(request, operand);
  const bool dump = settings().dump_volume != 0;
  if (!write_head(f, "volume  PC", title, m)) return kFailWrite;
  if (dump) {
    // One byte longer than the file fields so that both are zero-terminated for printing, even
    // when the title fills all 120 bytes.
    char header[kHeaderBytes + 1] = "volume  PC", text[kTitleBytes + 1] = {};
    std::memcpy(text, title.data(), kTitleBytes);
    output_printf("---- Begin Graphics Dump\n");
    output_printf("header: %30.30s\n", header);
    output_printf("title : %60.60s\n", text);
    output_printf("atoms : %4d\n", m == nullptr ? 0 : m->atom_count);
  }
  // A missing result is reported only here, after the head has been written; the staged file is
  // then discarded.
  if (g == nullptr || g->nx < 0 || g->ny < 0 || g->nz < 0) {
    f.fail("Unable to write # x-pts\n");
    return kFailWrite;
  }
  std::vector<unsigned char> b;
  const std::pair<int32_t, const char*> counts[] = {{g->nx, "Unable to write # x-pts\n"},
                                                    {g->ny, "Unable to write # y-pts\n"},
                                                    {g->nz, "Unable to write # z-pts\n"}};
  for (const auto& [n, message] : counts) {
    b.clear();
    put_i32(b, n);
    if (!f.put(b, message)) return kFailWrite;
  }
  const float origin[3] = {angstrom(g->xmin), angstrom(g->ymin), angstrom(g->zmin)};
  // Only dx goes into the file; dy and dz are not written here.
  const float step = angstrom(g->dx);
  if (dump) {
    output_printf("size  : %d x %d x %d = %lld\n", g->nx, g->ny, g->nz, static_cast<long long>(g->grid_size()));
    output_printf("grid  : %12.8f \n", step);
    output_printf("origin: %12.8f %12.8f %12.8f\n", origin[0], origin[1], origin[2]);
    std::fflush(stdout);
  }
  const std::pair<float, const char*> geometry[] = {{origin[0], "Unable to write minimum x-coord\n"},
                                                    {origin[1], "Unable to write minimum y-coord\n"},
                                                    {origin[2], "Unable to write minimum z-coord\n"},
                                                    {step, "Unable to write grid resolution\n"}};
  for (const auto& [v, message] : geometry) {
    b.clear();
    put_f32(b, v);
    if (!f.put(b, message)) return kFailWrite;
  }
  if (static_cast<int64_t>(g->values.size()) < g->grid_size()) {
    f.fail("Unable to write grid values\n");
    return kFailWrite;
  }
  int64_t index = 0;
  // Values are stored with z running fastest, then y, then x. The index tests stop the loops at
  // the end of the grid.
  for (int32_t a = 1; a <= std::max(g->nx, 0) && index < g->grid_size(); ++a)
    for (int32_t r = 1; r <= g->ny && index < g->grid_size(); ++r) {
      if (dump) {
        output_printf("\n [ %4d %4d %4d ]", a, r, 1);
        std::fflush(stdout);
      }
      for (int32_t c = 1; c <= g->nz; ++c, ++index) {
        const float v = g->values[index];
        // Only values above the cutoff change: with a cutoff of 5, a 7 becomes 5 while -7 stays.
        // The comparison is false for NaN.
        values[index] = v > request.cutoff ? request.cutoff : v;  // NaN stays
        if (!dump) continue;
        // A dump row holds six values; column 7 starts a continuation line that shows dots for the
        // two outer indices.
        if (c > 1 && (c - 1) % 6 == 0) output_printf("\n [ %4s %4s %4d ]", "...", "...", c);
        // The square is below 1e-12 when the magnitude is below 1e-6, and such a value prints as
        // zero. The file still gets the value itself.
        const double shown = static_cast<double>(values[index]) * values[index] < 1e-12 ? 0.0 : values[index];
        output_printf("%16s ", engineering_text(3, shown));
      }
    }
  if (dump) output_printf("\n");
  b.clear();
  for (float v : values) put_f32(b, v);
  if (!f.put(b, "Unable to write grid values\n")) return kFailWrite;
  return f.commit();
}

int write_grid_list(const std::string& base_path, const graphics_request& request, const graphical_object& g) {
  std::string path;
  if (!side_path(base_path, request.volume_file, path)) return kFailWrite;
  if (static_cast<int64_t>(g.values.size()) < g.grid_size()) {
    output_printf("Unable to write grid header\n");
    return kFailWrite;
  }
  staged_file f(path);
  if (!f.open()) return kFailWrite;
  // Held until the function returns, because printf takes its decimal point from the current
  // locale.
  const c_locale_scope c_locale;
  // The counts travel as doubles so that each axis fits one row; a double holds every int32_t
  // exactly, so the cast back is exact.
  const double axes[3][4] = {{g.xmin, g.xmax, g.dx, static_cast<double>(g.nx)},
                             {g.ymin, g.ymax, g.dy, static_cast<double>(g.ny)},
                             {g.zmin, g.zmax, g.dz, static_cast<double>(g.nz)}};
  if (request.flags & kRequestTextFormat) {
    for (const auto& a : axes)
      if (!f.text("Unable to write grid header\n", "%13.7e %13.7e %13.7e %d\n", angstrom(a[0]), angstrom(a[1]),
                  angstrom(a[2]), static_cast<int>(a[3])))
        return kFailWrite;
    for (int64_t i = 0; i < g.grid_size(); ++i)
      if (!f.text("Unable to write gridpoint\n", "%13.7e\n", g.values[i])) return kFailWrite;
  } else {
    std::vector<unsigned char> b;
    for (const auto& a : axes) {
      for (int k = 0; k < 3; ++k) put_f32(b, angstrom(a[k]));
      // In the binary form the count is a float like the other three numbers of the axis, not an
      // integer as in the volume file.
      put_f32(b, static_cast<float>(a[3]));
    }
    if (!f.put(b, "Unable to write grid header\n")) return kFailWrite;
    b.clear();
    for (int64_t i = 0; i < g.grid_size(); ++i) put_f32(b, g.values[i]);
    if (!f.put(b, "Unable to write grid points\n")) return kFailWrite;
  }
  return f.commit();
}

int write_point_list(const std::string& base_path, const graphics_request& request, const graphical_object& s) {
  std::string path;
  if (!side_path(base_path, request.surface_file, path)) return kFailWrite;
  const int64_t points = s.point_count;
  const auto holds = [points](const std::vector<float>& v) { return static_cast<int64_t>(v.size()) >= points; };
  const bool text = request.flags & kRequestTextFormat;
  // Checked before the staged file is opened, so a short array costs no temporary file.
  if (points < 0 || !holds(s.x) || !holds(s.y) || !holds(s.z) || !holds(s.values)) {
    output_printf(text ? "Unable to write # points\n" : "Unable to write # pts\n");
    return kFailWrite;
  }
  staged_file f(path);
  if (!f.open()) return kFailWrite;
  const c_locale_scope c_locale;
  if (text) {
    if (!f.text("Unable to write # points\n", "%d\n", s.point_count)) return kFailWrite;
    // The text form has one line per point, while the binary form below is written column by
    // column: all x, all y, all z, then all values.
    for (int64_t p = 0; p < points; ++p)
      if (!f.text("Unable to write list-point\n", "%13.7e %13.7e %13.7e %13.7e\n", angstrom(s.x[p]),
                  angstrom(s.y[p]), angstrom(s.z[p]), s.values[p]))
        return kFailWrite;
  } else {
    std::vector<unsigned char> b;
    put_i32(b, s.point_count);
    if (!f.put(b, "Unable to write # pts\n")) return kFailWrite;
    const std::pair<const std::vector<float>*, const char*> columns[] = {
        {&s.x, "Unable to write x points\n"}, {&s.y, "Unable to write y points\n"},
        {&s.z, "Unable to write z points\n"}, {&s.values, "Unable to write grid points\n"}};
    for (const auto& [column, message] : columns) {
      b.clear();
      // The column is recognised by its address; the value column is not a length and goes out
      // unconverted.
      const bool coordinates = column != &s.values;
      for (int64_t p = 0; p < points; ++p) put_f32(b, coordinates ? angstrom((*column)[p]) : (*column)[p]);
      if (!f.put(b, message)) return kFailWrite;
    }
  }
  return f.commit();
}

// Swapping twice gives the value back. The unsigned casts keep the sign bit an ordinary bit during
// the swap.
int32_t swap_int32(int32_t value) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
}

float swap_real32(float value) { return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value))); }

void format_engineering(char* buffer, int precision, double x) {
  constexpr size_t kSize = 32;
  const int s = x < 0 ? -1 : 1;
  double a = x < 0 ? -x : x;
  int e, direction, limit;
  double factor;
  if (a < 1) {
    // Small numbers are scaled up in steps of 1000: 0.00012 becomes 0.12 with e = 3, then 120 with
    // e = 6, and prints as " 120.000e-6".
    a *= 1000, e = 3, direction = -1, limit = 96, factor = 1000;
  } else {
    e = 0, direction = 1, limit = 300, factor = 0.001;
  }
  // Written as a negation so that NaN also stays in the loop; NaN, infinity and zero leave it
  // through the limit on e.
  while (!(a >= 1 && a < 1000)) {
    e += 3;
    a *= factor;
    if (e > limit) break;
  }
  int q = precision;
  // A longer exponent takes a digit from the fraction to hold the width: two-digit exponents cost
  // one digit, three-digit ones another.
  if (e > 10) --q;
  if (e > 100 && direction == 1) --q;
  if (e > limit) {
    if (direction == 1) {
      // Beyond the limit the original x is printed in plain scientific form. For 1e305 at
      // precision 3, q has dropped to 1 and the result is "   1.0e+305".
      std::snprintf(buffer, kSize, "%#*.*e", q + 10, q, x);
      return;
    }
    // What is still below the last printed digit after scaling by 1e99 is shown as zero, padded to
    // the usual width.
    if (std::pow(10.0, -q) > a) {
      std::snprintf(buffer, kSize, "%6.1f%*s   ", 0.0, q, "");
      return;
    }
  }
  const int n = std::snprintf(buffer, kSize, "%#*.*f", q + 5, q, s * a);
  const size_t at = std::min<size_t>(static_cast<size_t>(std::max(q + 5, 0)), std::max(n, 0));
  if (e == 0)
    std::snprintf(buffer + at, kSize - at, "   ");
  else
    std::snprintf(buffer + at, kSize - at, "e%-+d", e * direction);
}

const char* engineering_text(int precision, double x) {
  // A returned pointer stays good for the next nine calls, so one printf may use up to ten
  // results. The buffers are shared by all callers and are not thread-safe.
  static char buffers[10][32];
  static int counter = 0;
  if (++counter == 10) counter = 0;
  const c_locale_scope c_locale;
  format_engineering(buffers[counter], precision, x);
  return buffers[counter];
}

namespace testing {
void fail_write(const char* message) { g_fail_message = message; }
}  // namespace testing

}  // namespace ov::graphics
