// marchcubes GRID[ascii] VALUE OUT [--two-sign] [--base BASE]: reads a grid
// file (binary little-endian without a format word, text with "[ascii]"),
// extracts the surface at VALUE (or with --two-sign both lobes at +VALUE
// and -VALUE), leaves the normals zero and writes OUT as a surface file (or
// two-sign surface file) with the atoms of BASE's archive, none without
// one, and the title of the one-slot request "probe pending".
//
// Exit status: 0; 1 bad arguments or grid; the archive reader's code; 8 no
// surface; the writer's code.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/archive.h"
#include "graphics/isosurf/gfiles.h"
#include "graphics/isosurf/gridfiles.h"
#include "graphics/isosurf/mcubes.h"
#include "graphics/isosurf/requestfiles.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {
using namespace ov::graphics;

// The grid of a file name with an optional "[ascii]" or "[binary]", read as
// readvolume= reads it.  A plain name is given the bracket form, so a path
// with "_" in it is not split there.
graphical_object* read_grid(const std::string& name) {
  static constexpr const char* kLabel = "marchcubes grid";
  const std::string word = "readvolume=" + name + (name.find('[') == std::string::npos ? "[binary]" : "");
  if (read_volume_file(kLabel, word) != 0) return nullptr;
  return find_object_by_label(kLabel);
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
