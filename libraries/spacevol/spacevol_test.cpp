// The shared library as its caller sees it: one exported symbol, the C
// interface by address, and calls from two threads at once.
#include "libraries/spacevol/spacevol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SpacevolExport, OnlyGetCPKVolumeAreaIsDefined) {
  FILE* p = popen(("nm -D --defined-only '" + std::string(SPACEVOL_SO) + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string a, b, c;
    w >> a >> b >> c;
    names.push_back(c.empty() ? b : c);  // "address type name"
  }
  EXPECT_EQ(names, std::vector<std::string>{"GetCPKVolumeArea"}) << text;
}

struct Call {
  int n;
  std::vector<double> xyz;
  std::vector<int> type;
  std::vector<double> radius;
  int status = -1;
  double volume = -1, area = -1;
  void run() { status = GetCPKVolumeArea(&n, xyz.data(), type.data(), radius.data(), &volume, &area); }
};

TEST(SpacevolExport, OneSphereAndNoAtoms) {
  Call one{1, {0, 0, 0}, {0}, {1}};
  one.run();
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.volume, 4.1887902047863905);
  EXPECT_EQ(one.area, 12.566370614359172);
  Call none{0, {}, {}, {}};
  none.run();
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.volume, 0);
  EXPECT_EQ(none.area, 0);
  // Radius types shared between atoms, as the molecule library passes them.
  Call lens{2, {0, 0, 0, 1, 0, 0}, {1, 1}, {5, 1}};
  lens.run();
  EXPECT_EQ(lens.status, 1);
  EXPECT_NEAR(lens.volume, 9 * M_PI / 4, 1e-12);
  EXPECT_NEAR(lens.area, 6 * M_PI, 1e-12);
  // A radius whose square overflows is a bad argument, not a NaN result.
  for (int n : {1, 2}) {
    Call huge{n, {0, 0, 0, 1, 0, 0}, {0, 0}, {1e300}};
    huge.run();
    EXPECT_EQ(huge.status, 0) << n;
    EXPECT_EQ(huge.volume, 0) << n;
    EXPECT_EQ(huge.area, 0) << n;
  }
  // A null atom count.
  double v = -1, a = -1;
  EXPECT_EQ(GetCPKVolumeArea(nullptr, one.xyz.data(), one.type.data(), one.radius.data(), &v, &a), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a, 0);
}

// A chain of n overlapping spheres of two sizes along a helix.
Call helix(int n, double r1, double r2) {
  Call c{n, {}, {}, {r1, r2}};
  for (int i = 0; i < n; ++i) {
    c.xyz.insert(c.xyz.end(), {1.2 * std::cos(0.9 * i), 1.2 * std::sin(0.9 * i), 0.5 * i});
    c.type.push_back(i % 2);
  }
  return c;
}

TEST(SpacevolExport, TwoThreadsAtOnceGetTheirSingleThreadResults) {
  Call a = helix(60, 1.5, 1.1), b = helix(45, 1.7, 1.2);
  Call a1 = a, b1 = b;
  a1.run();
  b1.run();
  ASSERT_EQ(a1.status, 1);
  ASSERT_EQ(b1.status, 1);
  for (int round = 0; round < 5; ++round) {
    Call a2 = a, b2 = b;
    std::thread ta([&] { a2.run(); });
    std::thread tb([&] { b2.run(); });
    ta.join();
    tb.join();
    EXPECT_EQ(a2.status, 1);
    EXPECT_EQ(b2.status, 1);
    EXPECT_EQ(a2.volume, a1.volume);
    EXPECT_EQ(a2.area, a1.area);
    EXPECT_EQ(b2.volume, b1.volume);
    EXPECT_EQ(b2.area, b1.area);
  }
}

}  // namespace
