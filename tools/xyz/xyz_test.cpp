/*
 * Checks the xyz reader on small files written to /tmp: one good file that mixes symbols, numbers
 * and CRLF line ends, then bad files whose message must name the right line. Element look-up is
 * checked directly at the end.
 */
#include "tools/xyz/xyz.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <stdexcept>

namespace {
// mkstemp fills in the X's of name itself, so the array then holds the real path. The caller
// removes the file.
std::string write_temp(const std::string& text) {
  char name[] = "/tmp/ovxyzXXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  std::ofstream(name) << text;
  return name;
}
}  // namespace

TEST(Xyz, SymbolsNumbersAndCrlf) {
  const std::string p = write_temp("3\r\nwater\r\nO 0 0 0.1\r\n1 0 0.757 -0.5\r\nh 0 -0.757 -0.5\r\n");
  const auto m = ov::tools::read_xyz(p);
  EXPECT_EQ(m.title, "water");
  ASSERT_EQ(m.z, (std::vector<int32_t>{8, 1, 1}));
  EXPECT_EQ(m.xyz[2], 0.1);
  EXPECT_EQ(m.xyz[4], 0.757);
  EXPECT_EQ(m.xyz[8], -0.5);
  std::remove(p.c_str());
}

TEST(Xyz, BadInputNamesTheLine) {
  struct Case { const char* text; const char* where; };
  const Case cases[] = {
      {"two\n\n", ":1:"},
      {"2\nt\nC 0 0 0\n", ":4:"},
      {"1\nt\nQq 0 0 0\n", ":3: unknown element Qq"},
      {"1\nt\nC 0 0 zero\n", ":3: bad coordinate"},
      {"1\nt\n111 0 0 0\n", ":3: bad atomic number"},
  };
  for (const Case& c : cases) {
    const std::string p = write_temp(c.text);
    try {
      ov::tools::read_xyz(p);
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
    std::remove(p.c_str());
  }
  EXPECT_EQ(ov::tools::element_number("CL"), 17);
  EXPECT_EQ(ov::tools::element_number("Ds"), 110);
  EXPECT_EQ(ov::tools::element_number("X"), 0);
}
