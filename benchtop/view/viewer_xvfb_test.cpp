// The 3-D window of the real program on a real display (the test's own
// Xvfb, Mesa's software renderer): scripts of `benchtop --script` draw,
// grab, pick and select, and the pictures are read back pixel by pixel.
//
// Expected pixels come from the closed form of the projection: f = 1 /
// tan 12.5 degrees = 4.5107085, the eye 28 from the origin, y counted from
// the top.  On 400 x 300 an atom at (3, 2, 0) lies at x = 200 (1 + f
// (300/400) 3/28) = 272.5, y = 150 (1 - f 2/28) = 101.7.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/window/window_test_support.h"

namespace {

constexpr double kF = 4.5107085;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path.empty());
    T = folder.path;
  }
  // Runs the script; its standard output (the status must be 0).
  std::string Run(const std::string& script) {
    std::ofstream(T + "/script.txt") << script;
    const auto [status, out] = ov::testing::shell_output("HOME='" + T + "' XDG_CONFIG_HOME='" + T +
                                                         "/config' timeout 120 " BENCHTOP_PATH " --script '" + T +
                                                         "/script.txt' 2>/dev/null");
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  // A PDB file of atoms of element `el` (the last of element `last`, when given).
  std::string Pdb(const std::string& name, const std::vector<std::array<double, 3>>& atoms, const char* el = "C",
                  const char* last = nullptr) {
    const std::string path = T + "/" + name;
    std::ofstream out(path);
    char line[100];
    for (size_t i = 0; i < atoms.size(); ++i) {
      if (last && i + 1 == atoms.size()) el = last;
      const std::string label = el + std::to_string(i + 1);
      std::snprintf(line, sizeof line, "HETATM%5zu %-4s MOL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                    (i + 1) % 100000, (" " + label).substr(0, 4).c_str(), atoms[i][0], atoms[i][1], atoms[i][2], el);
      out << line;
    }
    out << "END\n";
    return path;
  }
  ov::testing::TempFolder folder;
  std::string T;
};

// A pixel as (r, g, b).
std::array<int, 3> rgb(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

void expect_colour(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

// The x centroid, in pixels from the left edge, of one channel's
// intensity.
double centroid_x(const QImage& image, int channel) {
  double sum = 0, weight = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int v = channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
      sum += v * (x + 0.5);
      weight += v;
    }
  return weight > 0 ? sum / weight : -1;
}

}  // namespace

TEST_F(Program, TheWindowDrawsTheAtomsWhereTheProjectionPutsThem) {
  const std::string pdb = Pdb("two_atoms.pdb", {{-3, -2, 0}, {3, 2, 0}}, "C", "O");
  std::ofstream(T + "/random.orvane") << "\x7f\x13\x88 random bytes, not a document \x01\x02";
  // Oxygen's slot is 81 + 8.
  const std::string out = Run("pref background 10 20 30\npref color 89 200 40 40\nopen " + pdb +
                              "\nwindow 400 300\ngrab " + T + "/out.png\noffscreen " + T +
                              "/off.png 640 480\nmouse press 272 102 L\nprint pick\nmouse release 272 102 L\nopen " + T +
                              "/random.orvane\nquit\n");
  EXPECT_NE(out.find("grab " + T + "/out.png 400 300\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pick atom 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("box "), std::string::npos) << out;  // the opening code's message

  const auto [status, type] = ov::testing::shell_output("file '" + T + "/out.png'");
  EXPECT_NE(type.find("PNG image data, 400 x 300"), std::string::npos) << type;
  QImage shot(QString::fromStdString(T + "/out.png"));
  ASSERT_EQ(shot.size(), QSize(400, 300));
  EXPECT_EQ(rgb(shot, 2, 2), (std::array<int, 3>{10, 20, 30}));
  // The projection of (3, 2, 0): (272.5, 101.7).
  const double x = 200 * (1 + kF * 0.75 * 3 / 28), y = 150 * (1 - kF * 2 / 28);
  EXPECT_NEAR(x, 272.5, 0.05);
  EXPECT_NEAR(y, 101.7, 0.05);
  expect_colour(rgb(shot, 272, 102), {200, 40, 40}, 6, "atom 2 on the screen");

  QImage off(QString::fromStdString(T + "/off.png"));
  ASSERT_EQ(off.size(), QSize(640, 480));
  EXPECT_EQ(rgb(off, 2, 2), (std::array<int, 3>{10, 20, 30}));
  expect_colour(rgb(off, 436, 163), {200, 40, 40}, 6, "atom 2 off the screen");
}

TEST_F(Program, AFirstPressOnAnotherDocumentOnlyActivatesIt) {
  const std::string left = Pdb("left.pdb", {{-4, 0, 0}}), right = Pdb("right.pdb", {{4, 0, 0}});
  // Both documents in View mode, so that both are drawn; the second is active.
  // x of (-4, 0, 0): 200 (1 - f 0.75 4/28) = 103.4.
  const std::string out = Run("new\nread-input " + left + "\nrun 32792\nnew\nread-input " + right +
                              "\nrun 32792\nwindow 400 300\nprint documents\nmouse press 103 150 L\nprint documents\n"
                              "print pick\nmouse release 103 150 L\nwait 600\nmouse press 103 150 L\nprint pick\n"
                              "mouse release 103 150 L\nquit\n");
  std::istringstream lines(out);
  std::vector<std::string> docs, picks;
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("pick ", 0) == 0) picks.push_back(l);
    // "<index> <name> <active> ...": the index, name and active flag.
    if (l.rfind("0 ", 0) == 0 || l.rfind("1 ", 0) == 0) {
      std::istringstream words(l);
      std::string index, name, active;
      words >> index >> name >> active;
      docs.push_back(index + " " + name + " " + active);
    }
  }
  ASSERT_EQ(docs.size(), 4u) << out;
  EXPECT_EQ(docs[0].back(), '0');  // the first document is not active
  EXPECT_EQ(docs[1].back(), '1');  // the second is
  EXPECT_EQ(docs[2].back(), '1');  // after the press: the first
  EXPECT_EQ(docs[3].back(), '0');
  EXPECT_EQ(picks, (std::vector<std::string>{"pick none", "pick atom 1"})) << out;
}

TEST_F(Program, ARectangleSelectsTheAtomsInsideIt) {
  // x of -2, 0, 3: 151.7, 200, 272.5 on the row y = 150.
  const std::string pdb = Pdb("three.pdb", {{-2, 0, 0}, {0, 0, 0}, {3, 0, 0}});
  const std::string out = Run("pref background 10 20 30\nnew\nread-input " + pdb +
                              "\nwindow 400 300\nmouse move 130 120 LR\nmouse press 130 120 LR\n"
                              "mouse move 230 180 LR\nprint view\ngrab " + T +
                              "/band.png\nmouse release 230 180 LR\nprint stack\nquit\n");
  EXPECT_NE(out.find("view 1 130 120 230 180"), std::string::npos) << out;
  EXPECT_NE(out.find("stack atom 1, atom 2\n"), std::string::npos) << out;
  // The left edge, column 130, rows 121 to 179: the complement of the
  // background with the top bit, on 12 of every 16 pixels (0x7777, x 2).
  QImage band(QString::fromStdString(T + "/band.png"));
  ASSERT_EQ(band.size(), QSize(400, 300));
  int lit = 0, total = 0;
  for (int y = 121; y < 180; ++y, ++total)
    if (rgb(band, 130, y) == std::array<int, 3>{245, 235, 225}) ++lit;
  EXPECT_NEAR(static_cast<double>(lit) / total, 0.75, 0.05) << lit << " of " << total;
}

TEST_F(Program, StereoPassesSitThreeDegreesApart) {
  // White carbon at (0, 0, 5) on black: turned by +-3 degrees about y it
  // lies at x = +-5 sin 3 at depth 28 - 5 cos 3, that is +-f 0.75 0.26168 /
  // 23.0069 x 200 = +-7.70 pixels from the centre.
  const double shift = kF * 0.75 * 5 * std::sin(3 * M_PI / 180) / (28 - 5 * std::cos(3 * M_PI / 180)) * 200;
  EXPECT_NEAR(shift, 7.70, 0.01);
  const std::string pdb = Pdb("one.pdb", {{0, 0, 5}});
  Run("pref background 0 0 0\npref color 87 255 255 255\npref stereo 1\nnew\nread-input " + pdb +
      "\nwindow 400 300\ngrab " + T + "/stereo.png\npref stereo 0\ngrab " + T + "/mono.png\nquit\n");
  QImage stereo(QString::fromStdString(T + "/stereo.png")), mono(QString::fromStdString(T + "/mono.png"));
  ASSERT_EQ(stereo.size(), QSize(400, 300));
  ASSERT_EQ(mono.size(), QSize(400, 300));
  EXPECT_NEAR(centroid_x(stereo, 0) - 200, shift, 1);
  EXPECT_NEAR(centroid_x(stereo, 1) - 200, -shift, 1);
  EXPECT_NEAR(centroid_x(stereo, 2) - 200, -shift, 1);
  EXPECT_NEAR(centroid_x(mono, 0) - 200, 0, 0.5);
  EXPECT_NEAR(centroid_x(mono, 1) - 200, 0, 0.5);
}

TEST_F(Program, AnOverflowingRectangleSelectsNothingAndAnEmptyPickIsNone) {
  // 6000 atoms, 9 buffer entries a hit: 54000 > 32763.  Each is moved a
  // little off its lattice point: the status pane's point-group search takes
  // half a minute on a lattice this symmetric, and finds C1 at once here.
  std::vector<std::array<double, 3>> grid;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j)
      for (int k = 0; k < 15; ++k)
        grid.push_back({(i - 9.5) * 0.6 + jitter(random), (j - 9.5) * 0.6 + jitter(random),
                        (k - 7) * 0.6 + jitter(random)});
  const std::string pdb = Pdb("grid.pdb", grid, "He");
  const std::string out = Run("new\nread-input " + pdb +
                              "\nwindow 400 300\nmouse move 1 1 LR\nmouse press 1 1 LR\nmouse move 399 299 LR\n"
                              "mouse release 399 299 LR\nprint view\nprint stack\nnew\nmouse press 10 10 L\n"
                              "print pick\nmouse release 10 10 L\nquit\n");
  EXPECT_NE(out.find("view 1 1 1 399 299 -1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stack\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pick none\n"), std::string::npos) << out;
}

// A scene list of two one-atom exchange files at x = 0 and 24: centred to
// +-12, the view fitted (zoom 28/3 / 14 x 0.9 = 0.6).  Orthographic on 400 x
// 300 a scene unit is 400 / (56/3) = 21.43 pixels: the atoms sit at
// x = 200 -+ 21.43 x 0.6 x 12 = 45.7 and 354.3, y = 150.
TEST_F(Program, ASceneListIsCentredAndFittedInTheWindow) {
  ASSERT_EQ(mkdir((T + "/sub").c_str(), 0755), 0);
  std::ofstream(T + "/h.ovinput") << "RHF STO-3G\nH\n0 2\nH 1 2 3\nENDCART\n";
  Run("new\nread-input " + T + "/h.ovinput\nanswer file " + T + "/sub/a.oxf\nrun 57604\nanswer file " + T +
      "/b.oxf\nrun 57604\nquit\n");
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  std::ofstream(T + "/s.col") << "Ruva\r\n:sub:a.oxf\r\n0 0 0\r\n" + identity + "\r\n:b.oxf\r\n24 0 0\r\n" + identity +
                                     "\r\n";
  // Hydrogen's slot is 81 + 1.
  const std::string out = Run("pref background 10 20 30\npref color 82 40 200 40\npref perspective 0\nwindow 400 300\nopen " +
                              T + "/s.col\nprint zoom\ngrab " + T + "/scene.png\nquit\n");
  EXPECT_NE(out.find("zoom 0.6000\n"), std::string::npos) << out;
  QImage shot(QString::fromStdString(T + "/scene.png"));
  ASSERT_EQ(shot.size(), QSize(400, 300)) << out;
  const double unit = 400 / (56.0 / 3), dx = unit * 0.6 * 12;
  EXPECT_NEAR(dx, 154.3, 0.05);
  for (const double x : {200 - dx, 200 + dx}) {
    // The atom's brightest pixel near where the projection puts it.
    int bestX = -1, bestY = -1, best = -1;
    for (int y = 140; y <= 160; ++y)
      for (int px = static_cast<int>(x) - 10; px <= static_cast<int>(x) + 10; ++px)
        if (qGreen(shot.pixel(px, y)) > best) {
          best = qGreen(shot.pixel(px, y));
          bestX = px;
          bestY = y;
        }
    EXPECT_NEAR(bestX + 0.5, x, 2.5) << x;
    EXPECT_NEAR(bestY + 0.5, 150, 2.5) << x;
    expect_colour(rgb(shot, static_cast<int>(std::lround(x - 0.5)), 150), {40, 200, 40}, 6, "atom");
  }
  expect_colour(rgb(shot, 200, 150), {10, 20, 30}, 0, "background at the centre");
}
