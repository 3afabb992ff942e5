// Semi-empirical exponent files, put where the engine looks for them: the
// installation directory, here the folder of this test program.
#include "abinitio/frame/seexp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/input_test_support.h"
#include "platform/paths/paths.h"

using ovtest::Ended;
using ovtest::run_capturing;

namespace {
// ctest runs the cases of this program as parallel processes that share the
// installation directory: each case holds a lock while its files are there.
class ParameterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ov::platform::install_dir();
    ASSERT_FALSE(m_dir.empty());
    m_lock = ::open((m_dir + "/seexp_test.lock").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(m_lock, 0);
    ASSERT_EQ(::flock(m_lock, LOCK_EX), 0);
    remove_all();
    zs.assign(kSeMaxZ, -1.0);
    zp.assign(kSeMaxZ, -1.0);
    zd.assign(kSeMaxZ, -1.0);
  }
  void TearDown() override {
    remove_all();
    if (m_lock >= 0) ::close(m_lock);  // releases the lock
  }
  void remove_all() {
    for (const char* d : {"MNDO", "PM3", "AM1", "MNDOD", "PM3D"}) std::filesystem::remove(file(d));
  }
  std::string file(const std::string& descriptor) const { return m_dir + "/" + descriptor + ".ovp"; }
  void put(const std::string& descriptor, const std::string& text) const {
    std::ofstream(file(descriptor), std::ios::binary) << text;
  }
  void put_fixture(const std::string& descriptor, const std::string& fixture) const {
    std::ifstream in(fixture, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    put(descriptor, s.str());
  }
  // Element z, 1-based.
  double s(int z) const { return zs[z - 1]; }
  double p(int z) const { return zp[z - 1]; }
  double d(int z) const { return zd[z - 1]; }

  std::vector<double> zs, zp, zd;

 private:
  std::string m_dir;
  int m_lock = -1;
};
}  // namespace

TEST_F(ParameterFiles, ReadsExponentsAndSkipsTheRest) {
  put_fixture("MNDO", "testdata/MNDO.ovp");
  int32_t status = -1;
  const Ended e = run_capturing([&] { get_se_exp_(0, zs.data(), zp.data(), zd.data(), status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(s(6), 1.78);
  EXPECT_EQ(p(6), 1.78);
  EXPECT_EQ(d(6), -1.0);
  EXPECT_EQ(fis_d_(6), 0);
  EXPECT_EQ(s(16), 2.312962);
  EXPECT_EQ(d(16), 1.5);
  EXPECT_EQ(fis_d_(16), 1);
  EXPECT_EQ(s(1), 1.331967);  // before the first atnum line the element is hydrogen
  EXPECT_EQ(fis_d_(0), 0);
  EXPECT_EQ(fis_d_(111), 0);
}

TEST_F(ParameterFiles, CrlfFileReadsAlike) {
  put("PM3", "atnum 8\r\nzs 3.796544\r\n\r\n# comment\r\nzp 2.389402\r\n");
  EXPECT_EQ(readExp("PM3", zs.data(), zp.data(), zd.data()), 0);
  EXPECT_EQ(s(8), 3.796544);
  EXPECT_EQ(p(8), 2.389402);
}

TEST_F(ParameterFiles, BadLinesFail) {
  struct Case { const char* text; const char* message; int z; double zs_after; };
  const Case cases[] = {
      {"atnum 111\n", "Invalid atomic number\n", 0, 0},
      {"atnum 0\n", "Invalid atomic number\n", 0, 0},
      {"atnum six\n", "Invalid atomic number\n", 0, 0},
      {"zs 1.0\nzs\nzs 2.0\n", "Error reading parameter file entry line \n", 1, 1.0},  // values before stay
      {"atnum 6\nzs fast\n", "Invalid zs value\n", 6, -1.0},
      {"atnum 6\nzp 1,5\n", "Invalid zp value\n", 6, -1.0},
      {"atnum 6\n$ZD x\n", "Invalid zd value\n", 6, -1.0},
  };
  for (const Case& c : cases) {
    zs.assign(kSeMaxZ, -1.0);
    put("AM1", c.text);
    int32_t status = -1;
    const Ended e = run_capturing([&] { get_se_exp_(2, zs.data(), zp.data(), zd.data(), status); });
    EXPECT_EQ(status, 1) << c.text;
    EXPECT_EQ(e.text, c.message) << c.text;
    if (c.z) {
      EXPECT_EQ(s(c.z), c.zs_after) << c.text;
    }
  }
}

TEST_F(ParameterFiles, DVariantsAndMissingFiles) {
  int32_t status = -1;
  // MNDOD missing after a good MNDO: the last file decides.
  put("MNDO", "atnum 6\nzs 1.78\n");
  Ended e = run_capturing([&] { get_se_exp_(3, zs.data(), zp.data(), zd.data(), status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(e.text, "Unable to find 'MNDOD' parameter file'\n");
  EXPECT_EQ(s(6), 1.78);

  // PM3 missing, PM3D good: status 0; the d variant's values are read.
  put("PM3D", "atnum 17\nzs 2.2\nzd 1.1\n");
  e = run_capturing([&] { get_se_exp_(4, zs.data(), zp.data(), zd.data(), status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e.text, "Unable to find 'PM3' parameter file'\n");
  EXPECT_EQ(s(17), 2.2);
  EXPECT_EQ(fis_d_(17), 1);

  // A d variant overrides the base file element by element.
  put("PM3", "atnum 17\nzs 2.0\nzp 2.1\n");
  get_se_exp_(4, zs.data(), zp.data(), zd.data(), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s(17), 2.2);
  EXPECT_EQ(p(17), 2.1);

  // Codes outside 0-4 read nothing.
  zs.assign(kSeMaxZ, -1.0);
  for (int32_t code : {-1, 5}) {
    status = -1;
    get_se_exp_(code, zs.data(), zp.data(), zd.data(), status);
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(s(17), -1.0);
}

TEST(MakeLower, NormalisesALine) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"  \tATNUM 6   \n", "atnum 6\n"},
      {"$ZD 1.5", "$zd 1.5"},
      {"   \n", ""},  // a line feed is white space too
      {"", ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    make_lower(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}
