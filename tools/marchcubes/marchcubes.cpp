// marchcubes GRID[ascii] VALUE OUT [--two-sign] [--base BASE]: reads a grid
// file (binary little-endian without a format word, text with "[ascii]"),
// extracts the surface at VALUE (or with --two-sign both lobes at +VALUE
// and -VALUE), leaves the normals zero and writes OUT as a surface file (or
// two-sign surface file) with the atoms of BASE's archive, none without
// one, and the title of the one-slot request "probe pending".
//
// Exit status: 0; 1 bad arguments or grid; the archive reader's code; 8 no
// surface; the writer's code.
//
// The grid reader here reads the two grid-file forms the graphics requests
// read with readvolume=, until the request readers are available to it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/archive.h"
#include "graphics/isosurf/gfiles.h"
#include "graphics/isosurf/mcubes.h"
#include "graphics/isosurf/requestfiles.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {
using namespace ov::graphics;

bool read_text_grid(FILE* f, graphical_object& g, float box[3][3], int n[3]) {
  char line[128];
  for (int a = 0; a < 3; ++a) {
    if (get_text_line(line, sizeof line, f) == nullptr) return false;
    const c_locale_scope c_locale;
    if (std::sscanf(line, "%f %f %f %d", &box[a][0], &box[a][1], &box[a][2], &n[a]) != 4) return false;
  }
  const int64_t total = int64_t{n[0]} * n[1] * n[2];
  if (n[0] < 1 || n[1] < 1 || n[2] < 1 || total > 0x7fffffff) return false;
  if (!size_array(g.values, total)) return false;
  // Values are read as a stream of numbers, so no line length limits them.
  const c_locale_scope c_locale;
  int64_t got = 0;
  float v;
  while (got < total && std::fscanf(f, "%f", &v) == 1) g.values[static_cast<size_t>(got++)] = v;
  return got == total;
}

bool read_binary_grid(FILE* f, graphical_object& g, float box[3][3], int n[3]) {
  unsigned char head[48];
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return false;
  auto le = [](const unsigned char* p) {
    const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  };
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < 3; ++k) box[a][k] = le(head + 16 * a + 4 * k);
    const float count = le(head + 16 * a + 12);
    if (!(count >= 1 && count < 2e9f)) return false;
    n[a] = static_cast<int>(count);
  }
  const int64_t total = int64_t{n[0]} * n[1] * n[2];
  if (total > 0x7fffffff) return false;
  std::vector<unsigned char> raw;
  if (!size_array(raw, total * 4) || !size_array(g.values, total)) return false;
  if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) return false;
  for (int64_t i = 0; i < total; ++i) g.values[static_cast<size_t>(i)] = le(raw.data() + 4 * i);
  return true;
}

// The grid of a file name with an optional "[ascii]" or "[binary]".
graphical_object* read_grid(std::string name) {
  bool text = false;
  if (const size_t open = name.rfind('['); open != std::string::npos && name.back() == ']') {
    const std::string word = name.substr(open + 1, name.size() - open - 2);
    if (word != "ascii" && word != "binary") return nullptr;
    text = word == "ascii";
    name.resize(open);
  }
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return nullptr;
  reset_text_line_state();
  graphical_object* g = new_graphical_object();
  float box[3][3];
  int n[3];
  const bool ok = g != nullptr && (text ? read_text_grid(f, *g, box, n) : read_binary_grid(f, *g, box, n));
  std::fclose(f);
  if (!ok) {
    if (g != nullptr) delete_graphical_object(g);
    return nullptr;
  }
  g->geometry_kind = kGeometryGrid;
  g->value_layout = kValuesPerPoint;
  g->nx = n[0], g->ny = n[1], g->nz = n[2];
  g->point_count = g->point_capacity = n[0] * n[1] * n[2];
  float* mins[3] = {&g->xmin, &g->ymin, &g->zmin};
  float* maxs[3] = {&g->xmax, &g->ymax, &g->zmax};
  float* steps[3] = {&g->dx, &g->dy, &g->dz};
  for (int a = 0; a < 3; ++a) {
    *mins[a] = static_cast<float>(box[a][0] * kBohrPerAngstrom);
    *maxs[a] = static_cast<float>(box[a][1] * kBohrPerAngstrom);
    *steps[a] = static_cast<float>(box[a][2] * kBohrPerAngstrom);
  }
  return g;
}

int usage() {
  std::fprintf(stderr, "usage: marchcubes GRID[ascii] VALUE OUT [--two-sign] [--base BASE]\n");
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  bool two_sign = false;
  std::string base;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--two-sign") {
      two_sign = true;
    } else if (a == "--base" && i + 1 < argc) {
      base = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) return usage();
  char* end = nullptr;
  const double value = std::strtod(positional[1].c_str(), &end);
  if (end == positional[1].c_str() || *end != '\0') return usage();
  OVSetOutputCB(graphics_output);

  std::unique_ptr<molecule_record> molecule;
  if (!base.empty()) {
    ov::cmdline::set_args(std::vector<std::string>{argv[0], "*PATH*" + base});
    if (const int r = read_archive(base, molecule)) {
      std::fprintf(stderr, "marchcubes: cannot read the archive of %s (%d)\n", base.c_str(), r);
      return r;
    }
  }
  graphical_object* grid = read_grid(positional[0]);
  if (grid == nullptr) {
    std::fprintf(stderr, "marchcubes: cannot read the grid %s\n", positional[0].c_str());
    return 1;
  }
  graphics_request request;
  request.value = static_cast<float>(value);
  request.result = grid;
  request.tag = "1";
  auto operand = std::make_unique<request_operand>();
  operand->role = kRoleSurface;
  operand->molecule = molecule.get();
  request.operands.push_back(std::move(operand));
  request_slots() = {{"probe pending", "1"}};

  // The writers name the file from a base and the tag: write beside OUT and
  // rename onto it.
  const std::string out = positional[2];
  const std::string stage = out + ".probe";
  int r;
  if (two_sign) {
    graphical_object *positive = nullptr, *negative = nullptr;
    r = extract_two_sign_surfaces(request, &positive, &negative);
    if (r == 0) r = write_two_sign_surface_file(stage, request, 0, positive, negative);
  } else {
    graphical_object* surface = nullptr;
    r = extract_surface(request, &surface);
    if (r == 8) std::fprintf(stderr, "marchcubes: no surface at %g\n", value);
    if (r == 0) r = write_surface_file(stage, request, 0, *surface);
  }
  if (r == 0 && std::rename((stage + "_1.ovgraphic").c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "marchcubes: cannot rename onto %s\n", out.c_str());
    std::remove((stage + "_1.ovgraphic").c_str());
    r = 11;
  }
  clear_object_list();
  return r;
}
