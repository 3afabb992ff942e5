#include "utils/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace f = ov::fmt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected texts below marked "gfortran" are literal output of
// gfortran 12.2.0, WRITE/READ with the same edit descriptor, run once by hand.

struct IntCase {
  int64_t v;
  int w;
  const char* want;
};

struct RealCase {
  double v;
  int w;
  int d;
  const char* want;
};

struct SciCase {
  double v;
  int w;
  int d;
  int scale;
  const char* want;
};

}  // namespace

TEST(FormatI, RightAlignedOrStars) {
  // reference: gfortran 12.2.0, WRITE with the same edit descriptor, run once by hand
  const std::vector<IntCase> cases = {
      {12345, 4, "****"},
      {-123, 4, "-123"},
      {-1234, 4, "****"},  // the sign counts in the width
      {0, 4, "   0"},
      {0, 1, "0"},
      {-42, 0, "-42"},  // I0: minimal width
      {std::numeric_limits<int64_t>::min(), 20, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(f::I(c.v, c.w), c.want) << c.v << " I" << c.w;
}

TEST(FormatF, RoundingLeadingZeroAndOverflow) {
  // reference: gfortran 12.2.0, WRITE with the same edit descriptor, run once by hand
  const std::vector<RealCase> cases = {
      {-0.5, 4, 2, "-.50"},  // zero dropped to fit
      {1.5, 4, 2, "1.50"},
      {12.5, 4, 2, "****"},
      {9.995, 5, 2, " 9.99"},  // 9.995 is just below the half in binary
      {99.996, 5, 2, "*****"},  // carry makes 100.00
      {99.996, 6, 2, "100.00"},
      {-9.996, 5, 2, "*****"},
      {-9.996, 6, 2, "-10.00"},
      {0.125, 5, 2, " 0.12"},  // exact tie: half to even
      {0.375, 5, 2, " 0.38"},
      {2.5, 4, 0, "  2."},
      {3.5, 4, 0, "  4."},
      {0.0, 5, 2, " 0.00"},
      {0.0, 3, 2, ".00"},
      {0.0, 2, 2, "**"},
      {-0.0, 5, 2, "-0.00"},
      {-0.0, 4, 2, "-.00"},
      {-0.001, 5, 2, "-0.00"},  // minus kept after rounding to zero
      {-0.001, 4, 2, "-.00"},
      {-0.001, 3, 2, "***"},
      {0.0, 2, 0, "0."},
      {0.0, 1, 0, "*"},  // never a bare "."
      {-0.0, 2, 0, "**"},
      {-0.4, 3, 0, "-0."},
      {-0.4, 2, 0, "**"},
      {0.6, 3, 0, " 1."},
      {0.5, 0, 2, ".50"},  // F0.d: minimal width, no leading zero
      {-0.5, 0, 2, "-.50"},
      {123.456, 0, 2, "123.46"},
      {0.0, 0, 0, "0."},
      {-0.0, 0, 2, "-.00"},
      {1e300, 12, 3, "************"},
      {-1234.5678, 10, 3, " -1234.568"},
      {2.675, 10, 3, "     2.675"},
  };
  for (const auto& c : cases) EXPECT_EQ(f::F(c.v, c.w, c.d), c.want) << c.v << " F" << c.w << "." << c.d;
}

TEST(FormatF, InfinityAndNaNByWidth) {
  // reference: gfortran 12.2.0, WRITE with Fw.2, run once by hand
  struct Row {
    int w;
    const char* inf;
    const char* minus_inf;
    const char* nan;
  };
  const std::vector<Row> rows = {
      {1, "*", "*", "*"},
      {2, "**", "**", "**"},
      {3, "Inf", "***", "NaN"},
      {4, " Inf", "-Inf", " NaN"},
      {7, "    Inf", "   -Inf", "    NaN"},
      {8, "Infinity", "    -Inf", "     NaN"},
      {9, " Infinity", "-Infinity", "      NaN"},
      {10, "  Infinity", " -Infinity", "       NaN"},
      {0, "Inf", "-Inf", "NaN"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(f::F(kInf, r.w, 2), r.inf) << "w=" << r.w;
    EXPECT_EQ(f::F(-kInf, r.w, 2), r.minus_inf) << "w=" << r.w;
    EXPECT_EQ(f::F(kNaN, r.w, 2), r.nan) << "w=" << r.w;
  }
}

TEST(FormatD, ScaleExponentAndRounding) {
  // reference: gfortran 12.2.0, WRITE with the same edit descriptor, run once by hand
  const std::vector<SciCase> cases = {
      {1e-6, 8, 2, 0, "0.10D-05"},
      {1e-6, 7, 2, 0, ".10D-05"},
      {1e-6, 6, 2, 0, "******"},
      {-1e-6, 9, 2, 0, "-0.10D-05"},
      {-1e-6, 8, 2, 0, "-.10D-05"},
      {-1e-6, 7, 2, 0, "*******"},
      {1.2345678901, 19, 10, 1, "   1.2345678901D+00"},
      {-4.5e-3, 19, 10, 1, "  -4.5000000000D-03"},
      {1e-100, 19, 10, 1, "   1.0000000000-100"},
      {-1e-100, 19, 10, 1, "  -1.0000000000-100"},
      {1e100, 19, 10, 1, "   1.0000000000+100"},
      {0.0, 19, 10, 1, "   0.0000000000D+00"},
      {-0.0, 19, 10, 1, "  -0.0000000000D+00"},
      {0.0, 9, 2, 1, " 0.00D+00"},
      {-0.0, 8, 2, 1, "********"},  // with 1P the zero is a digit, not optional
      {0.0, 8, 2, 0, "0.00D+00"},
      {-0.0, 8, 2, 0, "-.00D+00"},
      {-0.0, 9, 2, 0, "-0.00D+00"},
      {9.99999, 10, 2, 0, "  0.10D+02"},  // carry moves the exponent
      {9.99999, 10, 2, 1, "  1.00D+01"},
      {9.99499, 10, 2, 1, "  9.99D+00"},
      {0.99951, 10, 3, 0, " 0.100D+01"},
      {0.99949, 10, 3, 0, " 0.999D+00"},
      {-9.995e99, 10, 2, 1, " -1.00+100"},  // carry into a three-digit exponent
      {1.234e5, 10, 3, 0, " 0.123D+06"},
      {1.234e5, 10, 3, 1, " 1.234D+05"},
      {-1.234e5, 9, 3, 1, "*********"},
      {-1.234e5, 10, 3, 1, "-1.234D+05"},
      {1e-300, 9, 3, 0, "0.100-299"},
      {1e-300, 8, 3, 0, ".100-299"},
      {-1e-300, 10, 3, 0, "-0.100-299"},
      {-1e-300, 9, 3, 0, "-.100-299"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f::D(c.v, c.w, c.d, c.scale), c.want) << c.v << " " << c.scale << "PD" << c.w << "." << c.d;
}

TEST(FormatE, LetterEAndOtherScales) {
  // reference: gfortran 12.2.0, WRITE with the same edit descriptor, run once by hand
  const std::vector<SciCase> cases = {
      {1.2345678901, 19, 10, 1, "   1.2345678901E+00"},
      {1e-6, 8, 2, 0, "0.10E-05"},
      {std::ldexp(1.0, -1073), 12, 4, 1, "  9.8813-324"},  // subnormal
      {std::numeric_limits<double>::max(), 12, 4, 1, "  1.7977+308"},
      {1.2345, 12, 4, 2, "  12.345E-01"},
      {1.2345, 12, 4, -1, "  0.0123E+02"},
      {1.5, 8, 0, 1, "  2.E+00"},
      {2.5, 8, 0, 1, "  2.E+00"},  // tie to even
      {0.125, 12, 4, 0, "  0.1250E+00"},
      {0.1, 22, 15, 1, " 1.000000000000000E-01"},
      {0.1, 30, 22, 0, "  0.1000000000000000055511E+00"},  // exact binary digits
  };
  for (const auto& c : cases)
    EXPECT_EQ(f::E(c.v, c.w, c.d, c.scale), c.want) << c.v << " " << c.scale << "PE" << c.w << "." << c.d;
}

TEST(FormatD, InfinityAndNaN) {
  // reference: gfortran 12.2.0, WRITE with 1PD19.10 and D8.2, run once by hand
  EXPECT_EQ(f::D(kInf, 19, 10, 1), "           Infinity");
  EXPECT_EQ(f::D(-kInf, 19, 10, 1), "          -Infinity");
  EXPECT_EQ(f::D(kNaN, 19, 10, 1), "                NaN");
  EXPECT_EQ(f::D(kInf, 8, 2), "Infinity");
  EXPECT_EQ(f::D(-kInf, 8, 2), "    -Inf");
  EXPECT_EQ(f::E(kNaN, 8, 2), "     NaN");
}

TEST(FormatG, FixedOrExponentByRoundedMagnitude) {
  // reference: gfortran 12.2.0, WRITE with the same edit descriptor, run once by
  // hand (the same run agreed with G for 4072 random and boundary values in
  // G8.2, G10.3, G12.5 and G9.1)
  const std::vector<RealCase> cases = {
      {0.0, 8, 2, " 0.0    "},  // zero: F4.1 and four blanks
      {-0.0, 8, 2, "-0.0    "},
      {0.0, 10, 3, "  0.00    "},
      {0.0, 6, 2, ".0    "},
      {-0.0, 6, 2, "******"},  // the fixed part does not fit: the whole field
      {0.12e-4, 8, 2, "0.12E-04"},
      {-1.2e-7, 8, 2, "-.12E-06"},
      {-1.2e-7, 10, 3, "-0.120E-06"},
      {5.5, 8, 2, " 5.5    "},
      {-5.5, 8, 2, "-5.5    "},
      {0.1, 8, 2, "0.10    "},
      {0.12, 8, 2, "0.12    "},
      {-0.12, 8, 2, "-.12    "},
      {0.125, 8, 2, "0.12    "},  // exact tie: half to even
      {0.0996, 8, 2, "0.10    "},  // rounds up into the fixed range
      {0.09995, 8, 2, "0.10    "},
      {0.0994, 8, 2, "0.99E-01"},
      {0.0996, 10, 3, " 0.996E-01"},
      {0.995, 8, 2, " 1.0    "},  // the double just below 0.995 is the range limit itself
      {std::nextafter(0.995, 0.0), 8, 2, "0.99    "},
      {0.995, 9, 1, "   1.    "},
      {9.995, 10, 3, "  9.99    "},
      {std::nextafter(9.995, 10.0), 10, 3, "  10.0    "},
      {0.995, 10, 3, " 0.995    "},
      {9.94, 8, 2, " 9.9    "},
      {9.96, 8, 2, " 10.    "},
      {99.4, 8, 2, " 99.    "},
      {-99.4, 8, 2, "-99.    "},
      {99.5, 8, 2, "0.10E+03"},  // rounds out of the fixed range
      {99.6, 10, 3, "  99.6    "},
      {123.4, 8, 2, "0.12E+03"},
      {123.4, 10, 3, "  123.    "},
      {123.4, 12, 5, "  123.40    "},
      {-2.0 / 3.0, 8, 2, "-.67    "},
      {4.2e-3, 8, 2, "0.42E-02"},
      {1e100, 8, 2, "0.10+101"},
      {-1e-100, 8, 2, "-.10E-99"},
      {5.5, 6, 2, "******"},
      {0.12e-4, 6, 2, "******"},
      {0.0, 4, 1, "****"},
      {0.5, 5, 1, "*****"},
  };
  for (const auto& c : cases) EXPECT_EQ(f::G(c.v, c.w, c.d), c.want) << c.v << " G" << c.w << "." << c.d;
  EXPECT_EQ(f::G(kInf, 8, 2), "Infinity");
  EXPECT_EQ(f::G(-kInf, 8, 2), "    -Inf");
  EXPECT_EQ(f::G(-kInf, 10, 2), " -Infinity");
  EXPECT_EQ(f::G(kNaN, 8, 2), "     NaN");
  EXPECT_EQ(f::G(5.5, 8, 0), "********");  // gfortran refuses G8.0 at run time
}

TEST(FormatText, AAwXAndRtrim) {
  // Aw reference: gfortran 12.2.0, WRITE with A3 and A8, run once by hand
  EXPECT_EQ(f::Aw("abcdef", 3), "abc");
  EXPECT_EQ(f::Aw("abc", 8), "     abc");
  EXPECT_EQ(f::Aw("abc", 3), "abc");
  EXPECT_EQ(f::A("abcdef", 3), "abc");
  EXPECT_EQ(f::A("abc", 6), "abc   ");
  EXPECT_EQ(f::A("", 2), "  ");
  EXPECT_EQ(f::X(3), "   ");
  EXPECT_EQ(f::X(0), "");
  EXPECT_EQ(f::rtrim(" a b  "), " a b");
  EXPECT_EQ(f::rtrim("   "), "");
}

TEST(FreeLine, RealItemsAsGfortranWritesThem) {
  // Reference: testdata/freeline_reals.f90 run once by hand with gfortran
  // 12.2 into testdata/freeline_reals.txt, one record per row below in the
  // same order.  FreeLine drops the trailing blanks of a record, so each
  // gfortran line is compared without them; the blanks inside a record
  // (between two reals) are compared as written.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> rows = {
      {1.0}, {-0.001}, {1e-20}, {123456.789}, {0.1}, {0.0}, {-0.0}, {-0.5}, {1e16},
      {99999999999999984.0}, {1e17}, {0.099999999999999992}, {1e-300}, {-1e100},
      {4.9406564584124654e-324}, {inf}, {-inf}, {kNaN}};
  std::ifstream in(std::string(UTILS_TESTDATA) + "/freeline_reals.txt");
  ASSERT_TRUE(in) << "freeline_reals.txt";
  std::vector<std::string> want;
  for (std::string l; std::getline(in, l);) want.push_back(f::rtrim(l));
  ASSERT_EQ(want.size(), rows.size() + 3);
  for (size_t r = 0; r < rows.size(); ++r) {
    f::FreeLine line;
    for (double v : rows[r]) line.real(v);
    EXPECT_EQ(line.str(), want[r]) << "row " << r;
  }
  EXPECT_EQ(f::FreeLine().text("x=").real(1.0).str(), want[rows.size()]);
  EXPECT_EQ(f::FreeLine().real(1.0).real(2.5).str(), want[rows.size() + 1]);
  EXPECT_EQ(f::FreeLine().real(-2.0 / 3.0).real(1.0 / 3.0).str(), want[rows.size() + 2]);
  // The item itself keeps its 25 columns, trailing blanks included.
  EXPECT_EQ(f::list_real(1.0), "  1.0000000000000000     ");
  EXPECT_EQ(f::list_real(-0.001), " -1.0000000000000000E-003");
}

TEST(FreeLine, LeadingBlankAndTrailingBlanksDropped) {
  EXPECT_EQ(f::FreeLine().text("Unable to open file input file ").text("/tmp/x" + std::string(1994, ' ')).str(),
            " Unable to open file input file /tmp/x");
  EXPECT_EQ(f::FreeLine().text("n=").integer(-5).text(" atoms").integer(12).str(), " n= -5 atoms 12");
  EXPECT_EQ(f::FreeLine().str(), "");
}

TEST(ReadF, FortranInputRules) {
  // reference: gfortran 12.2.0, READ with Fw.d from an internal file, run once by hand;
  // gfortran also accepts NaN, Inf and a Q exponent, which are rejected here.
  struct Case {
    const char* field;
    int d;
    bool ok;
    double want;
  };
  const std::vector<Case> cases = {
      {"1.5-3", 0, true, 1.5e-3},
      {"1.5+3", 0, true, 1.5e3},
      {"1.5E3", 0, true, 1.5e3},
      {"1.5e3", 0, true, 1.5e3},
      {"1.5D-3", 0, true, 1.5e-3},
      {"1.5d+3", 0, true, 1.5e3},
      {"1.5 E 3", 0, true, 1.5e3},
      {"1.5e 3", 0, true, 1.5e3},
      {" - 1 . 5", 0, true, -1.5},
      {"+2.25", 0, true, 2.25},
      {"15", 10, true, 1.5e-9},  // implied point
      {"15", 2, true, 0.15},
      {"-15", 2, true, -0.15},
      {"  1  5  ", 2, true, 0.15},
      {"1.5", 2, true, 1.5},  // a written point wins
      {"15E2", 1, true, 150.0},
      {"15-2", 1, true, 0.015},
      {"0.1", 2, true, 0.1},
      {".1E1", 0, true, 1.0},
      {"5.", 2, true, 5.0},
      {".5", 2, true, 0.5},
      {"", 2, true, 0.0},
      {"          ", 2, true, 0.0},
      {".", 2, true, 0.0},
      {"-", 2, true, 0.0},
      {"+", 2, true, 0.0},
      {"-.", 2, true, -0.0},
      {"E5", 2, true, 0.0},
      {"--1", 2, true, -0.0},  // sign, no digits, bare-sign exponent
      {"1E400", 2, true, kInf},
      {"1E-400", 2, true, 0.0},
      {"-1E-400", 2, true, -0.0},
      {"1.5E", 2, false, 0},
      {"1.5E+", 2, false, 0},
      {"1.5-", 2, false, 0},
      {"1.2.3", 2, false, 0},
      {"1.5x", 2, false, 0},
      {"abc", 2, false, 0},
      {"1.5E3.0", 2, false, 0},
      {"1.5E+-3", 2, false, 0},
      {"1,5", 2, false, 0},
      {"NaN", 2, false, 0},
      {"Inf", 2, false, 0},
      {"1.5Q3", 2, false, 0},
  };
  for (const auto& c : cases) {
    double v = -777.0;
    const auto st = f::read_F(c.field, c.d, v);
    if (c.ok) {
      EXPECT_EQ(st, f::ReadStatus::ok) << '"' << c.field << '"';
      EXPECT_EQ(v, c.want) << '"' << c.field << '"';
      EXPECT_EQ(std::signbit(v), std::signbit(c.want)) << '"' << c.field << '"';
    } else {
      EXPECT_EQ(st, f::ReadStatus::bad_field) << '"' << c.field << '"';
      EXPECT_EQ(v, -777.0) << '"' << c.field << "\" changed the output";
    }
  }
}

TEST(ReadF, ExactDecimalConversion) {
  // Seventeen significant digits and a long field must give the nearest double.
  double v = 0;
  ASSERT_EQ(f::read_F("0.30000000000000004", 0, v), f::ReadStatus::ok);
  EXPECT_EQ(v, 0.30000000000000004);
  ASSERT_EQ(f::read_F("123456789012345678901234567890", 10, v), f::ReadStatus::ok);
  EXPECT_EQ(v, 12345678901234567890.1234567890);
  // Leading zeros do not count towards the magnitude.
  ASSERT_EQ(f::read_F("0." + std::string(450, '0') + "1E+451", 0, v), f::ReadStatus::ok);
  EXPECT_EQ(v, 1.0);
}

TEST(Format, IgnoresTheLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* comma = ov::testing::comma_locale();
  if (!comma || !std::setlocale(LC_ALL, comma)) GTEST_SKIP() << "no locale with a decimal comma can be had";
  double v = 0;
  const auto st = f::read_F("2.5", 0, v);
  const std::string fx = f::F(2.5, 5, 2), dx = f::D(2.5, 9, 2);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(st, f::ReadStatus::ok);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(fx, " 2.50");
  EXPECT_EQ(dx, " 0.25D+01");
}

TEST(ReadI, FortranInputRules) {
  // reference: gfortran 12.2.0, READ with Iw from an internal file, run once by hand
  struct Case {
    const char* field;
    bool ok;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {" 1 2 ", true, 12},
      {"", true, 0},
      {"     ", true, 0},
      {"-12", true, -12},
      {"+12", true, 12},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"1.5", false, 0},
      {"1E3", false, 0},
      {"12-", false, 0},
      {"+-1", false, 0},
      {"x", false, 0},
  };
  for (const auto& c : cases) {
    int32_t v = -777;
    const auto st = f::read_I(c.field, v);
    EXPECT_EQ(st, c.ok ? f::ReadStatus::ok : f::ReadStatus::bad_field) << '"' << c.field << '"';
    EXPECT_EQ(v, c.ok ? c.want : -777) << '"' << c.field << '"';
  }
}

TEST(ReadI64, Int64Range) {
  // reference: gfortran 12.2.0, READ with I20 into integer(8), run once by hand
  struct Case {
    const char* field;
    bool ok;
    int64_t want;
  };
  const std::vector<Case> cases = {
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {" 3000000000", true, 3000000000},
  };
  for (const auto& c : cases) {
    int64_t v = -777;
    const auto st = f::read_I64(c.field, v);
    EXPECT_EQ(st, c.ok ? f::ReadStatus::ok : f::ReadStatus::bad_field) << '"' << c.field << '"';
    EXPECT_EQ(v, c.ok ? c.want : -777) << '"' << c.field << '"';
  }
}

TEST(ColumnReader, ConsecutiveFieldsAndShortRecord) {
  // reference: gfortran 12.2.0, READ with (I5,F5.0) and (I5,T3,F3.0), run once by hand
  int32_t i = -1;
  double x = -1;
  EXPECT_TRUE(f::ColumnReader("   12  3.5").I(5, i).F(5, 0, x).ok());
  EXPECT_EQ(i, 12);
  EXPECT_EQ(x, 3.5);

  i = -1;
  x = -1;
  EXPECT_TRUE(f::ColumnReader("   12").I(5, i).F(5, 0, x).ok());
  EXPECT_EQ(i, 12);
  EXPECT_EQ(x, 0.0);

  i = -1;
  x = -1;
  EXPECT_TRUE(f::ColumnReader("").I(5, i).F(5, 0, x).ok());
  EXPECT_EQ(i, 0);
  EXPECT_EQ(x, 0.0);

  x = -1;
  EXPECT_TRUE(f::ColumnReader("   12  3.5   7").I(5, i).T(3).F(3, 0, x).ok());
  EXPECT_EQ(x, 12.0);
}

TEST(ColumnReader, ImpliedPointPerFieldAndCutLastField) {
  // "15" in a D19.10 field is 1.5e-9; a field cut by the record end is read
  // as if blank-padded, so the implied point counts from the last digit.
  double a = -1, b = -1;
  const std::string rec = std::string(17, ' ') + "15" + "      125";  // outlives the reader's view
  f::ColumnReader r(rec);
  r.D(19, 10, a).F(10, 2, b);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(a, 1.5e-9);
  EXPECT_EQ(b, 1.25);
}

TEST(ColumnReader, BadFieldColumnAndLaterReadsAdvance) {
  int32_t n1 = -1, n2 = -1, n3 = -1;
  double x = -1;
  std::string name;
  f::ColumnReader r("  1  ab 1.2.3  4NAME");
  r.I(3, n1).I(4, n2).F(6, 0, x).I(3, n3).A(4, name);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.bad_column(), 4);  // the first bad field, not the second at 8
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, -1);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(n3, 4);
  EXPECT_EQ(name, "NAME");
}

TEST(ColumnReader, XTAndBlankPaddedText) {
  std::string s1, s2, s3;
  int32_t n = -1;
  f::ColumnReader r("ATOM  C1    7");
  r.A(4, s1).X(2).A(2, s2).T(12).I(2, n).T(1).A(2, s3);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.bad_column(), 0);
  EXPECT_EQ(s1, "ATOM");
  EXPECT_EQ(s2, "C1");
  EXPECT_EQ(n, 7);
  EXPECT_EQ(s3, "AT");

  std::string tail;
  f::ColumnReader("AB").T(2).A(4, tail);
  EXPECT_EQ(tail, "B   ");
}
