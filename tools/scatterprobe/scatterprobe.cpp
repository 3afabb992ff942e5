// scatterprobe POINTS [--grid NXxNY | --nodes]: fits the smooth surface of
// an XYZ plot through the points of a file and prints it.
//
// POINTS holds one point "x y z" per line (numbers in the C locale's form,
// LF or CR LF line ends); blank lines and lines starting with '#' are
// skipped.  The first line printed is "status S", the interpolator's status
// after the fit.  Then, with --grid (4x4 unless given), one line per node of
// an NX by NY grid over the points' box, x varying fastest: x, y, z and the
// two unit tangents (along (0, 1, dz/dy) and (1, 0, dz/dx)), each "%.12g"; a
// node that got no value prints "nan".  With --nodes, one line per point:
// "node K x y z gradient GX GY neighbours S..." (a region line as -j), or
// "node K x y z left out" for a point that is not in the structure.
//
// Exit status 0; 1 for a bad file ("scatterprobe: line N: reason"), points
// that give no surface, or an evaluation that stops; 2 for bad usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "benchtop/sheet/scatter/scatter.h"

namespace {

using ov::benchtop::CScatterInterpolator;

int usage() {
  std::fprintf(stderr, "usage: scatterprobe POINTS [--grid NXxNY | --nodes]\n");
  return 2;
}

void print_number(double v, const char* after) {
  if (std::isnan(v))
    std::printf("nan%s", after);
  else
    std::printf("%.12g%s", v, after);
}

// "NXxNY" with both from 1 to 1000.
bool parse_grid(const std::string& text, int& nx, int& ny) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto r = std::from_chars(begin, end, nx);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != 'x') return false;
  r = std::from_chars(r.ptr + 1, end, ny);
  return r.ec == std::errc() && r.ptr == end && nx >= 1 && nx <= 1000 && ny >= 1 && ny <= 1000;
}

// Reads the points; on a bad line prints its number and reason.
bool read_points(std::istream& in, std::vector<double>& x, std::vector<double>& y, std::vector<double>& z) {
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto fail = [&](const char* reason) {
      std::fprintf(stderr, "scatterprobe: line %ld: %s\n", number, reason);
      return false;
    };
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
      const size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string::npos) break;
      const size_t stop = line.find_first_of(" \t", start);
      words.push_back(line.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
      at = stop == std::string::npos ? line.size() : stop;
    }
    if (words.empty() || words[0][0] == '#') continue;
    if (words.size() != 3) return fail("expected three numbers \"x y z\"");
    double v[3];
    for (int k = 0; k < 3; ++k) {
      const std::string& w = words[k];
      const auto r = std::from_chars(w.data(), w.data() + w.size(), v[k]);
      if (r.ec == std::errc::result_out_of_range) return fail("a number out of range");
      if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return fail("expected three numbers \"x y z\"");
      if (!std::isfinite(v[k])) return fail("a number that is not finite");
    }
    x.push_back(v[0]), y.push_back(v[1]), z.push_back(v[2]);
  }
  if (in.bad()) {
    std::fprintf(stderr, "scatterprobe: read error\n");
    return false;
  }
  return true;
}

const char* refusal(int status) {
  if (status == 7) return "more than 1000 points";
  if (status == 6) return "the neighbour store is full";
  if (status >= 700) return "the fit stopped (the status is its stop code)";
  if (status >= 1 && status <= 3) return "the points' range is too large for the region's arithmetic";
  return "the points span no area (fewer than two, or all x or all y equal)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return usage();
  const std::string path = argv[1];
  bool nodes = false;
  int nx = 4, ny = 4;
  if (argc >= 3) {
    const std::string option = argv[2];
    if (option == "--nodes" && argc == 3)
      nodes = true;
    else if (option != "--grid" || argc != 4 || !parse_grid(argv[3], nx, ny))
      return usage();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scatterprobe: %s: cannot be opened\n", path.c_str());
    return 1;
  }
  std::vector<double> x, y, z;
  if (!read_points(in, x, y, z)) return 1;

  const auto s = std::make_unique<CScatterInterpolator>();
  const bool fitted = s->SetPoints(x.data(), y.data(), z.data(), static_cast<int>(x.size()));
  std::printf("status %d\n", s->status);
  std::fflush(stdout);  // before any message on stderr
  if (!fitted) {
    std::fprintf(stderr, "scatterprobe: no surface: %s\n", refusal(s->status));
    return 1;
  }

  if (nodes) {
    for (int k = 1; k <= s->node_count; ++k) {
      std::printf("node %d ", k);
      print_number(x[k - 1], " ");
      print_number(y[k - 1], " ");
      print_number(z[k - 1], " ");
      const int position = s->node_record[k - 1];
      if (position <= 0) {
        std::printf("left out\n");
        continue;
      }
      std::printf("gradient ");
      print_number(s->gradients[2 * (k - 1)], " ");
      print_number(s->gradients[2 * (k - 1) + 1], " neighbours");
      const int count = s->store[position];
      for (int i = 0; i < count; ++i) std::printf(" %d", s->store[position + 1 + i]);
      std::printf("\n");
    }
    return 0;
  }

  double x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
  for (size_t k = 0; k < x.size(); ++k) {
    x0 = std::fmin(x0, x[k]), x1 = std::fmax(x1, x[k]);
    y0 = std::fmin(y0, y[k]), y1 = std::fmax(y1, y[k]);
  }
  std::vector<double> grid(3 * static_cast<size_t>(nx) * ny), tangents(6 * static_cast<size_t>(nx) * ny, NAN);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double* node = &grid[3 * (static_cast<size_t>(j) * nx + i)];
      node[0] = nx == 1 ? x0 : i == nx - 1 ? x1 : x0 + i * (x1 - x0) / (nx - 1);
      node[1] = ny == 1 ? y0 : j == ny - 1 ? y1 : y0 + j * (y1 - y0) / (ny - 1);
      node[2] = NAN;
    }
  s->EvaluateGrid(grid.data(), tangents.data(), nx, ny);
  for (size_t k = 0; k < static_cast<size_t>(nx) * ny; ++k) {
    for (int c = 0; c < 3; ++c) print_number(grid[3 * k + c], " ");
    for (int c = 0; c < 6; ++c) print_number(tangents[6 * k + c], c == 5 ? "\n" : " ");
  }
  std::fflush(stdout);
  if (s->status != 0) {
    std::fprintf(stderr, "scatterprobe: evaluation stopped with status %d\n", s->status);
    return 1;
  }
  return 0;
}
