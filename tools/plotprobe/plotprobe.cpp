// plotprobe: the plot objects' arithmetic from the command line.
//
//   plotprobe autoscale V...    autoscale of an axis of length 2 with a
//                               column: "autoMin A", "autoMax B", "scale S",
//                               "offset O", then "tick I POSITION LABEL" per
//                               tick ("nan" is a value that is left out)
//   plotprobe fit TYPE POINTS   a least-squares fit: TYPE 4 linear,
//                               5 quadratic, 6 cubic, 7 Fourier, 8 Jones
//                               (lines "x y [error]"), or "plane" (lines
//                               "x y z [error]"); prints "coefficients C...",
//                               "equation \"TEXT\"" (bytes outside the
//                               printable ASCII range as \xHH, a newline as
//                               \n), "vertices N" and, when N > 0, "first X Y
//                               Z" and "last X Y Z"
//   plotprobe curves N          the colour names of N curves made in turn
//
// The dependent column is named y (z for the plane), the others x and y.
// Numbers print "%.12g".  POINTS: blank lines and lines starting with '#'
// are skipped; an error defaults to 1 and must be a finite non-zero number.
// Exit status 0; 1 for a bad file ("plotprobe: line N: reason"); 2 for bad
// usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/curvefit.h"
#include "benchtop/sheet/plots/plot_axis.h"

namespace {

namespace bt = ov::benchtop;

int usage() {
  std::fprintf(stderr,
               "usage: plotprobe autoscale V...\n"
               "       plotprobe fit 4|5|6|7|8|plane POINTS\n"
               "       plotprobe curves N\n");
  return 2;
}

bool parse_number(const std::string& word, double& value) {
  if (word == "nan" || word == "NaN") {
    value = std::nan("");
    return true;
  }
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(value);
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    char hex[8];
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch > 0x7E) {
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

int autoscale(int argc, char** argv) {
  std::vector<double> values;
  for (int i = 2; i < argc; ++i) {
    double v = 0;
    if (!parse_number(argv[i], v)) {
      std::fprintf(stderr, "plotprobe: not a number: %s\n", argv[i]);
      return 2;
    }
    values.push_back(v);
  }
  bt::CPlotAxis axis;
  axis.formula = "y";
  axis.AutoScale(values.data(), static_cast<int>(values.size()));
  std::printf("autoMin %.12g\nautoMax %.12g\nscale %.12g\noffset %.12g\n", axis.autoMin, axis.autoMax, axis.scale,
              axis.offset);
  const std::vector<std::string> labels = axis.TickLabelTexts({});
  for (int i = 0; i < axis.DrawnTickCount(); ++i)
    std::printf("tick %d %.12g %s\n", i, axis.TickPosition(i), labels[static_cast<size_t>(i)].c_str());
  return 0;
}

// The points of a file: each line `columns` numbers, and an optional error.
bool read_points(const char* path, size_t columns, std::vector<std::vector<double>>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "plotprobe: cannot open %s\n", path);
    return false;
  }
  data.assign(columns + 1, {});
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto fail = [&](const char* reason) {
      std::fprintf(stderr, "plotprobe: line %ld: %s\n", number, reason);
      return false;
    };
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string w; split >> w;) words.push_back(w);
    if (words.empty() || words[0][0] == '#') continue;
    if (words.size() != columns && words.size() != columns + 1)
      return fail(columns == 2 ? "expected \"x y [error]\"" : "expected \"x y z [error]\"");
    for (size_t k = 0; k <= columns; ++k) {
      double v = 1;
      if (k < words.size() && (!parse_number(words[k], v) || std::isnan(v))) return fail("expected finite numbers");
      if (k == columns && v == 0) return fail("an error of 0");
      data[k].push_back(v);
    }
  }
  if (data[0].empty()) {
    std::fprintf(stderr, "plotprobe: %s holds no points\n", path);
    return false;
  }
  return true;
}

int fit(const std::string& type, const char* path) {
  const bool plane = type == "plane";
  if (!plane && (type.size() != 1 || type[0] < '4' || type[0] > '8')) return usage();
  std::vector<std::vector<double>> d;
  if (!read_points(path, plane ? 3 : 2, d)) return 1;
  const int n = static_cast<int>(d[0].size());
  bt::FitResult r;
  if (plane) {
    r = bt::FitPlane(n, d[0].data(), d[1].data(), d[2].data(), d[3].data(), "z", "x", "y");
  } else {
    using Fit = bt::FitResult (*)(int, const double*, const double*, const double*, const std::string&);
    const Fit fits[] = {bt::FitLinear, bt::FitQuadratic, bt::FitCubic, bt::FitFourier};
    r = type == "8" ? bt::FitJones(n, d[0].data(), d[1].data(), d[2].data(), "y", "x")
                    : fits[type[0] - '4'](n, d[0].data(), d[1].data(), d[2].data(), "y");
  }
  std::printf("coefficients");
  for (double c : r.coefficients) std::printf(" %.12g", c);
  std::printf("\nequation %s\nvertices %zu\n", quoted(r.equation).c_str(), r.vertices.size());
  if (!r.vertices.empty()) {
    const auto& f = r.vertices.front();
    const auto& l = r.vertices.back();
    std::printf("first %.12g %.12g %.12g\nlast %.12g %.12g %.12g\n", f[0], f[1], f[2], l[0], l[1], l[2]);
  }
  return 0;
}

int curves(const char* count) {
  int n = 0;
  const std::string text = count;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 0 || n > 10000) return usage();
  std::vector<std::unique_ptr<bt::CCurve>> made;
  for (int i = 0; i < n; ++i) {
    made.push_back(std::make_unique<bt::CCurve>("Curve"));
    std::printf("%s\n", made.back()->color.m_name.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "autoscale") return autoscale(argc, argv);
  if (command == "fit" && argc == 4) return fit(argv[2], argv[3]);
  if (command == "curves" && argc == 3) return curves(argv[2]);
  return usage();
}
