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

// Each key of the input is looked up in a fixed table, and the row number found selects a small
// effect function that writes one or more words of the option record. The effects run in input
// order on a record just reset to defaults, so where two keywords write the same word the later
// one usually wins. Settings that depend on several keywords together are reconciled once the loop
// in relkey_ has finished. chkopts_ has to run after that, because it resolves values that relkey_
// leaves undecided, such as the SCF kind 2. The flag print_fix is kept outside the record:
// UNITS=AU raises it and the reset clears it.
int32_t print_fix = 0;

// The position in this table, counted from 1, is the row number used by kRows and the kRow
// constants, so inserting or removing an entry shifts the meaning of those after it. Entries are
// blank-padded to the full width because keys are compared at that width. The extra character
// holds the terminating null.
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
// Binary megabytes, 1024 * 1024 bytes; the default of 15728640 bytes is 15 of them.
constexpr int64_t kMegabyte = 1048576;

// Row number of the key (its first 12 characters, blank-padded), 0 if none.
int keyword_row(const std::string& key) {
  // Longer keys are cut to the width of the table: GEOMETRYCYCLES becomes GEOMETRYCYCL and finds
  // row 86.
  const std::string k = ov::fmt::A(key, kKeywordRowWidth);
  // The whole padded width must agree, so OPT does not match OPTCYCLE, and a shortened keyword is
  // not recognised.
  for (int r = 0; r < kKeywordRows; ++r)
    if (k == kKeywordTable[r]) return r + 1;
  // Rows count from 1, which leaves 0 free to tell apply that the key may be a basis name.
  return 0;
}

// A setting that needs 64 bits, kept in its 32-bit word as far as it fits.
int32_t clamp32(int64_t v) {
  // Out-of-range values saturate instead of wrapping: 4294967296 is stored as 2147483647, so a
  // large size never turns negative.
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

// Used where the message is printed as it stands and the job then ends through ovexit_ with 1,
// instead of going through input_fail.
[[noreturn]] void fail_free(const std::string& line) {
  ov::out::write_line(line);
  ovexit_(1);
}

const char kTolMessage[] = "A negative value for an optimization convergence criterion has been specified";

// Holds one keyword value at a fixed width of 20 characters, so the comparisons and heads can
// address columns without checking the length. The count passed to is() sets how strict a test is:
// is("ALL", 3) accepts whatever follows ALL, while is("A", 2) also demands a blank after the A.
class Keyword {
 public:
  explicit Keyword(const std::string& value) : m_v(ov::fmt::A(value, 20)) {}
  // The padding gives an empty value a first character to look at. A value that starts with a
  // blank counts as blank too, whatever follows.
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

// Assigning a fresh record first keeps settings of an earlier call from leaking into this one.
// print_fix has to be reset separately because it is not part of the record.
void set_defaults(OptionRecord& opt) {
  opt = OptionRecord{};
  opt.runtype = kRunEnergy;
  opt.basis = ov::fmt::A("STO-3G", kBasisNameWidth);
  int32_t* io = opt.iopt;
  // The value 2 means that the input has not chosen between restricted (0) and unrestricted (1);
  // chkopts_ decides from the electron count and the multiplicity.
  io[kOptUhf] = 2;
  io[kOptGuess] = kGuessArchive;
  io[kOptModel] = kKeyAutomatic;
  io[kOptPrint] = 1;
  io[kOptMemory] = 15728640;  // 15 MB
  io[kOptWord55] = 1;
  io[kOptArchive] = 1;
  opt.ropt[kRoptJkRatio] = 1.0;
  // The same figure as the integer memory word above; the MEMORY keyword likewise updates both.
  opt.memory_bytes = 15728640;
  opt.availram_words = 0;
  print_fix = 0;
}

// The MP2 window of MP2, UMP2 and RMP2: blank or FC frozen core, FU all.
bool mp2_window(const Keyword& v, const char* name, bool& all) {
  // The answer travels in the reference argument. The return value is true on both paths that
  // return, and the callers ignore it.
  if (v.blank() || v.is("FC", 2)) {
    all = false;
    return true;
  }
  if (v.is("FU", 2)) {
    all = true;
    return true;
  }
  // No return follows, so the function relies on input_fail not coming back.
  input_fail(std::string("Invalid ") + name + " window specified: " + v.head(5));
}

// A key that is no row: a basis-set name, or an error.
void basis_or_unknown(const std::string& key, OptionRecord& opt) {
  // The key is taken at 20 characters here, not at the table width of 12, so that longer basis
  // names and the error message keep more of the text.
  const std::string k = ov::fmt::A(key, 20);
  if (k.compare(0, 4, "STO-") == 0 || k.compare(0, 2, "3-") == 0 || k.compare(0, 2, "6-") == 0) {
    opt.basis = k.substr(0, kBasisNameWidth);
    // The star has to come directly after STO-3G: 6-31G* does not set this word.
    if (k.compare(0, 7, "STO-3G*") == 0) opt.iopt[kOptStoStar] = 1;
    if (opt.basis.find('+') != std::string::npos) opt.iopt[kOptNoSym] = 1;  // symmetry off for diffuse sets
    return;
  }
  input_fail("Unrecognizable keyword: " + k);
}

// The effect of one keyword row on the option record.
using Effect = void (*)(const Keyword& v, OptionRecord& o);

// An SCF kind, and the MP2 keywords with their window.
void hf(const Keyword&, OptionRecord& o) { o.iopt[kOptUhf] = 2; }
void uhf(const Keyword&, OptionRecord& o) { o.iopt[kOptUhf] = 1; }
void rhf(const Keyword&, OptionRecord& o) { o.iopt[kOptUhf] = 0; }
// The SCF kind goes back to undecided, so an RHF or UHF given earlier is dropped and one given
// later holds. Unlike UMP2 and RMP2, this leaves the numerical-derivative word alone.
void mp2(const Keyword& v, OptionRecord& o) {
  bool all = false;
  mp2_window(v, "MP2", all);
  int32_t* io = o.iopt;
  io[kOptAbel] = 1, io[kOptUhf] = 2, io[kOptMp2] = 1, io[kOptMp2Window] = all ? 1 : 0;
}
// UMP2 and RMP2 differ from MP2 in the SCF kind and in the numerical
// derivatives of the frozen-core window.
void mp2_of_kind(const Keyword& v, OptionRecord& o, const char* name, int32_t kind) {
  bool all = false;
  mp2_window(v, name, all);
  int32_t* io = o.iopt;
  io[kOptAbel] = 1, io[kOptUhf] = kind, io[kOptMp2] = 1, io[kOptMp2Window] = all ? 1 : 0;
  // Assigned in both cases, so keyword order counts: UMP2=FU clears the word that an earlier
  // OPT=NUMERICAL set, while an OPT=NUMERICAL that comes later sets it again.
  io[kOptNumerical] = all ? 0 : 1;
}
void ump2(const Keyword& v, OptionRecord& o) { mp2_of_kind(v, o, "UMP2", 1); }
void rmp2(const Keyword& v, OptionRecord& o) { mp2_of_kind(v, o, "RMP2", 0); }
// The value 2 replaces the plain 1 of MP2, so MP2DEN has to follow the MP2 keyword to last.
// relkey_ adds 2 for a derivative run, which gives 4 here and 3 for plain MP2.
void mp2den(const Keyword&, OptionRecord& o) { o.iopt[kOptMp2] = 2, o.iopt[kOptMp2Density] = 1; }
// Writes the same two words as mp2_of_kind, so it takes effect over UMP2 or RMP2 only when it
// comes after them.
void thaw(const Keyword&, OptionRecord& o) { o.iopt[kOptMp2Window] = 1, o.iopt[kOptNumerical] = 0; }
void scf_kind(const Keyword& v, OptionRecord& o) {
  // Eight characters are enough for the restricted choice, so RESTRICT and RESTRICTED are both
  // accepted.
  if (v.is("UNRESTRICT", 10)) o.iopt[kOptUhf] = 1;
  else if (v.is("RESTRICT", 8)) o.iopt[kOptUhf] = 0;
  else fail_free(ov::fmt::FreeLine().text(" Illegal value for SCF= ").text(v.text()).str());
}
// Changes the correlation window alone; THAW also clears the numerical-derivative word.
void core(const Keyword& v, OptionRecord& o) {
  if (v.is("FROZEN", 6)) o.iopt[kOptMp2Window] = 0;
  else if (v.is("THAWED", 6)) o.iopt[kOptMp2Window] = 1;
  else fail_free(ov::fmt::FreeLine().text(" Illegal value for CORE= ").text(v.text()).str());
}

// The SCF: cycles, convergence, damping, guess, DIIS.
void max_scf_cycles(const Keyword& v, OptionRecord& o) {
  // Serves MAXCYCLE, SCFCYCLES and SCFCYCLE. Zero is accepted, and a later CONVERGE=0 treats it as
  // not given.
  const int32_t n = v.integer();
  if (n < 0) input_fail("A negative value has been specified for the maximum number of SCF cycles");
  o.iopt[kOptMaxCycles] = n;
}
void converge(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  if (r < 0) input_fail("A negative value has been specified for the SCF convergence criterion");
  int32_t* io = o.iopt;
  double* ro = o.ropt;
  // A zero criterion stores no threshold. It fills in the cycle limits and the damping factor only
  // where they are still zero, so MAXCYCLE=20 before it stays 20, and MAXCYCLE after it replaces
  // the -1.
  if (r == 0) {
    if (io[kOptOptCycles] == 0) io[kOptOptCycles] = -1;
    if (io[kOptMaxCycles] == 0) io[kOptMaxCycles] = -1;
    if (ro[kRoptDamp] == 0) ro[kRoptDamp] = 0.75;
  } else {
    io[kOptConvSet] = 1, ro[kRoptConv] = r;
  }
}
void energy(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  if (r < 0) input_fail("A negative value has been specified for the SCF convergence criterion");
  // The flag is 2 here and 1 for CONVERGE, which tells apart the two keywords that share the
  // threshold word. A zero value becomes 1e-8.
  o.iopt[kOptConvSet] = 2;
  o.ropt[kRoptConv] = r == 0 ? 1e-8 : r;
}
void damp(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  // Both ends of the range 0 to 1 are allowed. A stored 0 looks the same as no DAMP at all when
  // chkopts_ decides whether to switch damping off.
  if (r > 1 || r < 0) input_fail("An SCF damping factor of " + ov::fmt::F(r, 4, 2) + " is inappropriate");
  o.ropt[kRoptDamp] = r;
}
void nodamp(const Keyword&, OptionRecord& o) { o.iopt[kOptNoDamp] = 1; }
void guess(const Keyword& v, OptionRecord& o) {
  int32_t* io = o.iopt;
  // ALL writes a separate word and leaves the kind of guess as it was, so it can be combined with
  // another GUESS keyword.
  if (v.is("ALL", 3)) io[kOptSkipGuess] = 2;
  else if (v.is("CORE", 4)) io[kOptGuess] = kGuessCore;
  else if (v.is("HUCKEL", 6)) io[kOptGuess] = kGuessHuckel;
  else if (v.is("SE", 2) || v.is("AM1", 3) || v.is("PM3", 3) || v.is("MNDO", 4) || v.is("READ", 6))
    io[kOptGuess] = kGuessArchive;
  else
    input_fail("Invalid guess option specified: " + v.head(20));
}
void nodiis(const Keyword&, OptionRecord& o) { o.iopt[kOptNoDiis] = 1; }
void diis(const Keyword& v, OptionRecord& o) {
  // A blank value leaves the DIIS start as it is, and so does a number that is zero or negative in
  // the branch below; neither ends the job.
  if (v.blank()) return;
  if (v.is("ALL", 3)) {
    o.iopt[kOptDiisStart] = 1, o.ropt[kRoptDiisStart] = 1000000.0;
  } else {
    const double r = v.real();
    if (r > 0) o.iopt[kOptDiisStart] = 1, o.ropt[kRoptDiisStart] = r;
  }
}
// Shares its word with EXCHANGE, which stores 1 to 3, so the last of the two keywords decides.
void mix(const Keyword&, OptionRecord& o) { o.iopt[kOptAlter] = 4; }
void exchange(const Keyword& v, OptionRecord& o) {
  int32_t* io = o.iopt;
  // Comparing two characters keeps A apart from AB; with one character the first test would also
  // take AB, and the value 3 could not be reached.
  if (v.blank() || v.is("A", 2)) io[kOptAlter] = 1;
  else if (v.is("B", 2)) io[kOptAlter] = 2;
  else if (v.is("AB", 2)) io[kOptAlter] = 3;
  else input_fail("Invalid EXCHANGE option specified: " + v.head(5));
}
void jkratio(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  if (r < 0 || r > 1) fail_free(ov::fmt::FreeLine().text(" Illegal value for JKRATIO").str());
  o.ropt[kRoptJkRatio] = r;
}

// The run type and the optimiser.
void gradient(const Keyword& v, OptionRecord& o) {
  o.runtype = kRunGradient;
  const int32_t n = v.integer();
  // A positive number also selects the direct memory model. relkey_ does not count this as a
  // request for DIRECT, so it does not by itself make MP2 derivatives numerical.
  if (n > 0) o.iopt[kOptGradKind] = n, o.iopt[kOptModel] = kKeyDirect;
}
// OPT and TSOPT; a frequency restart runs no optimisation.
void optimise(const Keyword& v, OptionRecord& o, bool ts) {
  // RESTART stores 2 in this word. The early return covers RESTART before OPT, and restart itself
  // resets the run type for the opposite order.
  if (o.iopt[kOptFreq] == 2) return;
  o.runtype = kRunOptimise;
  if (ts) o.iopt[kOptTsopt] = 1;
  if (v.is("NUMERICAL", 9)) o.iopt[kOptNumerical] = 1;
}
void opt(const Keyword& v, OptionRecord& o) { optimise(v, o, false); }
void tsopt(const Keyword& v, OptionRecord& o) { optimise(v, o, true); }
// Only the run type goes back to energy; optimiser settings already stored stay in the record.
void sopt(const Keyword&, OptionRecord& o) { o.runtype = kRunEnergy; }
void freq(const Keyword& v, OptionRecord& o) {
  if (!(v.blank() || v.is("CD", 2) || v.is("FD", 2)))
    input_fail("Invalid FREQ option specified: " + v.head(5));
  // Raised only from 0, so that FREQ after RESTART does not overwrite the 2 that marks a restart.
  if (o.iopt[kOptFreq] == 0) o.iopt[kOptFreq] = 1;
  o.iopt[kOptFdFreq] = v.is("FD", 2) ? 1 : 0;
}
void fd(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  if (r <= 0) input_fail("Invalid stepsize for finite-differences, terminating");
  o.ropt[kRoptFdStep] = r;
}
void restart(const Keyword&, OptionRecord& o) {
  o.iopt[kOptFreq] = 2, o.runtype = kRunEnergy, o.iopt[kOptNumerical] = 0, o.iopt[kOptTsopt] = 0;
}
void opt_cycles(const Keyword& v, OptionRecord& o) {
  const int32_t n = v.integer();
  if (n <= 0) input_fail("A negative or zero number of optimization cycles has been specified");
  o.iopt[kOptOptCycles] = n;
}
// TOLG, TOLBOND, TOLANG, TOLDIH (and EIGMIN): flag word w, value word rw.
void tolerance(const Keyword& v, OptionRecord& o, IoptWord w, RoptWord rw) {
  // The separate flag lets a tolerance given as zero be told from one that was not given. Negative
  // values end the job.
  const double r = v.real();
  if (r < 0) input_fail(kTolMessage);
  o.iopt[w] = 1;
  o.ropt[rw] = r;
}
void tolg(const Keyword& v, OptionRecord& o) { tolerance(v, o, kOptTolGrad, kRoptTolGrad); }
void tolbond(const Keyword& v, OptionRecord& o) { tolerance(v, o, kOptTolBond, kRoptTolBond); }
void tolang(const Keyword& v, OptionRecord& o) { tolerance(v, o, kOptTolAngle, kRoptTolAngle); }
void toldih(const Keyword& v, OptionRecord& o) { tolerance(v, o, kOptTolDihedral, kRoptTolDihedral); }
void eigmin(const Keyword& v, OptionRecord& o) { tolerance(v, o, kOptEigMin, kRoptEigMin); }
void hess(const Keyword& v, OptionRecord& o) {
  // The first matching entry wins, so a longer choice must stand before its own prefix. With READ
  // ahead of READCART, the value READCART would match on four characters and store 7 instead of 3.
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
      o.iopt[kOptHessian] = c.hessian;
      // Choices without preopt do not clear this word. After HESS=PM3 and then HESS=READCART the
      // record holds preopt 2 with Hessian 3, which relkey_ settles by a warning and a reset.
      if (c.preopt) o.iopt[kOptPreopt] = 2;
      return;
    }
  input_fail("Invalid HESS option specified: " + v.head(15));
}
void mode(const Keyword& v, OptionRecord& o) {
  const int32_t n = v.integer();
  if (n <= 0)
    input_fail("The number of the mode to be followed in a transition state optimization has "
               "been specified as zero or negative");
  o.iopt[kOptMode] = n;
}
void maxstep(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  if (r <= 0) input_fail("A negative or zero step size for optimization has been specified");
  o.iopt[kOptMaxStep] = 1, o.ropt[kRoptMaxStep] = r;
}
void gdiis(const Keyword& v, OptionRecord& o) {
  o.iopt[kOptGdiis] = 1;
  // ALL is tested before the conversion because it is not a number; a numeric value may be zero
  // but not negative.
  if (v.is("ALL", 3)) {
    o.ropt[kRoptGdiis] = 100000.0;
  } else {
    const double r = v.real();
    if (r < 0) input_fail("A negative GDIIS tolerance factor has been specified");
    o.ropt[kRoptGdiis] = r;
  }
}
void step(const Keyword& v, OptionRecord& o) {
  if (v.is("REDUCE", 6)) o.iopt[kOptStep] = 1;
  else if (v.is("LINE", 4)) o.iopt[kOptStep] = 2;
  else input_fail("Invalid STEP option specified: " + v.head(6));
}
void constrain(const Keyword& v, OptionRecord& o) {
  // The value 3 stays for a blank or unrecognised choice, which is not treated as an error.
  o.iopt[kOptConstrain] = 3;
  if (v.is("LAGRANGE", 8)) o.iopt[kOptConstrain] = 1;
  else if (v.is("PENALTY", 7)) o.iopt[kOptConstrain] = 2;
}
// LST and QST both ask for the previous archive and differ only in the path word, 1 or 2, so the
// later of them decides the path.
void lst(const Keyword&, OptionRecord& o) { o.iopt[kOptPrevArchive] = 1, o.iopt[kOptPath] = 1; }
void qst(const Keyword&, OptionRecord& o) { o.iopt[kOptPrevArchive] = 1, o.iopt[kOptPath] = 2; }
// Stores the same Hessian value as HESS=READ and HESS=ARCH and also asks for the previous archive.
// FINDBEST shares this effect.
void preopt(const Keyword&, OptionRecord& o) { o.iopt[kOptPrevArchive] = 1, o.iopt[kOptHessian] = 7; }
void readgeom(const Keyword&, OptionRecord& o) { o.iopt[kOptPrevArchive] = 1; }
void partial(const Keyword&, OptionRecord& o) { o.iopt[kOptPartial] = 1, o.iopt[kOptNoSym] = 1; }
void accept(const Keyword&, OptionRecord& o) { o.iopt[kOptAccept] = 1; }
// SECON adds 1 and MMOK adds 2 to one word, so giving each once yields 3 in either order.
void secon(const Keyword&, OptionRecord& o) { o.iopt[kOptSecondOrder] += 1; }
void mmok(const Keyword&, OptionRecord& o) { o.iopt[kOptSecondOrder] += 2; }

// Geometry, symmetry and basis.
void nosymtry(const Keyword&, OptionRecord& o) { o.iopt[kOptNoSym] = 1; }
void nomove(const Keyword&, OptionRecord& o) { o.iopt[kOptNoSym] = 1, o.iopt[kOptNoMove] = 1; }
void abel(const Keyword&, OptionRecord& o) { o.iopt[kOptAbel] = 1; }
void tidysym(const Keyword&, OptionRecord& o) { o.iopt[kOptTidySym] = 1; }
void keepsym(const Keyword&, OptionRecord& o) { o.iopt[kOptKeepSym] = 1; }
void symthrsh(const Keyword& v, OptionRecord& o) {
  const double r = v.real();
  // Zero is refused and 1 is accepted.
  if (r <= 0 || r > 1) fail_free(ov::fmt::FreeLine().text(" Illegal value for SYMTHRSH").str());
  o.ropt[kRoptSymThresh] = r;
}
void units(const Keyword& v, OptionRecord& o) {
  if (v.is("ANG", 3)) {
    o.iopt[kOptUnits] = 0;
  } else if (v.is("AU", 2)) {
    o.iopt[kOptUnits] = 1;
    print_fix = 1;
  } else {
    // A wrong unit does not end the job; the unit set so far stays in force.
    warn("Invalid units:" + v.head(8) + "  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable");
  }
}
void xbasis(const Keyword&, OptionRecord& o) { o.basis = ov::fmt::A("XBASIS", kBasisNameWidth); }
void abasis(const Keyword&, OptionRecord& o) { o.basis = ov::fmt::A("ABASIS", kBasisNameWidth); }
void pured(const Keyword&, OptionRecord& o) { o.iopt[kOptPureD] = 1; }
void sonly(const Keyword&, OptionRecord& o) { o.iopt[kOptSOnly] = 1; }
void nosuff(const Keyword&, OptionRecord& o) { o.iopt[kOptNoSuff] = 1; }

// Output, archive and memory.
void printmo(const Keyword&, OptionRecord& o) { o.iopt[kOptPrintMo] = 1; }
void check(const Keyword&, OptionRecord& o) { o.iopt[kOptCheck] = 1; }
void printlev(const Keyword& v, OptionRecord& o) {
  // The words are tested before the number: NORMAL equals level 1, VERBOSE equals 2, and other
  // values must convert to 0 through 4.
  if (v.is("NORMAL", 6)) {
    o.iopt[kOptPrint] = 1;
  } else if (v.is("VERBOSE", 7)) {
    o.iopt[kOptPrint] = 2;
  } else {
    const int32_t n = v.integer();
    if (n < 0 || n > 4) input_fail("Invalid print level specified");
    o.iopt[kOptPrint] = n;
  }
}
void printcoords(const Keyword&, OptionRecord& o) { o.iopt[kOptPrintCoords] = 1; }
// The archive word is 1 by default, 0 after NOARC and 2 after OPTLOG; the later keyword wins.
void noarc(const Keyword&, OptionRecord& o) { o.iopt[kOptArchive] = 0; }
void optlog(const Keyword&, OptionRecord& o) { o.iopt[kOptArchive] = 2; }
// Acts through a call and leaves the option record untouched, so set_defaults does not undo it.
void savefiles(const Keyword&, OptionRecord&) { setsavefileflag_(); }
// DIRECT, INCORE, HYBRIDSCF and TESTMEMORY write one word, so the last one given selects the
// model. DIRECTSCF uses this effect as well.
void direct(const Keyword&, OptionRecord& o) { o.iopt[kOptModel] = kKeyDirect; }
void incore(const Keyword&, OptionRecord& o) { o.iopt[kOptModel] = kKeyIncore; }
void hybridscf(const Keyword&, OptionRecord& o) { o.iopt[kOptModel] = kKeyHybrid; }
void testmemory(const Keyword&, OptionRecord& o) { o.iopt[kOptModel] = kKeyTestMemory; }
void smallmem(const Keyword&, OptionRecord& o) { o.iopt[kOptSmallMem] = 1; }
void memoverride(const Keyword&, OptionRecord& o) { o.iopt[kOptMemOverride] = 1; }
void memory(const Keyword& v, OptionRecord& o) {
  // Read as 64 bits because the byte count can pass the 32-bit range.
  const int64_t n = icnvt64_(v.text());
  if (n < 0) input_fail("A negative value has been specified for the maximum memory use");
  // Checked by division before multiplying, since the product itself could overflow. The largest
  // accepted value is 8796093022207 megabytes.
  if (n > std::numeric_limits<int64_t>::max() / kMegabyte)
    input_fail("Error while attempting to convert \"" + ov::fmt::rtrim(v.text()) + "\" to an integer");
  // MEMORY=4096 gives 4294967296 bytes: the integer word below saturates at 2147483647 while the
  // real word keeps the full figure. The conversion to double is exact, because a multiple of 2 to
  // the 20th below 2 to the 63rd needs at most 43 significant bits.
  o.memory_bytes = n * kMegabyte;
  o.iopt[kOptMemory] = clamp32(o.memory_bytes);
  // The drivers see only the option records: the full figure travels in
  // the real word, never clamped to 2 GiB.
  o.ropt[kRoptMemory] = static_cast<double>(o.memory_bytes);
}
void extramem(const Keyword& v, OptionRecord& o) {
  const int32_t n = v.integer();
  if (n < 0) input_fail("Invalid extra memory request");
  o.iopt[kOptExtraMem] = n;
}
void availram(const Keyword& v, OptionRecord& o) {
  // Stored without the megabyte scaling that MEMORY applies; the 32-bit word holds the same count,
  // saturated.
  o.availram_words = icnvt64_(v.text());
  o.iopt[kOptAvailRam] = clamp32(o.availram_words);
}
// Prints a notice and changes nothing, so the job goes on.
void parallel(const Keyword&, OptionRecord&) {
  ov::out::write_line(ov::fmt::FreeLine().text(" PARALLEL not supported on this architecture").str());
}

// The keyword rows and their effects.  Rows that are absent set nothing:
// C (60, the continuation marker of keyword lines), DUMPINPUT, ORVANE,
// RERUN, USEINCORE<, SCFTOLERANCE, NO_PROPARC, SKIPPROP, SMALLMOLECUL,
// SMALLMEMORY and the placeholders.
struct Row {
  int row;
  Effect effect;
};
// The rows that set the memory-model word.
constexpr int kRowDirectScf = 43, kRowDirect = 51, kRowIncore = 66, kRowTestMemory = 71, kRowHybridScf = 93;
// Entries are found by number, not by position, and several keywords may share an effect: 78 is
// UNRESTRICT and runs uhf, 91 is VIB and runs freq. A number here must stay in step with
// kKeywordTable.
constexpr Row kRows[] = {
    {1, hf},              {2, uhf},             {3, mp2},             {4, ump2},
    {5, nosymtry},        {6, max_scf_cycles},  {7, converge},        {8, damp},
    {9, nodamp},          {10, thaw},           {11, units},          {12, xbasis},
    {13, pured},          {14, sonly},          {15, gradient},       {16, opt},
    {17, tsopt},          {18, freq},           {19, printmo},        {20, check},
    {21, mp2den},         {22, opt_cycles},     {23, tolg},           {24, tolbond},
    {25, tolang},         {26, toldih},         {27, guess},          {28, nodiis},
    {29, abel},           {30, hess},           {31, mode},           {32, maxstep},
    {33, gdiis},          {34, noarc},          {35, nomove},         {36, lst},
    {37, smallmem},       {38, qst},            {39, printlev},       {40, energy},
    {41, rhf},            {42, rmp2},           {43, direct},         {44, diis},
    {45, fd},             {46, partial},        {47, accept},         {48, step},
    {49, mix},            {50, exchange},       {51, direct},         {52, secon},
    {53, eigmin},         {54, preopt},         {55, mmok},           {56, readgeom},
    {57, restart},        {58, constrain},      {59, memory},         {61, parallel},
    {62, extramem},       {63, tidysym},        {64, optlog},         {65, symthrsh},
    {66, incore},         {67, memoverride},    {68, printcoords},    {70, savefiles},
    {71, testmemory},     {72, nosuff},         {73, preopt},         {74, keepsym},
    {78, uhf},            {79, abasis},         {80, jkratio},        {81, scf_kind},
    {82, max_scf_cycles}, {83, max_scf_cycles}, {84, core},           {86, opt_cycles},
    {87, tolg},           {88, tolbond},        {89, sopt},           {91, freq},
    {92, availram},       {93, hybridscf},
};

// A row in the table without an entry in kRows falls through the loop, so its keyword is accepted
// and has no effect. Only row 0 can lead to the unknown-keyword error.
void apply(int row, const std::string& key, const Keyword& v, OptionRecord& opt) {
  if (row == 0) return basis_or_unknown(key, opt);
  for (const Row& r : kRows)
    if (r.row == row) return r.effect(v, opt);
}
}  // namespace

// The two vectors run in parallel, and both must hold at least nkeys entries. A blank value is
// passed on as it is, and each effect decides what it means.
void relkey_(int32_t nkeys, const std::vector<std::string>& keys,
             const std::vector<std::string>& values, OptionRecord& opt) {
  set_defaults(opt);
  // Whether the memory-model word was last set by DIRECT or DIRECTSCF, not
  // by GRADIENT=n or the default: only a direct model the input asks for
  // makes MP2 derivatives numerical, so the gradient files of "MP2
  // GRADIENT=1" are analytic.
  bool direct_asked = false;
  for (int32_t i = 0; i < nkeys; ++i) {
    const int row = keyword_row(keys[i]);
    apply(row, keys[i], Keyword(values[i]), opt);
    // Follows the input order just as the model word does: DIRECT and then INCORE ends as false,
    // INCORE and then DIRECT as true.
    if (row == kRowDirectScf || row == kRowDirect) direct_asked = true;
    if (row == kRowIncore || row == kRowHybridScf || row == kRowTestMemory) direct_asked = false;
  }

  int32_t* io = opt.iopt;
  // Done after the loop so that "MP2 OPT" and "OPT MP2" give the same result; neither effect alone
  // knows whether the other keyword is coming.
  if (opt.runtype > kRunEnergy && io[kOptMp2] > 0) {
    // MP2 with derivatives; analytic MP2 derivatives correlate all electrons.
    io[kOptMp2] += 2;
    if (io[kOptModel] == kKeyDirect && direct_asked) io[kOptNumerical] = 1;
    // Only an explicit unrestricted kind counts here. The undecided 2 is resolved later in
    // chkopts_, after this choice has been made.
    if (io[kOptUhf] == 1) io[kOptNumerical] = 1;
    // Must follow the two tests above, which can still make the derivatives numerical. MP2=FC with
    // OPT and analytic derivatives goes from window 0 to 1, whereas RMP2=FC has set the numerical
    // word and keeps its frozen core.
    if (io[kOptNumerical] == 0) io[kOptMp2Window] = 1;
  }
  if (io[kOptPreopt] != 0 && (io[kOptHessian] == 1 || io[kOptHessian] == 2 || io[kOptHessian] == 3)) {
    warn("Hessian read in, disabling preoptimization");
    io[kOptPreopt] = 0;
  }
}

// Expects a record already filled by relkey_ and changes it in place; z must hold natoms nuclear
// charges.
void chkopts_(OptionRecord& opt, int32_t charge, int32_t mult, int32_t natoms, const int32_t* z) {
  int32_t* io = opt.iopt;
  // Widened before the sign change, so that even the smallest 32-bit charge can be negated.
  int64_t n = -static_cast<int64_t>(charge);
  for (int32_t a = 0; a < natoms; ++a) n += z[a];
  // Comparing with 0 instead of 1 also handles a negative count, where the remainder is -1.
  const bool n_odd = n % 2 != 0;
  if (n_odd) {
    // Only an explicit RHF (0) is refused. The undecided 2 becomes unrestricted: water with charge
    // 1 has 10 - 1 = 9 electrons and ends with kind 1.
    if (io[kOptUhf] == 0) input_fail("Number of electrons incompatible with RHF procedure");
    io[kOptUhf] = 1;
  }
  // Reached with 2 only for an even count, since the odd case has just been set to 1.
  if (io[kOptUhf] == 2) io[kOptUhf] = 0;
  // An odd count needs an even multiplicity and the reverse: 9 electrons allow 2 but not 1, and 10
  // electrons allow 1 or 3 but not 2.
  if (mult < 1 || (mult % 2 != 0) == n_odd)
    input_fail("Specified multiplicity is impossible in this molecule");
  // A multiplicity above 1 makes the calculation unrestricted even when RHF was given.
  if (mult > 1) io[kOptUhf] = 1;
  // Has to come before the damping test, which depends on the final kind of guess.
  if (io[kOptGuess] == 0) io[kOptGuess] = opt.basis.compare(0, 4, "STO-") == 0 ? kGuessHuckel : kGuessRetired;
  // Damping only with the CORE guess or DAMP.
  if (io[kOptNoDamp] == 0 && opt.ropt[kRoptDamp] == 0 && io[kOptGuess] != kGuessCore) io[kOptNoDamp] = 1;
  // Tests for exactly 1, so the tighter default goes to plain MP2 energies; MP2DEN (2) and the
  // derivative runs (3 or 4) are not touched. A threshold from CONVERGE or ENERGY is kept.
  if (io[kOptMp2] == 1 && io[kOptConvSet] == 0) io[kOptConvSet] = 1, opt.ropt[kRoptConv] = 1e-8;
}

int64_t memory_limit_bytes(const int32_t* iopt, const double* ropt) {
  // The real word is preferred because it is not saturated. With a null ropt or a word that is not
  // positive, the 32-bit figure is used instead.
  if (ropt && ropt[kRoptMemory] > 0.0) return static_cast<int64_t>(ropt[kRoptMemory]);
  return iopt[kOptMemory];
}
