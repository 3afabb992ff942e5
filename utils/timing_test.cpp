/*
 * Checks the clock, the final time lines, the banners and the host-name and date texts. Tests that
 * need an exact time hold a FakeClock, whose g_now replaces the real clock until the object goes
 * out of scope, and printed lines are read back through CapturedOutput. The functions that fill
 * buffers add no terminator, so strings are built from the returned length or a known size.
 */
#include "utils/timing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "utils/test_support.h"

using ov::testing::CapturedOutput;

namespace {
double g_now = 0.0;
double fake_clock() { return g_now; }

// The destructor restores the real clock, not an earlier fake one, so two of these must not
// overlap.
struct FakeClock {
  explicit FakeClock(double t) {
    g_now = t;
    ov::timing::set_clock(fake_clock);
  }
  ~FakeClock() { ov::timing::set_clock(nullptr); }
};

std::string banner_text(int width, int mode) {
  char buf[128];
  int len = 0;
  versionstring_(buf, &len, width, mode, 128);
  return std::string(buf, static_cast<size_t>(len));
}
}  // namespace

TEST(FinalTime, HoursMinutesSeconds) {
  // 4391.25 s = 1 h 13 min 11.25 s; the fraction prints with one decimal.
  struct Case { double t; const char* cpu; };
  // 11.25 is exact in binary and lies halfway between two printed values, so it rounds to the even
  // digit, 11.2.
  const Case cases[] = {
      {4391.25, "  Fast HF Program CPU Time :   1:13:11.2"},
      // Minutes come from the truncated seconds; the field rounds only when printed.
      {59.96, "  Fast HF Program CPU Time :   0:00:60.0"},
      {0.0, "  Fast HF Program CPU Time :   0:00:00.0"},
      {36005.5, "  Fast HF Program CPU Time :  10:00:05.5"},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.t);
    CapturedOutput out;
    printFinalTime("Fast HF Program", 15);
    const auto l = out.lines();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], c.cpu);
    // 18 = 2 blanks + 15 name characters + 1 blank, which is where the 10 characters "CPU Time :"
    // begin.
    EXPECT_EQ(l[1], std::string(c.cpu).replace(18, 10, "Wall Time:"));
    EXPECT_EQ(l[2], "");
  }
}

TEST(FinalTime, ReleaseFormPadsHoursAndEndsWithoutEmptyLine) {
  struct Case { double t; const char* cpu; };
  const Case cases[] = {
      {4391.25, "  Graphics Program CPU Time : 001:13:11.2"},
      {0.05, "  Graphics Program CPU Time : 000:00:00.1"},
      {36005.5, "  Graphics Program CPU Time : 010:00:05.5"},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.t);
    CapturedOutput out;
    // The name has 16 characters; with a length of 17 the label still ends at the terminator.
    printFinalTimeRelease("Graphics Program", 17);
    const auto l = out.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], c.cpu);
    EXPECT_EQ(l[1], std::string(c.cpu).replace(19, 10, "Wall Time:"));
  }
}

TEST(Banner, ReleaseFormFillsWidthLessOne) {
  char buf[90];
  int len = 0;
  versionstring_release("Orvane Isosurf", buf, &len, 78, 90);
  const std::string line(buf, static_cast<size_t>(len));
  EXPECT_EQ(line.size(), 77u);
  EXPECT_EQ(line.rfind("Orvane Isosurf ", 0), 0u);
  // 8 is the length of "Release ", so the release text must end exactly at character 77.
  EXPECT_EQ(line.substr(77 - 8 - std::strlen(ORVANE_RELEASE_TEXT_FOR_TEST)),
            std::string("Release ") + ORVANE_RELEASE_TEXT_FOR_TEST);
  // Without a width nothing is padded.
  versionstring_release("P", buf, &len, 0, 90);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), std::string("PRelease ") + ORVANE_RELEASE_TEXT_FOR_TEST);
}

TEST(Clock, OneMonotonicClockForEveryEntry) {
  // 12.5 is exact in float, so plain equality holds for the float and the double entries.
  FakeClock clock(12.5);
  EXPECT_EQ(cputime_(), 12.5f);
  EXPECT_EQ(elaptim_(), 12.5f);
  EXPECT_EQ(elaptime_(), 12.5f);
  EXPECT_EQ(ovtim_(), 12.5);
  EXPECT_EQ(cputimeNOP_(), 0.0f);
  EXPECT_EQ(elaptimNOP_(), 0.0f);
}

TEST(Clock, RealClockDoesNotGoBack) {
  const double a = ovtim_();
  usleep(20000);
  const double b = ovtim_();
  // Readings are cut to whole milliseconds, so a 20 ms sleep can measure slightly less. The 5 s
  // limit leaves room for a busy machine.
  EXPECT_GE(b - a, 0.015);
  EXPECT_LT(b - a, 5.0);
}

TEST(Banner, BuildNumberInColumns63To72) {
  char buf[80];
  int len = 0;
  setban_(buf, &len, 80);
  const std::string b(buf, 80);
  EXPECT_EQ(len, 72);
  EXPECT_EQ(b.substr(0, 44), "ORVANE 'Zenith Fast HF Program:  (PC/x86c)  ");
  EXPECT_EQ(b.substr(44, 18), std::string(18, ' '));
  EXPECT_EQ(b.substr(62, 7), "build  ");
  EXPECT_EQ(b.substr(62, 10), std::string("build ") + _QV_ORVANE_BUILD_NUM);
  EXPECT_EQ(b.substr(72), std::string(8, ' '));
}

// versionstring_ takes the month from the first three characters of the date and the day from
// positions 4 and 5, and a four-character number makes the suffix 10 long, so the banner checks
// rest on these shapes.
TEST(Banner, BuildConstantsHaveTheirShapes) {
  const std::string num = _QV_ORVANE_BUILD_NUM, date = _QV_ORVANE_BUILD_DATE;
  ASSERT_EQ(num.size(), 4u);
  EXPECT_EQ(num[0], ' ');
  ASSERT_EQ(date.size(), 11u);
  EXPECT_EQ(date[3], ' ');
  EXPECT_EQ(date[6], ' ');
  EXPECT_NE(date[4], '0');  // a single-digit day has a blank, not a zero
}

// Width 0 drops both the padding and the "build " prefix.
TEST(VersionString, Modes) {
  const std::string name = _QV_ORVANE_PROD_NAME, num = _QV_ORVANE_BUILD_NUM,
                    date = _QV_ORVANE_BUILD_DATE;
  EXPECT_EQ(banner_text(0, 3), name + num + "( " + date + " )");
  EXPECT_EQ(banner_text(0, 0), name + num);
  const std::string m2 = banner_text(0, 2);
  // The month can have one or two digits, so only the text before it and the last four characters,
  // such as "/ 5)", are compared.
  EXPECT_EQ(m2.substr(0, name.size() + num.size() + 2), name + num + " (");
  EXPECT_EQ(m2.substr(m2.size() - 4), "/" + date.substr(4, 2) + ")");
}

TEST(Hostname, SystemNameBlankPadded) {
  char want[256] = {0};
  ASSERT_EQ(gethostname(want, sizeof want - 1), 0);
  char buf[40];
  int len = 0;
  ovhostname_(buf, &len, 40);
  const int n = std::min<int>(static_cast<int>(std::strlen(want)), 40);
  EXPECT_EQ(len, n);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), std::string(want, static_cast<size_t>(n)));
  EXPECT_EQ(std::string(buf + n, 40 - static_cast<size_t>(n)), std::string(40 - static_cast<size_t>(n), ' '));
  // Too small for most names: len must report the characters kept, not the full length of the
  // name.
  char small[3];
  ovhostname_(small, &len, 3);
  EXPECT_EQ(len, std::min(3, n));
}

TEST(Datestr, TwentyFourEnglishCharacters) {
  char buf[26];
  int len = 0;
  datestr_(buf, &len, 26);
  ASSERT_EQ(len, 24);
  const std::string d(buf, 24);
  EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(d.substr(0, 3)), std::string::npos);
  EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(d.substr(4, 3)), std::string::npos);
  // The weekday, month and day with their blanks take 11 characters, so the hours start at 11 and
  // the colons stand at 13 and 16.
  EXPECT_EQ(d[13], ':');
  EXPECT_EQ(d[16], ':');
  datestr_(buf, &len, 10);
  EXPECT_EQ(len, 10);
}
