// The option record: every choice of a job, filled from the keyword block by
// relkey_ and settled against the molecule by chkopts_.  The words keep their
// fixed numbers (the layout is the job's own record of its choices); code
// names them through IoptWord and RoptWord, never by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kNumOptionWords = 100;
inline constexpr int kBasisNameWidth = 15;
inline constexpr int kKeywordRows = 99;
inline constexpr int kKeywordRowWidth = 12;

// The integer option words, iopt[w].  Unlisted words stay 0.
enum IoptWord : int {
  kOptNoSym = 0,          // symmetry off (1): NOSYMTRY, NOMOVE, PARTIAL, a "+" basis
  kOptCartesianRead = 1,  // 0 once ovinput_ has read the Cartesian block; no reader
  kOptAbel = 2,           // use the largest Abelian subgroup (1): ABEL and the MP2 keywords
  kOptPrevArchive = 3,    // the previous archive is used (1)
  kOptUhf = 4,            // SCF kind: 0 restricted, 1 unrestricted, 2 decided by chkopts_
  kOptUnits = 5,          // input coordinates: 0 Angstrom, 1 bohr
  kOptSkipGuess = 6,      // 2 with GUESS=ALL; 1 when the caller hands in the orbitals
  kOptMaxCycles = 7,      // maximum SCF cycles (0 driver default, -1 set by CONVERGE)
  kOptConvSet = 8,        // SCF convergence test: 0 driver default, 1 CONVERGE, 2 ENERGY
  kOptNoDamp = 9,         // no damping (1); the factor is kRoptDamp
  kOptMp2 = 10,           // MP2: 0 none, 1 energy, 2 energy and density; +2 with derivatives
  kOptMp2Window = 11,     // MP2 window: 0 frozen core, 1 all electrons
  kOptPureD = 12,         // pure d functions (PURED)
  kOptSOnly = 13,         // s functions only (SONLY)
  kOptNoDiis = 14,        // no DIIS (1)
  kOptOptCycles = 15,     // maximum optimisation cycles (-1 set by CONVERGE)
  kOptTolGrad = 16,       // TOLG given (1), value kRoptTolGrad
  kOptTolBond = 17,       // TOLBOND given (1), value kRoptTolBond
  kOptTolAngle = 18,      // TOLANG given (1), value kRoptTolAngle
  kOptTolDihedral = 19,   // TOLDIH given (1), value kRoptTolDihedral
  kOptGuess = 20,         // guess, a GuessKind
  kOptTsopt = 21,         // transition-state search (1)
  kOptHessian = 22,       // Hessian source: 1, 3, 4, -4, 6 or 7 (previous archive)
  kOptMode = 23,          // the mode a transition-state search follows
  kOptMaxStep = 24,       // MAXSTEP given (1), value kRoptMaxStep
  kOptGdiis = 25,         // GDIIS given (1), value kRoptGdiis
  kOptPreopt = 26,        // pre-optimisation by a force field or semi-empirical method (2)
  kOptEigMin = 27,        // EIGMIN given (1), value kRoptEigMin
  kOptModel = 28,         // memory model, a MemoryKey value
  kOptPrintMo = 29,       // print the orbitals (1)
  kOptMp2Density = 30,    // MP2 density wanted (1)
  kOptStoStar = 33,       // the STO-3G* basis (1)
  kOptCheck = 34,         // CHECK (1)
  kOptDiisStart = 35,     // DIIS threshold given (1), value kRoptDiisStart
  kOptAlter = 36,         // orbital exchange: 1 A, 2 B, 3 AB, 4 MIX
  kOptStep = 37,          // optimisation step control: 1 REDUCE, 2 LINE
  kOptPath = 38,          // path guess: 1 LST, 2 QST
  kOptSmallMem = 39,      // SMALLMEM (1); the in-core store's layout word
  kOptAccept = 42,        // ACCEPT (1)
  kOptNumerical = 43,     // derivatives by finite differences (1)
  kOptConstrain = 44,     // constraint method: 1 Lagrange, 2 penalty, 3 default
  kOptSecondOrder = 45,   // SECON adds 1, MMOK adds 2
  kOptPrint = 49,         // print level 0-4 (1 normal, 2 verbose)
  kOptMemory = 50,        // MEMORY in bytes, clamped to 32 bits (read through memory_limit_bytes)
  kOptExtraMem = 52,      // extra words the memory model adds (EXTRAMEM)
  kOptTidySym = 53,       // tidy symmetry (1)
  kOptWord55 = 55,        // 1 by default; no keyword changes it and nothing reads it
  kOptAvailRam = 56,      // AVAILRAM, clamped to 32 bits (availram_words is read)
  kOptPrintCoords = 64,   // print the coordinates (1)
  kOptEchoArchive = 65,   // echo the previous archive while reading it (1); no keyword sets it
  kOptKeepSym = 73,       // KEEPSYM (1)
  kOptNoMove = 74,        // keep the input orientation (1)
  kOptNoSuff = 79,        // NOSUFF (1)
  kOptGradKind = 80,      // n of GRADIENT=n (0: a gradient after an SCF)
  kOptPartial = 87,       // partial minimisation (1)
  kOptFdFreq = 93,        // frequencies by differences: 0 central, 1 forward
  kOptFreq = 94,          // frequencies: 0 none, 1 wanted, 2 restart
  kOptMemOverride = 97,   // MEMOVERRIDE: larger basis-size estimates (1)
  kOptArchive = 98,       // archive: 0 none, 1 written, 2 also a copy per optimisation cycle
};

// The real option words, ropt[w].
enum RoptWord : int {
  kRoptConv = 8,          // SCF convergence threshold
  kRoptDamp = 9,          // damping factor, 0 to 1
  kRoptTolGrad = 16,      // gradient tolerance (TOLG)
  kRoptTolBond = 17,      // distance tolerance (TOLBOND)
  kRoptTolAngle = 18,     // angle tolerance (TOLANG)
  kRoptTolDihedral = 19,  // dihedral tolerance (TOLDIH)
  kRoptMaxStep = 24,      // largest optimisation step
  kRoptGdiis = 25,        // GDIIS tolerance factor
  kRoptEigMin = 27,       // smallest Hessian eigenvalue kept (EIGMIN)
  kRoptDiisStart = 35,    // error below which DIIS starts
  kRoptJkRatio = 48,      // JKRATIO, 0 to 1, default 1.0
  kRoptMemory = 50,       // MEMORY in bytes in full, 0 when MEMORY is not given
  kRoptSymThresh = 64,    // symmetry tolerance, above 0 and at most 1
  kRoptFdStep = 93,       // finite-difference step
};

// Values of kOptModel, as the keywords set it (the set-up then picks the
// driver, ov::setup's kModel values).
enum MemoryKey : int32_t {
  kKeyTestMemory = -2,  // estimate the memory only (TESTMEMORY)
  kKeyAutomatic = -1,   // the set-up chooses (default)
  kKeyIncore = 0,       // INCORE
  kKeyDirect = 1,       // DIRECT, DIRECTSCF, GRADIENT=n
  kKeyHybrid = 2,       // HYBRIDSCF
};

// Guess kinds of kOptGuess.
enum GuessKind : int32_t {
  kGuessCore = 1,     // the core Hamiltonian
  kGuessHuckel = 2,   // the extended Hueckel guess
  kGuessRetired = 3,  // what chkopts_ picks for a non-STO basis: the retired seguess_
  kGuessArchive = 4,  // the previous archive's orbitals
};

// The integrals and the SCF in the largest Abelian subgroup: ABEL, the MP2
// keywords, and any MP2 in force, as MP2DEN alone asks for one without the
// keyword that sets kOptAbel (the in-core MP2 reads a full store, which only
// the subgroup's replicated integrals give).
inline bool abelian_subgroup_only(const int32_t* iopt) { return iopt[kOptAbel] >= 1 || iopt[kOptMp2] > 0; }

// Run types.
inline constexpr int32_t kRunEnergy = 1;
inline constexpr int32_t kRunGradient = 2;
inline constexpr int32_t kRunOptimise = 3;

struct OptionRecord {
  int32_t iopt[kNumOptionWords] = {};  // words 0..99
  double ropt[kNumOptionWords] = {};   // words 0..99
  int32_t runtype = kRunEnergy;
  std::string basis = std::string(kBasisNameWidth, ' ');  // blank-padded to 15
  // MEMORY in bytes and AVAILRAM in 8-byte words.  Both exceed a 32-bit word
  // on today's machines, so these are the values the set-up and the memory
  // model read; kOptMemory and kOptAvailRam keep the figure clamped to 32 bits.
  int64_t memory_bytes = 15728640;
  int64_t availram_words = 0;
};

// Set to 1 by UNITS=AU: the coordinate tables then print bohr coordinates
// unconverted under the atomic-unit title.
extern int32_t print_fix;

// Rows of the keyword table, 12 characters each, blank-padded; row r is
// kKeywordTable[r - 1].
extern const char kKeywordTable[kKeywordRows][kKeywordRowWidth + 1];

// Resets opt to the defaults, then applies the key/value pairs (20-character
// blank-padded fields as getkey_ gives them) in order; ends with the
// post-pass.  Errors print their message and end through ovexit_ (1).
void relkey_(int32_t nkeys, const std::vector<std::string>& keys,
             const std::vector<std::string>& values, OptionRecord& opt);

// The MEMORY limit in bytes as the job gave it, whatever its size: the real
// word kRoptMemory when MEMORY was given (a double holds every megabyte
// count exactly), else the integer word kOptMemory (the 15 MB default, or
// what a caller set there).  ropt may be null.
int64_t memory_limit_bytes(const int32_t* iopt, const double* ropt);

// Settles the words that depend on the molecule (restricted or unrestricted,
// guess, damping, MP2 convergence) for the natoms real atoms of atomic
// numbers z.  An impossible charge/multiplicity ends through ovexit_ (1).
void chkopts_(OptionRecord& opt, int32_t charge, int32_t mult, int32_t natoms, const int32_t* z);
