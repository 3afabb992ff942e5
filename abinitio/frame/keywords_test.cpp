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
  // A title line closes the block as in a real job, because ovinput_ expects q to stand on the
  // line after the keywords once getkey_ returns.
  block.push_back("title");
  Lines l(block);
  int32_t q = 1, nkeys = 0;
  std::vector<std::string> keys, values;
  getkey_(l.get(), l.n(), q, nkeys, keys, values);
  OptionRecord opt;
  // Only the integer words are spoilt. A word that relkey_ failed to reset would still read 12345
  // and fail in the Defaults test, which looks at all 100 of them.
  for (int32_t& w : opt.iopt) w = 12345;  // relkey_ starts from the defaults
  relkey_(nkeys, keys, values, opt);
  return opt;
}
// The vector is spelled out so that the call picks the block overload; passing the string itself
// would call this same function again without end.
OptionRecord options(const std::string& keywords) { return options(std::vector<std::string>{keywords}); }

using Words = std::vector<std::pair<IoptWord, int32_t>>;
}  // namespace

TEST(Keywords, Defaults) {
  // print_fix is a global outside the record, so it is set to 1 here to make the 0 checked at the
  // end prove a reset.
  print_fix = 1;
  const OptionRecord o = options("");
  EXPECT_EQ(o.runtype, 1);
  EXPECT_EQ(o.basis, "STO-3G         ");
  // These are the words whose default is not 0. The memory default is 15 * 1048576 = 15728640
  // bytes.
  const Words set = {{kOptUhf, 2},    {kOptGuess, 4},  {kOptModel, -1},  {kOptPrint, 1},
                     {kOptMemory, 15728640}, {kOptWord55, 1}, {kOptArchive, 1}};
  // All 100 words are compared, the unnamed ones included, so a new non-zero default has to be
  // added to the set above.
  for (int w = 0; w < kNumOptionWords; ++w) {
    int32_t want = 0;
    for (auto [k, v] : set)
      if (k == w) want = v;
    EXPECT_EQ(o.iopt[w], want) << "iopt[" << w << "]";
    // Since kRoptMemory must also be 0 here, a job without MEMORY gets its limit from the integer
    // word and not from the real one.
    EXPECT_EQ(o.ropt[w], w == kRoptJkRatio ? 1.0 : 0.0) << "ropt[" << w << "]";
  }
  EXPECT_EQ(o.memory_bytes, 15728640);
  EXPECT_EQ(o.availram_words, 0);
  EXPECT_EQ(print_fix, 0);
}

// Each case checks the run type and just the words it lists; a side effect on another word passes
// unseen. Keywords apply in order, so the later of two rivals wins: "UHF RHF" ends with 0, and
// MAXCYCLE=50 followed by SCFCYCLES=60 leaves 60.
TEST(Keywords, EffectsOnOptionWords) {
  struct Case { const char* line; int32_t runtype; Words words; };
  // Some words are sums. An MP2 energy is 1 and derivatives add 2, so "MP2 OPT" gives 3, and
  // MP2DEN with GRADIENT gives 2 + 2 = 4. SECON adds 1 and MMOK adds 2, which makes 3. RESTART
  // brings the run type back to 1 whether it stands before or after OPT, and so does SOPT after
  // OPT.
  const Case cases[] = {
      {"UHF", 1, {{kOptUhf, 1}}},
      {"UHF RHF", 1, {{kOptUhf, 0}}},
      {"MP2 OPT", 3, {{kOptAbel, 1}, {kOptMp2, 3}, {kOptMp2Window, 1}, {kOptNumerical, 0}}},
      {"UMP2 OPT", 3, {{kOptUhf, 1}, {kOptMp2, 3}, {kOptNumerical, 1}, {kOptMp2Window, 0}}},
      {"MP2=FU", 1, {{kOptMp2, 1}, {kOptMp2Window, 1}, {kOptNumerical, 0}}},
      {"RMP2", 1, {{kOptUhf, 0}, {kOptMp2Window, 0}, {kOptNumerical, 1}}},
      {"MP2 DIRECT OPT", 3, {{kOptMp2, 3}, {kOptNumerical, 1}, {kOptMp2Window, 0}}},
      {"MP2DEN GRADIENT", 2, {{kOptMp2, 4}, {kOptMp2Density, 1}}},
      // GRADIENT=n picks the direct model, which keeps MP2 derivatives
      // analytic; DIRECT or DIRECTSCF, unless a later memory keyword
      // replaces it, makes them numerical.
      {"MP2 GRADIENT=1", 2, {{kOptModel, 1}, {kOptMp2, 3}, {kOptNumerical, 0}, {kOptMp2Window, 1}}},
      {"MP2 DIRECT GRADIENT=1", 2, {{kOptModel, 1}, {kOptNumerical, 1}, {kOptMp2Window, 0}}},
      {"MP2 GRADIENT=1 DIRECTSCF", 2, {{kOptModel, 1}, {kOptNumerical, 1}, {kOptMp2Window, 0}}},
      {"MP2 DIRECT INCORE GRADIENT=1", 2, {{kOptModel, 1}, {kOptNumerical, 0}, {kOptMp2Window, 1}}},
      {"MP2 DIRECT HYBRIDSCF GRADIENT", 2, {{kOptModel, 2}, {kOptNumerical, 0}}},
      {"MP2 GRADIENT", 2, {{kOptModel, -1}, {kOptNumerical, 0}, {kOptMp2Window, 1}}},
      {"RESTART OPT", 1, {{kOptFreq, 2}, {kOptNumerical, 0}}},
      {"OPT RESTART", 1, {{kOptFreq, 2}}},
      {"TSOPT=NUMERICAL", 3, {{kOptTsopt, 1}, {kOptNumerical, 1}}},
      {"OPT SOPT", 1, {}},
      {"GRADIENT=3", 2, {{kOptGradKind, 3}, {kOptModel, 1}}},
      {"GRADIENT", 2, {{kOptGradKind, 0}, {kOptModel, -1}}},
      {"GEOMETRYCYCLE=5", 1, {{kOptOptCycles, 5}}},
      {"OPTCYCLE=7 MAXCYCLE=50 SCFCYCLES=60", 1, {{kOptOptCycles, 7}, {kOptMaxCycles, 60}}},
      {"MEMORY=64", 1, {{kOptMemory, 67108864}}},
      {"6-31+G*", 1, {{kOptNoSym, 1}, {kOptStoStar, 0}}},
      {"STO-3G*", 1, {{kOptStoStar, 1}, {kOptNoSym, 0}}},
      {"NOMOVE PARTIAL", 1, {{kOptNoSym, 1}, {kOptNoMove, 1}, {kOptPartial, 1}}},
      {"GUESS=CORE", 1, {{kOptGuess, 1}}},
      {"GUESS=HUCKEL", 1, {{kOptGuess, 2}}},
      {"GUESS=READ", 1, {{kOptGuess, 4}}},
      {"GUESS=ALL", 1, {{kOptSkipGuess, 2}, {kOptGuess, 4}}},
      {"PRINTLEV=VERBOSE", 1, {{kOptPrint, 2}}},
      {"PRINTLEV=0", 1, {{kOptPrint, 0}}},
      {"HESS=CD", 1, {{kOptHessian, -4}}},
      {"HESS=MMFF", 1, {{kOptHessian, 7}, {kOptPreopt, 2}}},
      {"HESS=READCART", 1, {{kOptHessian, 3}}},
      // The post-pass clears the pre-optimisation.
      {"HESS=MMFF HESS=PARTIALREAD", 1, {{kOptHessian, 1}, {kOptPreopt, 0}}},
      {"FREQ=FD", 1, {{kOptFreq, 1}, {kOptFdFreq, 1}}},
      {"VIB", 1, {{kOptFreq, 1}, {kOptFdFreq, 0}}},
      {"SECON MMOK", 1, {{kOptSecondOrder, 3}}},
      {"CONSTRAIN=PENALTY", 1, {{kOptConstrain, 2}}},
      {"CONSTRAIN=OTHER", 1, {{kOptConstrain, 3}}},
      {"EXCHANGE=AB MIX", 1, {{kOptAlter, 4}}},
      {"EXCHANGE", 1, {{kOptAlter, 1}}},
      {"STEP=LINE", 1, {{kOptStep, 2}}},
      {"SCF=UNRESTRICTED", 1, {{kOptUhf, 1}}},
      {"CORE=THAWED", 1, {{kOptMp2Window, 1}}},
      {"TESTMEMORY", 1, {{kOptModel, -2}}},
      {"HYBRIDSCF INCORE", 1, {{kOptModel, 0}}},
      {"NOARC", 1, {{kOptArchive, 0}}},
      {"OPTLOG", 1, {{kOptArchive, 2}}},
      {"UNITS=ANG", 1, {{kOptUnits, 0}}},
      {"ORVANE C USEINCORE< SMALLMOLECULE SCFTOLERANCE=9 XXX_XXX_XXX_", 1, {{kOptUhf, 2}}},
  };
  for (const Case& c : cases) {
    // Every case builds a new record, so no setting is carried over from the case before it.
    const OptionRecord o = options(c.line);
    EXPECT_EQ(o.runtype, c.runtype) << c.line;
    for (auto [w, v] : c.words) EXPECT_EQ(o.iopt[w], v) << c.line << ": iopt[" << w << "]";
  }
  // The basis field keeps a fixed width of 15: shorter names are padded with blanks, and the
  // 19-character name in the last check loses its final four letters.
  EXPECT_EQ(options("6-31+G*").basis, "6-31+G*        ");
  EXPECT_EQ(options("XBASIS").basis, "XBASIS         ");
  EXPECT_EQ(options("3-21GABCDEFGHIJKLMN").basis, "3-21GABCDEFGHIJ");
}

TEST(Keywords, RealValues) {
  // A case holds one real word with its value, plus the integer words that go with it, often the
  // flag telling that the real value was given.
  struct Case { const char* line; Words words; RoptWord rw; double r; };
  // CONVERGE without a value fills in cycle limits of -1 and a damping of 0.75, but keeps what was
  // given earlier: after MAXCYCLE=20 DAMP=0.5 those two stay and only the optimisation cycles
  // become -1. A negative DIIS threshold is no error; flag and value both end at 0. ALL stands for
  // a very large number, 100000 for GDIIS and 1000000 for DIIS.
  const Case cases[] = {
      {"CONVERGE", {{kOptMaxCycles, -1}, {kOptOptCycles, -1}, {kOptConvSet, 0}}, kRoptDamp, 0.75},
      {"MAXCYCLE=20 DAMP=0.5 CONVERGE", {{kOptMaxCycles, 20}, {kOptOptCycles, -1}}, kRoptDamp, 0.5},
      {"CONVERGE=1.0E-6", {{kOptConvSet, 1}}, kRoptConv, 1e-6},
      {"DAMP=1", {}, kRoptDamp, 1.0},
      {"ENERGY", {{kOptConvSet, 2}}, kRoptConv, 1e-8},
      {"ENERGY=1.0D-7", {{kOptConvSet, 2}}, kRoptConv, 1e-7},
      {"JKRATIO=0.25", {}, kRoptJkRatio, 0.25},
      {"SYMTHRSH=0.01", {}, kRoptSymThresh, 0.01},
      {"GDIIS=ALL", {{kOptGdiis, 1}}, kRoptGdiis, 100000.0},
      {"DIIS=ALL", {{kOptDiisStart, 1}}, kRoptDiisStart, 1000000.0},
      {"DIIS=-1.0", {{kOptDiisStart, 0}}, kRoptDiisStart, 0.0},
      {"FD=0.01", {}, kRoptFdStep, 0.01},
      {"TOLG=3.0E-4", {{kOptTolGrad, 1}}, kRoptTolGrad, 3e-4},
      {"DISTANCETOLERANCE=0.001", {{kOptTolBond, 1}}, kRoptTolBond, 0.001},
  };
  for (const Case& c : cases) {
    const OptionRecord o = options(c.line);
    for (auto [w, v] : c.words) EXPECT_EQ(o.iopt[w], v) << c.line << ": iopt[" << w << "]";
    // The comparison is exact, so the text must convert to the same double as the C++ literal; the
    // exponent letter D in 1.0D-7 has to read like E.
    EXPECT_EQ(o.ropt[c.rw], c.r) << c.line;
  }
}

// MEMORY reaches its readers (the direct MP2 batches) in full: a value above
// 2 GiB used to act as 2 GiB, the clamped 32-bit word being all they read.
TEST(Keywords, MemoryLimitHeldInFull) {
  struct Case {
    const char* line;
    int64_t bytes;
  };
  // MEMORY counts megabytes of 1048576 bytes. 2047 gives 2146435072, the last whole megabyte count
  // that fits a signed 32-bit word, and 2048 gives 2147483648, one more than it can hold. MEMORY=0
  // must stay 0 and not turn into the 15 MB default. In the last case the later, smaller value
  // wins: 100 * 1048576 = 104857600.
  for (const Case& c : {Case{"", 15728640}, Case{"MEMORY=0", 0}, Case{"MEMORY=64", 67108864},
                        Case{"MEMORY=2047", 2146435072}, Case{"MEMORY=2048", 2147483648},
                        Case{"MEMORY=4096", 4294967296}, Case{"MEMORY=1048576", int64_t{1} << 40},
                        Case{"MEMORY=4096 MEMORY=100", 104857600}}) {
    const OptionRecord o = options(c.line);
    // The limit can be had from the two word arrays or from the 64-bit field, and both ways must
    // agree for every size.
    EXPECT_EQ(memory_limit_bytes(o.iopt, o.ropt), c.bytes) << c.line;
    EXPECT_EQ(o.memory_bytes, c.bytes) << c.line;
  }
  // A caller's own 32-bit word, without the real word.
  int32_t iopt[kNumOptionWords] = {};
  iopt[kOptMemory] = 1000;
  // With a null ropt the integer word is the only source, and it is taken as bytes without
  // scaling.
  EXPECT_EQ(memory_limit_bytes(iopt, nullptr), 1000);
}

TEST(Keywords, UnitsWarnOrSetBohr) {
  // An unknown unit only prints a warning: the run goes on and the coordinates stay in Angstrom.
  // The message shows the value padded to 10 columns, hence the six blanks after BOHR.
  Ended e = run_capturing([] {
    const OptionRecord o = options("UNITS=BOHR");
    EXPECT_EQ(o.iopt[kOptUnits], 0);
  });
  EXPECT_FALSE(e.ended);
  EXPECT_TRUE(e.has("  Invalid units:BOHR      Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable"))
      << e.text;
  // UNITS=AU acts in two places, the record's word for reading the coordinates and the global
  // print_fix for printing them.
  const OptionRecord au = options("UNITS=AU");
  EXPECT_EQ(au.iopt[kOptUnits], 1);
  EXPECT_EQ(print_fix, 1);
  // Neither message ends the run. The Hessian read by the second HESS switches off the
  // preoptimisation, which is what the last message reports.
  e = run_capturing([] { options("PARALLEL HESS=SE HESS=READCART"); });
  EXPECT_FALSE(e.ended);
  EXPECT_TRUE(e.has("  PARALLEL not supported on this architecture")) << e.text;
  EXPECT_TRUE(e.has("  Hessian read in, disabling preoptimization")) << e.text;
}

TEST(Keywords, MemoryBeyond32Bits) {
  // 4096 MB is 4294967296 bytes, while AVAILRAM is already a count of words and is not scaled.
  // Both figures lie above 2147483647, the largest value of an int32_t.
  const OptionRecord m = options("MEMORY=4096 AVAILRAM=9999999999");
  EXPECT_EQ(m.memory_bytes, 4294967296);
  EXPECT_EQ(m.availram_words, 9999999999);
  EXPECT_EQ(m.iopt[kOptMemory], 2147483647);  // clamped; the 64-bit values are the ones read
  EXPECT_EQ(m.iopt[kOptAvailRam], 2147483647);
  // Below the 32-bit limit the clamped word and the 64-bit value are equal, so 1000 shows up in
  // both.
  const OptionRecord small = options("MEMORY=64 AVAILRAM=1000");
  EXPECT_EQ(small.memory_bytes, 67108864);
  EXPECT_EQ(small.iopt[kOptAvailRam], 1000);
  EXPECT_EQ(small.availram_words, 1000);
}

// Each bad value must print its own message and end the run with code 1.
TEST(Keywords, ErrorsEndTheRun) {
  struct Case { const char* line; const char* message; };
  // The decimal point decides how a number is read: CONVERGE=1E-6 has none and fails as an
  // integer, while RealValues accepts 1.0E-6. Range checks come after the conversion, so DAMP=1.5
  // is read well and then refused for lying above 1. UMP2 echoes only five characters of its
  // value, which is why FROZEN appears as FROZE.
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
    // The keywords are read inside run_capturing, which reports the end of the run in e, so the
    // loop can go on to the next case.
    const Ended e = run_capturing([&] { options(c.line); });
    EXPECT_TRUE(e.ended) << c.line;
    EXPECT_EQ(e.code, 1) << c.line;
    EXPECT_TRUE(e.has(c.message)) << c.line << "\n" << e.text;
  }
}

TEST(Keywords, MoreThanThirtyPairs) {
  // Three continued lines of 11 pairs each, then the last line.
  const std::string line = "C NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS NODIIS";
  // The leading C continues a line and counts as a pair, so 3 * 11 = 33 pairs come before UHF,
  // which is number 34.
  const OptionRecord o = options(std::vector<std::string>{line, line, line, "UHF"});
  // The default of this word is 2, so a 1 proves that the pair after the first 33 was kept and
  // applied.
  EXPECT_EQ(o.iopt[kOptUhf], 1);
  EXPECT_EQ(o.iopt[kOptNoDiis], 1);
}

namespace {
// Takes a job through both stages, the keywords first and then the molecule. chkopts_ settles
// words that relkey_ left open, such as the 2 in kOptUhf, so the order cannot be swapped.
OptionRecord checked(const std::string& keywords, int32_t charge, int32_t mult, std::vector<int32_t> z) {
  OptionRecord o = options(keywords);
  chkopts_(o, charge, mult, static_cast<int32_t>(z.size()), z.data());
  return o;
}
// Neutral water has 8 + 1 + 1 = 10 electrons.
const std::vector<int32_t> kWater = {8, 1, 1};
// Neutral OH has 8 + 1 = 9 electrons, an odd number, so it cannot be a singlet.
const std::vector<int32_t> kOH = {8, 1};
}  // namespace

TEST(CheckOptions, ElectronsAndMultiplicity) {
  // Ten electrons in a singlet are all paired, so the undecided SCF kind 2 becomes restricted.
  // With the archive guess and no DAMP keyword, damping is switched off as well.
  OptionRecord o = checked("", 0, 1, kWater);
  EXPECT_EQ(o.iopt[kOptUhf], 0);
  EXPECT_EQ(o.iopt[kOptNoDamp], 1);
  EXPECT_EQ(o.iopt[kOptGuess], 4);
  // A triplet has two unpaired electrons and a doublet has one, so the open kind 2 turns into
  // unrestricted in both.
  EXPECT_EQ(checked("", 0, 3, kWater).iopt[kOptUhf], 1);
  EXPECT_EQ(checked("", 0, 2, kOH).iopt[kOptUhf], 1);
  EXPECT_EQ(checked("", -1, 1, kOH).iopt[kOptUhf], 0);  // hydroxide: 10 electrons
  // Damping stays available when the guess is the core Hamiltonian, or when the job names a factor
  // itself.
  EXPECT_EQ(checked("GUESS=CORE", 0, 1, kWater).iopt[kOptNoDamp], 0);
  EXPECT_EQ(checked("DAMP=0.3", 0, 1, kWater).iopt[kOptNoDamp], 0);
  // MP2 brings its own SCF threshold of 1e-8, but only when the job has chosen no convergence
  // test; after ENERGY the word keeps its 2.
  o = checked("MP2", 0, 1, kWater);
  EXPECT_EQ(o.iopt[kOptConvSet], 1);
  EXPECT_EQ(o.ropt[kRoptConv], 1e-8);
  EXPECT_EQ(checked("MP2 ENERGY", 0, 1, kWater).iopt[kOptConvSet], 2);

  struct Case { const char* keys; int32_t charge, mult; std::vector<int32_t> z; const char* message; };
  // Multiplicity minus one is the number of unpaired electrons and must be odd or even together
  // with the electron count: 10 electrons cannot form a doublet, nor 9 a singlet. A multiplicity
  // of 0 is never possible. The last case is a valid doublet that fails only because RHF was asked
  // for.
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
  o.iopt[kOptGuess] = 0;
  chkopts_(o, 0, 1, 3, kWater.data());
  EXPECT_EQ(o.iopt[kOptGuess], 2);
  // The default STO-3G basis above leads to the Hueckel guess, 2; a basis with another name leads
  // to 3.
  o = options("6-31G*");
  o.iopt[kOptGuess] = 0;
  chkopts_(o, 0, 1, 3, kWater.data());
  EXPECT_EQ(o.iopt[kOptGuess], 3);
}
