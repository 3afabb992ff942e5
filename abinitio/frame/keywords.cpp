// Keyword table and option words: relkey_ turns the key/value pairs of the
// keyword block into the option record; chkopts_ settles what depends on the
// molecule.
#include <cstdint>
#include <limits>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/options.h"
#include "utils/format.h"
#include "utils/output.h"

int32_t print_fix = 0;

const char kKeywordTable[kKeywordRows][kKeywordRowWidth + 1] = {
    "HF          ", "UHF         ", "MP2         ", "UMP2        ", "NOSYMTRY    ",
    "MAXCYCLE    ", "CONVERGE    ", "DAMP        ", "NODAMP      ", "THAW        ",
    "UNITS       ", "XBASIS      ", "PURED       ", "SONLY       ", "GRADIENT    ",
    "OPT         ", "TSOPT       ", "FREQ        ", "PRINTMO     ", "CHECK       ",
    "MP2DEN      ", "OPTCYCLE    ", "TOLG        ", "TOLBOND     ", "TOLANG      ",
    "TOLDIH      ", "GUESS       ", "NODIIS      ", "ABEL        ", "HESS        ",
    "MODE        ", "MAXSTEP     ", "GDIIS       ", "NOARC       ", "NOMOVE      ",
    "LST         ", "SMALLMEM    ", "QST         ", "PRINTLEV    ", "ENERGY      ",
    "RHF         ", "RMP2        ", "DIRECTSCF   ", "DIIS        ", "FD          ",
    "PARTIAL     ", "ACCEPT      ", "STEP        ", "MIX         ", "EXCHANGE    ",
    "DIRECT      ", "SECON       ", "EIGMIN      ", "PREOPT      ", "MMOK        ",
    "READGEOM    ", "RESTART     ", "CONSTRAIN   ", "MEMORY      ", "C           ",
    "PARALLEL    ", "EXTRAMEM    ", "TIDYSYM     ", "OPTLOG      ", "SYMTHRSH    ",
    "INCORE      ", "MEMOVERRIDE ", "PRINTCOORDS ", "DUMPINPUT   ", "SAVEFILES   ",
    "TESTMEMORY  ", "NOSUFF      ", "FINDBEST    ", "KEEPSYM     ", "ORVANE      ",
    "RERUN       ", "USEINCORE<  ", "UNRESTRICT  ", "ABASIS      ", "JKRATIO     ",
    "SCF         ", "SCFCYCLES   ", "SCFCYCLE    ", "CORE        ", "SCFTOLERANCE",
    "GEOMETRYCYCL", "GRADIENTTOLE", "DISTANCETOLE", "SOPT        ", "NO_PROPARC  ",
    "VIB         ", "AVAILRAM    ", "HYBRIDSCF   ", "SKIPPROP    ", "SMALLMOLECUL",
    "SMALLMEMORY ", "XXX_XXX_XXX_", "XXX_XXX_XXX_", "XXX_XXX_XXX_",
};

namespace {
constexpr int64_t kMegabyte = 1048576;

// Row number of the key (its first 12 characters, blank-padded), 0 if none.
int keyword_row(const std::string& key) {
  const std::string k = ov::fmt::A(key, kKeywordRowWidth);
  for (int r = 0; r < kKeywordRows; ++r)
    if (k == kKeywordTable[r]) return r + 1;
  return 0;
}

// A setting that needs 64 bits, kept in its 32-bit word as far as it fits.
int32_t clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A message that warns and lets the job go on.
void warn(const std::string& message) {
  ov::out::write_line("");
  ov::out::write_line("  " + message);
  ov::out::write_line("");
}

[[noreturn]] void fail_free(const std::string& line) {
  ov::out::write_line(line);
  ovexit_(1);
}

const char kTolMessage[] = "A negative value for an optimization convergence criterion has been specified";

class Keyword {
 public:
  explicit Keyword(const std::string& value) : m_v(ov::fmt::A(value, 20)) {}
  bool blank() const { return m_v[0] == ' '; }
  // The first n characters equal the choice blank-padded to n.
  bool is(const char* choice, int n) const { return m_v.compare(0, n, ov::fmt::A(choice, n)) == 0; }
  std::string head(int n) const { return m_v.substr(0, static_cast<size_t>(n)); }
  const std::string& text() const { return m_v; }
  int32_t integer() const { return icnvt_(m_v); }
  double real() const { return fcnvt_(15, m_v); }

 private:
  std::string m_v;
};

void set_defaults(OptionRecord& opt) {
  opt = OptionRecord{};
  opt.runtype = kRunEnergy;
  opt.basis = ov::fmt::A("STO-3G", kBasisNameWidth);
  int32_t* io = opt.iopt;
  io[kOptUhf] = 2;
  io[kOptGuess] = kGuessArchive;
  io[kOptModel] = kKeyAutomatic;
  io[kOptPrint] = 1;
  io[kOptMemory] = 15728640;  // 15 MB
  io[kOptWord55] = 1;
  io[kOptArchive] = 1;
  opt.ropt[kRoptJkRatio] = 1.0;
  opt.memory_bytes = 15728640;
  opt.availram_words = 0;
  print_fix = 0;
}

// The MP2 window of MP2, UMP2 and RMP2: blank or FC frozen core, FU all.
bool mp2_window(const Keyword& v, const char* name, bool& all) {
  if (v.blank() || v.is("FC", 2)) {
    all = false;
    return true;
  }
  if (v.is("FU", 2)) {
    all = true;
    return true;
  }
  input_fail(std::string("Invalid ") + name + " window specified: " + v.head(5));
}

void freq(const Keyword& v, int32_t* io) {
  if (!(v.blank() || v.is("CD", 2) || v.is("FD", 2)))
    input_fail("Invalid FREQ option specified: " + v.head(5));
  if (io[kOptFreq] == 0) io[kOptFreq] = 1;
  io[kOptFdFreq] = v.is("FD", 2) ? 1 : 0;
}

void max_scf_cycles(const Keyword& v, int32_t* io) {
  const int32_t n = v.integer();
  if (n < 0) input_fail("A negative value has been specified for the maximum number of SCF cycles");
  io[kOptMaxCycles] = n;
}

void opt_cycles(const Keyword& v, int32_t* io) {
  const int32_t n = v.integer();
  if (n <= 0) input_fail("A negative or zero number of optimization cycles has been specified");
  io[kOptOptCycles] = n;
}

// TOLG, TOLBOND, TOLANG, TOLDIH (and EIGMIN): flag word w, value word rw.
void tolerance(const Keyword& v, OptionRecord& opt, IoptWord w, RoptWord rw) {
  const double r = v.real();
  if (r < 0) input_fail(kTolMessage);
  opt.iopt[w] = 1;
  opt.ropt[rw] = r;
}

void hess(const Keyword& v, int32_t* io) {
  struct Choice { const char* text; int n; int32_t hessian; bool preopt; };
  static const Choice choices[] = {
      {"PARTIALREAD", 11, 1, false}, {"READCART", 8, 3, false}, {"READ", 4, 7, false},
      {"FD", 2, 4, false},           {"CD", 2, -4, false},      {"MERCK", 5, 7, true},
      {"MMFF", 4, 7, true},          {"SYBYL", 5, 7, true},     {"MM2", 3, 7, true},
      {"MM3", 3, 7, true},           {"UNIT", 4, 6, false},     {"ARCH", 4, 7, false},
      {"SE", 2, 7, true},            {"MNDO", 4, 7, true},      {"PM3", 3, 7, true},
      {"AM1", 3, 7, true},
  };
  for (const Choice& c : choices)
    if (v.is(c.text, c.n)) {
      io[kOptHessian] = c.hessian;
      if (c.preopt) io[kOptPreopt] = 2;
      return;
    }
  input_fail("Invalid HESS option specified: " + v.head(15));
}

void guess(const Keyword& v, int32_t* io) {
  if (v.is("ALL", 3)) io[kOptSkipGuess] = 2;
  else if (v.is("CORE", 4)) io[kOptGuess] = kGuessCore;
  else if (v.is("HUCKEL", 6)) io[kOptGuess] = kGuessHuckel;
  else if (v.is("SE", 2) || v.is("AM1", 3) || v.is("PM3", 3) || v.is("MNDO", 4) || v.is("READ", 6))
    io[kOptGuess] = kGuessArchive;
  else
    input_fail("Invalid guess option specified: " + v.head(20));
}

// A key that is no row: a basis-set name, or an error.
void basis_or_unknown(const std::string& key, OptionRecord& opt) {
  const std::string k = ov::fmt::A(key, 20);
  if (k.compare(0, 4, "STO-") == 0 || k.compare(0, 2, "3-") == 0 || k.compare(0, 2, "6-") == 0) {
    opt.basis = k.substr(0, kBasisNameWidth);
    if (k.compare(0, 7, "STO-3G*") == 0) opt.iopt[kOptStoStar] = 1;
    if (opt.basis.find('+') != std::string::npos) opt.iopt[kOptNoSym] = 1;  // symmetry off for diffuse sets
    return;
  }
  input_fail("Unrecognizable keyword: " + k);
}

void apply(int row, const std::string& key, const Keyword& v, OptionRecord& opt) {
  int32_t* io = opt.iopt;
  double* ro = opt.ropt;
  bool all = false;
  switch (row) {
    case 1: io[kOptUhf] = 2; break;
    case 2: io[kOptUhf] = 1; break;
    case 3:
      mp2_window(v, "MP2", all);
      io[kOptAbel] = 1, io[kOptUhf] = 2, io[kOptMp2] = 1, io[kOptMp2Window] = all ? 1 : 0;
      break;
    case 4:
      mp2_window(v, "UMP2", all);
      io[kOptAbel] = 1, io[kOptUhf] = 1, io[kOptMp2] = 1, io[kOptMp2Window] = all ? 1 : 0;
      io[kOptNumerical] = all ? 0 : 1;
      break;
    case 5: io[kOptNoSym] = 1; break;
    case 6: case 82: case 83: max_scf_cycles(v, io); break;
    case 7: {
      const double r = v.real();
      if (r < 0) input_fail("A negative value has been specified for the SCF convergence criterion");
      if (r == 0) {
        if (io[kOptOptCycles] == 0) io[kOptOptCycles] = -1;
        if (io[kOptMaxCycles] == 0) io[kOptMaxCycles] = -1;
        if (ro[kRoptDamp] == 0) ro[kRoptDamp] = 0.75;
      } else {
        io[kOptConvSet] = 1, ro[kRoptConv] = r;
      }
      break;
    }
    case 8: {
      const double r = v.real();
      if (r > 1 || r < 0)
        input_fail("An SCF damping factor of " + ov::fmt::F(r, 4, 2) + " is inappropriate");
      ro[kRoptDamp] = r;
      break;
    }
    case 9: io[kOptNoDamp] = 1; break;
    case 10: io[kOptMp2Window] = 1, io[kOptNumerical] = 0; break;
    case 11:
      if (v.is("ANG", 3)) {
        io[kOptUnits] = 0;
      } else if (v.is("AU", 2)) {
        io[kOptUnits] = 1;
        print_fix = 1;
      } else {
        warn("Invalid units:" + v.head(8) +
             "  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable");
      }
      break;
    case 12: opt.basis = ov::fmt::A("XBASIS", kBasisNameWidth); break;
    case 13: io[kOptPureD] = 1; break;
    case 14: io[kOptSOnly] = 1; break;
    case 15: {
      opt.runtype = kRunGradient;
      const int32_t n = v.integer();
      if (n > 0) io[kOptGradKind] = n, io[kOptModel] = kKeyDirect;
      break;
    }
    case 16: case 17:
      if (io[kOptFreq] == 2) break;  // a frequency restart runs no optimisation
      opt.runtype = kRunOptimise;
      if (row == 17) io[kOptTsopt] = 1;
      if (v.is("NUMERICAL", 9)) io[kOptNumerical] = 1;
      break;
    case 18: case 91: freq(v, io); break;
    case 19: io[kOptPrintMo] = 1; break;
    case 20: io[kOptCheck] = 1; break;
    case 21: io[kOptMp2] = 2, io[kOptMp2Density] = 1; break;
    case 22: case 86: opt_cycles(v, io); break;
    case 23: case 87: tolerance(v, opt, kOptTolGrad, kRoptTolGrad); break;
    case 24: case 88: tolerance(v, opt, kOptTolBond, kRoptTolBond); break;
    case 25: tolerance(v, opt, kOptTolAngle, kRoptTolAngle); break;
    case 26: tolerance(v, opt, kOptTolDihedral, kRoptTolDihedral); break;
    case 27: guess(v, io); break;
    case 28: io[kOptNoDiis] = 1; break;
    case 29: io[kOptAbel] = 1; break;
    case 30: hess(v, io); break;
    case 31: {
      const int32_t n = v.integer();
      if (n <= 0)
        input_fail("The number of the mode to be followed in a transition state optimization has "
                   "been specified as zero or negative");
      io[kOptMode] = n;
      break;
    }
    case 32: {
      const double r = v.real();
      if (r <= 0) input_fail("A negative or zero step size for optimization has been specified");
      io[kOptMaxStep] = 1, ro[kRoptMaxStep] = r;
      break;
    }
    case 33:
      io[kOptGdiis] = 1;
      if (v.is("ALL", 3)) {
        ro[kRoptGdiis] = 100000.0;
      } else {
        const double r = v.real();
        if (r < 0) input_fail("A negative GDIIS tolerance factor has been specified");
        ro[kRoptGdiis] = r;
      }
      break;
    case 34: io[kOptArchive] = 0; break;
    case 35: io[kOptNoSym] = 1, io[kOptNoMove] = 1; break;
    case 36: io[kOptPrevArchive] = 1, io[kOptPath] = 1; break;
    case 37: io[kOptSmallMem] = 1; break;
    case 38: io[kOptPrevArchive] = 1, io[kOptPath] = 2; break;
    case 39:
      if (v.is("NORMAL", 6)) {
        io[kOptPrint] = 1;
      } else if (v.is("VERBOSE", 7)) {
        io[kOptPrint] = 2;
      } else {
        const int32_t n = v.integer();
        if (n < 0 || n > 4) input_fail("Invalid print level specified");
        io[kOptPrint] = n;
      }
      break;
    case 40: {
      const double r = v.real();
      if (r < 0) input_fail("A negative value has been specified for the SCF convergence criterion");
      io[kOptConvSet] = 2;
      ro[kRoptConv] = r == 0 ? 1e-8 : r;
      break;
    }
    case 41: io[kOptUhf] = 0; break;
    case 42:
      mp2_window(v, "RMP2", all);
      io[kOptAbel] = 1, io[kOptUhf] = 0, io[kOptMp2] = 1, io[kOptMp2Window] = all ? 1 : 0;
      io[kOptNumerical] = all ? 0 : 1;
      break;
    case 43: case 51: io[kOptModel] = kKeyDirect; break;
    case 44:
      if (v.blank()) break;
      if (v.is("ALL", 3)) {
        io[kOptDiisStart] = 1, ro[kRoptDiisStart] = 1000000.0;
      } else {
        const double r = v.real();
        if (r > 0) io[kOptDiisStart] = 1, ro[kRoptDiisStart] = r;
      }
      break;
    case 45: {
      const double r = v.real();
      if (r <= 0) input_fail("Invalid stepsize for finite-differences, terminating");
      ro[kRoptFdStep] = r;
      break;
    }
    case 46: io[kOptPartial] = 1, io[kOptNoSym] = 1; break;
    case 47: io[kOptAccept] = 1; break;
    case 48:
      if (v.is("REDUCE", 6)) io[kOptStep] = 1;
      else if (v.is("LINE", 4)) io[kOptStep] = 2;
      else input_fail("Invalid STEP option specified: " + v.head(6));
      break;
    case 49: io[kOptAlter] = 4; break;
    case 50:
      if (v.blank() || v.is("A", 2)) io[kOptAlter] = 1;
      else if (v.is("B", 2)) io[kOptAlter] = 2;
      else if (v.is("AB", 2)) io[kOptAlter] = 3;
      else input_fail("Invalid EXCHANGE option specified: " + v.head(5));
      break;
    case 52: io[kOptSecondOrder] += 1; break;
    case 53: tolerance(v, opt, kOptEigMin, kRoptEigMin); break;
    case 54: case 73: io[kOptPrevArchive] = 1, io[kOptHessian] = 7; break;
    case 55: io[kOptSecondOrder] += 2; break;
    case 56: io[kOptPrevArchive] = 1; break;
    case 57: io[kOptFreq] = 2, opt.runtype = kRunEnergy, io[kOptNumerical] = 0, io[kOptTsopt] = 0; break;
    case 58:
      io[kOptConstrain] = 3;
      if (v.is("LAGRANGE", 8)) io[kOptConstrain] = 1;
      else if (v.is("PENALTY", 7)) io[kOptConstrain] = 2;
      break;
    case 59: {
      const int64_t n = icnvt64_(v.text());
      if (n < 0) input_fail("A negative value has been specified for the maximum memory use");
      if (n > std::numeric_limits<int64_t>::max() / kMegabyte)
        input_fail("Error while attempting to convert \"" + ov::fmt::rtrim(v.text()) + "\" to an integer");
      opt.memory_bytes = n * kMegabyte;
      io[kOptMemory] = clamp32(opt.memory_bytes);
      break;
    }
    case 60: break;  // the continuation marker of keyword lines
    case 61:
      ov::out::write_line(ov::fmt::FreeLine().text(" PARALLEL not supported on this architecture").str());
      break;
    case 62: {
      const int32_t n = v.integer();
      if (n < 0) input_fail("Invalid extra memory request");
      io[kOptExtraMem] = n;
      break;
    }
    case 63: io[kOptTidySym] = 1; break;
    case 64: io[kOptArchive] = 2; break;
    case 65: {
      const double r = v.real();
      if (r <= 0 || r > 1) fail_free(ov::fmt::FreeLine().text(" Illegal value for SYMTHRSH").str());
      ro[kRoptSymThresh] = r;
      break;
    }
    case 66: io[kOptModel] = kKeyIncore; break;
    case 67: io[kOptMemOverride] = 1; break;
    case 68: io[kOptPrintCoords] = 1; break;
    case 70: setsavefileflag_(); break;
    case 71: io[kOptModel] = kKeyTestMemory; break;
    case 72: io[kOptNoSuff] = 1; break;
    case 74: io[kOptKeepSym] = 1; break;
    case 78: io[kOptUhf] = 1; break;
    case 79: opt.basis = ov::fmt::A("ABASIS", kBasisNameWidth); break;
    case 80: {
      const double r = v.real();
      if (r < 0 || r > 1) fail_free(ov::fmt::FreeLine().text(" Illegal value for JKRATIO").str());
      ro[kRoptJkRatio] = r;
      break;
    }
    case 81:
      if (v.is("UNRESTRICT", 10)) io[kOptUhf] = 1;
      else if (v.is("RESTRICT", 8)) io[kOptUhf] = 0;
      else fail_free(ov::fmt::FreeLine().text(" Illegal value for SCF= ").text(v.text()).str());
      break;
    case 84:
      if (v.is("FROZEN", 6)) io[kOptMp2Window] = 0;
      else if (v.is("THAWED", 6)) io[kOptMp2Window] = 1;
      else fail_free(ov::fmt::FreeLine().text(" Illegal value for CORE= ").text(v.text()).str());
      break;
    case 89: opt.runtype = kRunEnergy; break;
    case 92:
      opt.availram_words = icnvt64_(v.text());
      io[kOptAvailRam] = clamp32(opt.availram_words);
      break;
    case 93: io[kOptModel] = kKeyHybrid; break;
    case 0: basis_or_unknown(key, opt); break;
    default: break;  // rows that set nothing (ORVANE, RERUN, DUMPINPUT, ...)
  }
}
}  // namespace

void relkey_(int32_t nkeys, const std::vector<std::string>& keys,
             const std::vector<std::string>& values, OptionRecord& opt) {
  set_defaults(opt);
  for (int32_t i = 0; i < nkeys; ++i) apply(keyword_row(keys[i]), keys[i], Keyword(values[i]), opt);

  int32_t* io = opt.iopt;
  if (opt.runtype > kRunEnergy && io[kOptMp2] > 0) {
    // MP2 with derivatives; analytic MP2 derivatives correlate all electrons.
    io[kOptMp2] += 2;
    if (io[kOptModel] == kKeyDirect) io[kOptNumerical] = 1;
    if (io[kOptUhf] == 1) io[kOptNumerical] = 1;
    if (io[kOptNumerical] == 0) io[kOptMp2Window] = 1;
  }
  if (io[kOptPreopt] != 0 && (io[kOptHessian] == 1 || io[kOptHessian] == 2 || io[kOptHessian] == 3)) {
    warn("Hessian read in, disabling preoptimization");
    io[kOptPreopt] = 0;
  }
}

void chkopts_(OptionRecord& opt, int32_t charge, int32_t mult, int32_t natoms, const int32_t* z) {
  int32_t* io = opt.iopt;
  int64_t n = -static_cast<int64_t>(charge);
  for (int32_t a = 0; a < natoms; ++a) n += z[a];
  const bool n_odd = n % 2 != 0;
  if (n_odd) {
    if (io[kOptUhf] == 0) input_fail("Number of electrons incompatible with RHF procedure");
    io[kOptUhf] = 1;
  }
  if (io[kOptUhf] == 2) io[kOptUhf] = 0;
  if (mult < 1 || (mult % 2 != 0) == n_odd)
    input_fail("Specified multiplicity is impossible in this molecule");
  if (mult > 1) io[kOptUhf] = 1;
  if (io[kOptGuess] == 0) io[kOptGuess] = opt.basis.compare(0, 4, "STO-") == 0 ? kGuessHuckel : kGuessRetired;
  // Damping only with the CORE guess or DAMP.
  if (io[kOptNoDamp] == 0 && opt.ropt[kRoptDamp] == 0 && io[kOptGuess] != kGuessCore) io[kOptNoDamp] = 1;
  if (io[kOptMp2] == 1 && io[kOptConvSet] == 0) io[kOptConvSet] = 1, opt.ropt[kRoptConv] = 1e-8;
}
