// The display form of the group names, and the engine's search behind the
// library on the engine's own fixtures (their groups are the textbook ones).
#include "outside/qvsym/qvsym.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The buffer's ninth byte stays zero, but prettygroup_ leaves out the zero byte when its eight are
// full, as with "D1234567", so strnlen bounds the length. Longer input is cut at 8 bytes by the
// copy.
std::string pretty(const char* family, int32_t n) {
  char name[9] = {};
  std::memcpy(name, family, std::min<size_t>(std::strlen(family), 8));
  ov::qvsym::prettygroup_(name, n);
  return std::string(name, strnlen(name, 8));
}

// S2N shows twice n: 3 gives S6, and 2000000000 gives 4000000000, which does not fit an int32_t
// and then loses its last three digits to the 8-byte limit. Groups with a fixed name, such as TD
// with n = 3, show no number, and IH has to match with and without its blank.
TEST(PrettyGroup, DisplayForms) {
  const struct {
    const char* family;
    int32_t n;
    const char* shown;
  } cases[] = {
      {"CNV", 2, "C2v"}, {"S2N", 3, "S6"},  {"DNH", 20, "D20h"}, {"CIV", 1, "C*v"}, {"TD ", 3, "Td"},
      {"CS ", 1, "Cs"},  {"C1 ", 1, "C1"},  {"CI ", 1, "Ci"},    {"CN ", 3, "C3"},  {"CNH", 2, "C2h"},
      {"DN ", 13, "D13"}, {"DND", 3, "D3d"}, {"TH ", 2, "Th"},   {"O  ", 4, "O"},   {"OH ", 4, "Oh"},
      {"IH ", 5, "Ih"},  {"DIH", 1, "D*h"}, {"IH", 5, "Ih"},
      // A name the table does not hold stays, without its blanks.
      {"XY ", 2, "XY"},
      // n is written in, cut at 8 bytes.
      {"DNH", 1234567, "D1234567"}, {"S2N", 2000000000, "S4000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty(c.family, c.n), c.shown) << c.family << " " << c.n;
}

TEST(PrettyGroup, NeverReadsOrWritesPastEightBytes) {
  // Eight non-zero bytes and a guard byte that must stay.
  char buffer[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '!', '\0'};
  // No zero byte lies within the eight, so only the byte count can stop the reading; a terminator
  // written after H would replace the guard.
  ov::qvsym::prettygroup_(buffer, 3);
  EXPECT_EQ(std::string(buffer, 9), "ABCDEFGH!");
}

struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz;
};

Molecule read_fixture(const std::string& name) {
  static const std::map<std::string, int32_t> numbers{{"H", 1}, {"C", 6},  {"N", 7},  {"O", 8},
                                                      {"F", 9}, {"S", 16}, {"Cl", 17}, {"Br", 35}};
  std::ifstream in(std::string(SYMMETRY_TESTDATA) + "/" + name);
  Molecule m;
  size_t count = 0;
  std::string line;
  in >> count;
  // The extraction stops right behind the count: this call takes the rest of that line, the next
  // one the title line.
  std::getline(in, line);
  std::getline(in, line);
  for (size_t i = 0; i < count && std::getline(in, line); ++i) {
    std::istringstream row(line);
    std::string symbol;
    double x, y, zc;
    row >> symbol >> x >> y >> zc;
    m.z.push_back(numbers.count(symbol) ? numbers.at(symbol) : 6);
    m.xyz.insert(m.xyz.end(), {x, y, zc});
  }
  EXPECT_EQ(m.z.size(), count) << name;
  return m;
}

TEST(Symaxs, GivesTheTextbookGroupsOfTheFixturesAndCallsTheObserverOnce) {
  int calls = 0;
  ov::qvsym::hooks::set_symaxs_observer([&](char*, int32_t&) { ++calls; });
  const std::map<std::string, std::string> groups{
      {"water_yz.xyz", "C2v"},     {"ammonia.xyz", "C3v"},  {"methane.xyz", "Td"},  {"benzene.xyz", "D6h"},
      {"ethane_staggered.xyz", "D3d"}, {"allene.xyz", "D2d"}, {"sf6.xyz", "Oh"},    {"cube.xyz", "Oh"},
      {"hcn.xyz", "C*v"},          {"nitrogen.xyz", "D*h"}, {"one_atom.xyz", "C1"},
      {"bromochlorofluoromethane.xyz", "C1"}, {"icosahedron.xyz", "Ih"}, {"ring13.xyz", "D13h"},
      {"ring20.xyz", "D20h"}};
  int expected_calls = 0;
  for (const auto& [file, group] : groups) {
    const Molecule m = read_fixture(file);
    const int32_t natoms = static_cast<int32_t>(m.z.size());
    std::vector<double> work(m.xyz.size());
    double q[9];
    // The family is three characters without a terminator; the zeros behind it end the name for
    // prettygroup_.
    char name[8] = {};
    int32_t n = 0;
    // Set anew for each molecule, since the search may enlarge it and the larger value would
    // otherwise carry over to the next fixture.
    double tol = 1e-5;
    const int32_t usesym = 1, force = 0;
    ov::qvsym::symaxs_(natoms, m.z.data(), m.xyz.data(), work.data(), q, name, n, tol, usesym, force, 3);
    EXPECT_EQ(++expected_calls, calls);
    ov::qvsym::prettygroup_(name, n);
    EXPECT_EQ(std::string(name, strnlen(name, 8)), group) << file;
  }
  // The observer refers to the local counter, so it has to be removed before the test returns.
  ov::qvsym::hooks::set_symaxs_observer({});
}

}  // namespace
