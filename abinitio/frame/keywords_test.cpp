// Keyword effects on the option record, their messages, and chkopts_.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/input_test_support.h"
#include "abinitio/frame/options.h"

using ovtest::Ended;
using ovtest::Lines;
using ovtest::run_capturing;

namespace {
// The option record of a keyword line, as ovinput_ builds it.
OptionRecord options(std::vector<std::string> block) {
  block.push_back("title");
  Lines l(block);
  int32_t q = 1, nkeys = 0;
  std::vector<std::string> keys, values;
  getkey_(l.get(), l.n(), q, nkeys, keys, values);
  OptionRecord opt;
  opt.iopt[77] = 12345;  // relkey_ starts from the defaults
  relkey_(nkeys, keys, values, opt);
  return opt;
}
OptionRecord options(const std::string& keywords) { return options(std::vector<std::string>{keywords}); }

using Words = std::vector<std::pair<int, int32_t>>;
}  // namespace

TEST(Keywords, Defaults) {
  print_fix = 1;
  const OptionRecord o = options("");
  EXPECT_EQ(o.runtype, 1);
  EXPECT_EQ(o.basis, "STO-3G         ");
  const Words set = {{4, 2}, {20, 4}, {28, -1}, {49, 1}, {50, 15728640}, {55, 1}, {98, 1}};
  for (int w = 0; w < kNumOptionWords; ++w) {
    int32_t want = 0;
    for (auto [k, v] : set)
      if (k == w) want = v;
    EXPECT_EQ(o.iopt[w], want) << "iopt[" << w << "]";
    EXPECT_EQ(o.ropt[w], w == 48 ? 1.0 : 0.0) << "ropt[" << w << "]";
  }
  EXPECT_EQ(o.memory_bytes, 15728640);
  EXPECT_EQ(o.availram_words, 0);
  EXPECT_EQ(print_fix, 0);
}

TEST(Keywords, EffectsOnOptionWords) {
  struct Case { const char* line; int32_t runtype; Words words; };
  const Case cases[] = {
      {"UHF", 1, {{4, 1}}},
      {"UHF RHF", 1, {{4, 0}}},
      {"MP2 OPT", 3, {{2, 1}, {10, 3}, {11, 1}, {43, 0}}},
      {"UMP2 OPT", 3, {{4, 1}, {10, 3}, {43, 1}, {11, 0}}},
      {"MP2=FU", 1, {{10, 1}, {11, 1}, {43, 0}}},
      {"RMP2", 1, {{4, 0}, {11, 0}, {43, 1}}},
      {"MP2 DIRECT OPT", 3, {{10, 3}, {43, 1}, {11, 0}}},
      {"MP2DEN GRADIENT", 2, {{10, 4}, {30, 1}}},
      {"RESTART OPT", 1, {{94, 2}, {43, 0}}},
      {"OPT RESTART", 1, {{94, 2}}},
      {"TSOPT=NUMERICAL", 3, {{21, 1}, {43, 1}}},
      {"OPT SOPT", 1, {}},
      {"GRADIENT=3", 2, {{80, 3}, {28, 1}}},
      {"GRADIENT", 2, {{80, 0}, {28, -1}}},
      {"GEOMETRYCYCLE=5", 1, {{15, 5}}},
      {"OPTCYCLE=7 MAXCYCLE=50 SCFCYCLES=60", 1, {{15, 7}, {7, 60}}},
      {"MEMORY=64", 1, {{50, 67108864}}},
      {"6-31+G*", 1, {{0, 1}, {33, 0}}},
      {"STO-3G*", 1, {{33, 1}, {0, 0}}},
      {"NOMOVE PARTIAL", 1, {{0, 1}, {74, 1}, {87, 1}}},
      {"GUESS=CORE", 1, {{20, 1}}},
      {"GUESS=HUCKEL", 1, {{20, 2}}},
      {"GUESS=READ", 1, {{20, 4}}},
      {"GUESS=ALL", 1, {{6, 2}, {20, 4}}},
      {"PRINTLEV=VERBOSE", 1, {{49, 2}}},
      {"PRINTLEV=0", 1, {{49, 0}}},
      {"HESS=CD", 1, {{22, -4}}},
      {"HESS=MMFF", 1, {{22, 7}, {26, 2}}},
      {"HESS=READCART", 1, {{22, 3}}},
      {"HESS=MMFF HESS=PARTIALREAD", 1, {{22, 1}, {26, 0}}},  // post-pass clears the pre-optimisation
      {"FREQ=FD", 1, {{94, 1}, {93, 1}}},
      {"VIB", 1, {{94, 1}, {93, 0}}},
      {"SECON MMOK", 1, {{45, 3}}},
      {"CONSTRAIN=PENALTY", 1, {{44, 2}}},
      {"CONSTRAIN=OTHER", 1, {{44, 3}}},
      {"EXCHANGE=AB MIX", 1, {{36, 4}}},
      {"EXCHANGE", 1, {{36, 1}}},
      {"STEP=LINE", 1, {{37, 2}}},
      {"SCF=UNRESTRICTED", 1, {{4, 1}}},
      {"CORE=THAWED", 1, {{11, 1}}},
      {"TESTMEMORY", 1, {{28, -2}}},
      {"HYBRIDSCF INCORE", 1, {{28, 0}}},
      {"NOARC", 1, {{98, 0}}},
      {"OPTLOG", 1, {{98, 2}}},
      {"UNITS=ANG", 1, {{5, 0}}},
      {"ORVANE C USEINCORE< SMALLMOLECULE SCFTOLERANCE=9 XXX_XXX_XXX_", 1, {{4, 2}}},
  };
  for (const Case& c : cases) {
    const OptionRecord o = options(c.line);
    EXPECT_EQ(o.runtype, c.runtype) << c.line;
    for (auto [w, v] : c.words) EXPECT_EQ(o.iopt[w], v) << c.line << ": iopt[" << w << "]";
  }
  EXPECT_EQ(options("6-31+G*").basis, "6-31+G*        ");
  EXPECT_EQ(options("XBASIS").basis, "XBASIS         ");
  EXPECT_EQ(options("3-21GABCDEFGHIJKLMN").basis, "3-21GABCDEFGHIJ");
}

TEST(Keywords, RealValues) {
  struct Case { const char* line; Words words; int rw; double r; };
  const Case cases[] = {
      {"CONVERGE", {{7, -1}, {15, -1}, {8, 0}}, 9, 0.75},
      {"MAXCYCLE=20 DAMP=0.5 CONVERGE", {{7, 20}, {15, -1}}, 9, 0.5},
      {"CONVERGE=1.0E-6", {{8, 1}}, 8, 1e-6},
      {"DAMP=1", {}, 9, 1.0},
      {"ENERGY", {{8, 2}}, 8, 1e-8},
      {"ENERGY=1.0D-7", {{8, 2}}, 8, 1e-7},
      {"JKRATIO=0.25", {}, 48, 0.25},
      {"SYMTHRSH=0.01", {}, 64, 0.01},
      {"GDIIS=ALL", {{25, 1}}, 25, 100000.0},
      {"DIIS=ALL", {{35, 1}}, 35, 1000000.0},
      {"DIIS=-1.0", {{35, 0}}, 35, 0.0},
      {"FD=0.01", {}, 93, 0.01},
      {"TOLG=3.0E-4", {{16, 1}}, 16, 3e-4},
      {"DISTANCETOLERANCE=0.001", {{17, 1}}, 17, 0.001},
  };
  for (const Case& c : cases) {
    const OptionRecord o = options(c.line);
    for (auto [w, v] : c.words) EXPECT_EQ(o.iopt[w], v) << c.line << ": iopt[" << w << "]";
    EXPECT_EQ(o.ropt[c.rw], c.r) << c.line;
  }
}

TEST(Keywords, UnitsWarnOrSetBohr) {
  Ended e = run_capturing([] {
    const OptionRecord o = options("UNITS=BOHR");
    EXPECT_EQ(o.iopt[5], 0);
  });
  EXPECT_FALSE(e.ended);
  EXPECT_TRUE(e.has("  Invalid units:BOHR      Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable"))
      << e.text;
  const OptionRecord au = options("UNITS=AU");
  EXPECT_EQ(au.iopt[5], 1);
  EXPECT_EQ(print_fix, 1);
  e = run_capturing([] { options("PARALLEL HESS=SE HESS=READCART"); });
  EXPECT_FALSE(e.ended);
  EXPECT_TRUE(e.has("  PARALLEL not supported on this architecture")) << e.text;
  EXPECT_TRUE(e.has("  Hessian read in, disabling preoptimization")) << e.text;
}

TEST(Keywords, MemoryBeyond32Bits) {
  const OptionRecord m = options("MEMORY=4096 AVAILRAM=9999999999");
  EXPECT_EQ(m.memory_bytes, 4294967296);
  EXPECT_EQ(m.availram_words, 9999999999);
  EXPECT_EQ(m.iopt[50], 2147483647);  // clamped; the 64-bit values are the ones read
  EXPECT_EQ(m.iopt[56], 2147483647);
  const OptionRecord small = options("MEMORY=64 AVAILRAM=1000");
  EXPECT_EQ(small.memory_bytes, 67108864);
  EXPECT_EQ(small.iopt[56], 1000);
  EXPECT_EQ(small.availram_words, 1000);
}

TEST(Keywords, ErrorsEndTheRun) {
  struct Case { const char* line; const char* message; };
  const Case cases[] = {
      {"RHF FOO", "  Unrecognizable keyword: FOO"},
      {"CONVERGE=1E-6", "  Error while attempting to convert \"1E-6\" to an integer"},
      {"CONVERGE=-1.0", "  A negative value has been specified for the SCF convergence criterion"},
      {"DAMP=1.5", "  An SCF damping factor of 1.50 is inappropriate"},
      {"GUESS=READING", "  Invalid guess option specified: READING"},
      {"GUESS", "  Invalid guess option specified:"},
      {"PRINTLEV=5", "  Invalid print level specified"},
      {"MAXCYCLE=-1", "  A negative value has been specified for the maximum number of SCF cycles"},
      {"OPTCYCLE=0", "  A negative or zero number of optimization cycles has been specified"},
      {"MP2=XX", "  Invalid MP2 window specified: XX"},
      {"UMP2=FROZEN", "  Invalid UMP2 window specified: FROZE"},
      {"FREQ=XD", "  Invalid FREQ option specified: XD"},
      {"HESS=NONE", "  Invalid HESS option specified: NONE"},
      {"STEP=HALF", "  Invalid STEP option specified: HALF"},
      {"EXCHANGE=C", "  Invalid EXCHANGE option specified: C"},
      {"TOLANG=-1.0", "  A negative value for an optimization convergence criterion has been specified"},
      // Keyword reals are read on 15 columns, too wide for a standard word.
      {"MAXSTEP=TRANS", "  Error while attempting to convert \"TRANS\" to an integer"},
      {"MAXSTEP=0", "  A negative or zero step size for optimization has been specified"},
      {"MODE=0", "  The number of the mode to be followed in a transition state optimization has been "
                 "specified as zero or negative"},
      {"GDIIS=-1.0", "  A negative GDIIS tolerance factor has been specified"},
      {"FD=0", "  Invalid stepsize for finite-differences, terminating"},
      {"EXTRAMEM=-5", "  Invalid extra memory request"},
      {"MEMORY=-1", "  A negative value has been specified for the maximum memory use"},
      {"MEMORY=99999999999999", "  Error while attempting to convert \"99999999999999\" to an integer"},
      {"AVAILRAM=99999999999999999999", "  Error while attempting to convert \"99999999999999999999\" to an integer"},
      {"SYMTHRSH=2.0", "  Illegal value for SYMTHRSH"},
      {"JKRATIO=1.5", "  Illegal value for JKRATIO"},
      {"SCF=ROHF", "  Illegal value for SCF= ROHF"},
      {"CORE=ALL", "  Illegal value for CORE= ALL"},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { options(c.line); });
    EXPECT_TRUE(e.ended) << c.line;
    EXPECT_EQ(e.code, 1) << c.line;
    EXPECT_TRUE(e.has(c.message)) << c.line << "\n" << e.text;
  }
}

TEST(Keywords, MoreThanThirtyPairs) {
  // Three continued lines of 11 pairs each, then the last line.
  const std::string line = "C NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS";
  const OptionRecord o = options(std::vector<std::string>{line, line, line, "UHF"});
  EXPECT_EQ(o.iopt[4], 1);
  EXPECT_EQ(o.iopt[14], 1);
}

namespace {
OptionRecord checked(const std::string& keywords, int32_t charge, int32_t mult, std::vector<int32_t> z) {
  OptionRecord o = options(keywords);
  chkopts_(o, charge, mult, static_cast<int32_t>(z.size()), z.data());
  return o;
}
const std::vector<int32_t> kWater = {8, 1, 1};
const std::vector<int32_t> kOH = {8, 1};
}  // namespace

TEST(CheckOptions, ElectronsAndMultiplicity) {
  OptionRecord o = checked("", 0, 1, kWater);
  EXPECT_EQ(o.iopt[4], 0);
  EXPECT_EQ(o.iopt[9], 1);
  EXPECT_EQ(o.iopt[20], 4);
  EXPECT_EQ(checked("", 0, 3, kWater).iopt[4], 1);
  EXPECT_EQ(checked("", 0, 2, kOH).iopt[4], 1);
  EXPECT_EQ(checked("", -1, 1, kOH).iopt[4], 0);  // hydroxide: 10 electrons
  EXPECT_EQ(checked("GUESS=CORE", 0, 1, kWater).iopt[9], 0);
  EXPECT_EQ(checked("DAMP=0.3", 0, 1, kWater).iopt[9], 0);
  o = checked("MP2", 0, 1, kWater);
  EXPECT_EQ(o.iopt[8], 1);
  EXPECT_EQ(o.ropt[8], 1e-8);
  EXPECT_EQ(checked("MP2 ENERGY", 0, 1, kWater).iopt[8], 2);

  struct Case { const char* keys; int32_t charge, mult; std::vector<int32_t> z; const char* message; };
  const Case cases[] = {
      {"", 0, 2, kWater, "  Specified multiplicity is impossible in this molecule"},
      {"", 0, 0, kWater, "  Specified multiplicity is impossible in this molecule"},
      {"", 0, 1, kOH, "  Specified multiplicity is impossible in this molecule"},
      {"RHF", 0, 2, kOH, "  Number of electrons incompatible with RHF procedure"},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { checked(c.keys, c.charge, c.mult, c.z); });
    EXPECT_TRUE(e.ended) << c.message;
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.has(c.message)) << e.text;
  }
}

TEST(CheckOptions, GuessFromTheBasisName) {
  // A guess word of 0 only arises when a caller clears it; the basis decides.
  OptionRecord o = options("");
  o.iopt[20] = 0;
  chkopts_(o, 0, 1, 3, kWater.data());
  EXPECT_EQ(o.iopt[20], 2);
  o = options("6-31G*");
  o.iopt[20] = 0;
  chkopts_(o, 0, 1, 3, kWater.data());
  EXPECT_EQ(o.iopt[20], 3);
}
