// readguess_ on the committed archives and on edits of them: projection of
// an ab initio archive onto a larger basis, a semi-empirical archive
// expanded over its minimal basis, the gradient call, and every way an
// archive can fail.
//
// testdata/water_sto3g.ovarchive is the archive archive_roundtrip_test
// writes (water STO-3G RHF, psi4's STO-3G numbers); water_mndo.ovprevarc
// holds identity valence orbitals of an MNDO water, and MNDO.ovp its
// exponents (H zs 1.24, O zs = zp = 2.25).  psi4 figures: printed once by
// tools/psi4_projection_ref.py (Debian psi4 1.3.2, water at 0.529177249
// angstrom per bohr, c1, Cartesian functions).
#include "abinitio/frame/options.h"
#include "abinitio/scf/archive_guess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/frame/archive.h"
#include "abinitio/scf/archive_guess_testkit.h"
#include "abinitio/scf/projection.h"

using namespace guess_testing;

namespace {

// psi4 basis_projection of the water STO-3G RHF orbitals onto 6-31G:
// D = C C^T over the five occupied columns, row by row (13 x 13).
constexpr double kD631Psi4[13 * 13] = {
    1.0442114229, -0.1090940316, 0.0000000000, 0.0000000000, 0.0381524116, -0.1134014322, 0.0000000000, 0.0000000000, 0.0105493865, -0.0097632043, 0.0013043078, -0.0097632043, 0.0013043078,
    -0.1090940316, 0.2717344487, 0.0000000000, 0.0000000000, -0.1402646071, 0.2987772797, 0.0000000000, 0.0000000000, -0.0453440580, -0.0084498064, -0.0260121840, -0.0084498064, -0.0260121840,
    0.0000000000, 0.0000000000, 0.6257549747, 0.0000000000, 0.0000000000, 0.0000000000, 0.2629502547, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000,
    0.0000000000, 0.0000000000, 0.0000000000, 0.2186819451, 0.0000000000, 0.0000000000, 0.0000000000, 0.1114858839, 0.0000000000, 0.1396577760, 0.0696904935, -0.1396577760, -0.0696904935,
    0.0381524116, -0.1402646071, 0.0000000000, 0.0000000000, 0.3835859987, -0.1182339218, 0.0000000000, 0.0000000000, 0.1656791274, 0.1229400100, 0.0760761003, 0.1229400100, 0.0760761003,
    -0.1134014322, 0.2987772797, 0.0000000000, 0.0000000000, -0.1182339218, 0.3327486272, 0.0000000000, 0.0000000000, -0.0333965527, 0.0043693916, -0.0214027268, 0.0043693916, -0.0214027268,
    0.0000000000, 0.0000000000, 0.2629502547, 0.0000000000, 0.0000000000, 0.0000000000, 0.1104950647, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000,
    0.0000000000, 0.0000000000, 0.0000000000, 0.1114858839, 0.0000000000, 0.0000000000, 0.0000000000, 0.0568364357, 0.0000000000, 0.0711987018, 0.0355287962, -0.0711987018, -0.0355287962,
    0.0105493865, -0.0453440580, 0.0000000000, 0.0000000000, 0.1656791274, -0.0333965527, 0.0000000000, 0.0000000000, 0.0726143227, 0.0556200207, 0.0329802367, 0.0556200207, 0.0329802367,
    -0.0097632043, -0.0084498064, 0.0000000000, 0.1396577760, 0.1229400100, 0.0043693916, 0.0000000000, 0.0711987018, 0.0556200207, 0.1346768564, 0.0692225959, -0.0437036165, -0.0197908736,
    0.0013043078, -0.0260121840, 0.0000000000, 0.0696904935, 0.0760761003, -0.0214027268, 0.0000000000, 0.0355287962, 0.0329802367, 0.0692225959, 0.0373422164, -0.0197908736, -0.0070763101,
    -0.0097632043, -0.0084498064, 0.0000000000, -0.1396577760, 0.1229400100, 0.0043693916, 0.0000000000, -0.0711987018, 0.0556200207, -0.0437036165, -0.0197908736, 0.1346768564, 0.0692225959,
    0.0013043078, -0.0260121840, 0.0000000000, -0.0696904935, 0.0760761003, -0.0214027268, 0.0000000000, -0.0355287962, 0.0329802367, -0.0197908736, -0.0070763101, 0.0692225959, 0.0373422164,
};

// psi4: the MNDO water's minimal-basis orbitals S_min^(-1/2) (entries
// below 1e-4 cut), columns 1-5, projected onto STO-3G: D, row by row.
constexpr double kDMndoPsi4[7 * 7] = {
    1.0695910366, -0.3263270873, 0.0000000000, 0.0000000000, -0.0371959222, 0.0655854228, 0.0655854228,
    -0.3263270873, 1.5871148858, 0.0000000000, 0.0000000000, 0.2594888093, -0.3873613698, -0.3873613698,
    0.0000000000, 0.0000000000, 1.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000,
    0.0000000000, 0.0000000000, 0.0000000000, 1.2409848631, 0.0000000000, -0.2589551100, 0.2589551100,
    -0.0371959222, 0.2594888093, 0.0000000000, 0.0000000000, 1.1275827509, -0.1898024094, -0.1898024094,
    0.0655854228, -0.3873613698, 0.0000000000, -0.2589551100, -0.1898024094, 0.1634652104, 0.0553933862,
    0.0655854228, -0.3873613698, 0.0000000000, 0.2589551100, -0.1898024094, 0.0553933862, 0.1634652104,
};

// Both texts are read once, before the first test starts, from paths relative to the working
// directory. slurp gives an empty string for a file it cannot open, so a run from another
// directory shows up later, in the tests that use the text. The tests edit copies and leave these
// two as they are.
const std::string kWaterArchive = slurp("testdata/water_sto3g.ovarchive");
const std::string kMndoArchive = slurp("testdata/water_mndo.ovprevarc");

// Everything not set here keeps its GuessJob default: five alpha and five beta electrons, a
// restricted, non-gradient call, and an empty S, for which run_guess computes the overlap itself.
// Tests change single fields of the returned job.
GuessJob water_job(const std::string& basis) {
  GuessJob g;
  g.z = kWater;
  g.xyz = water_xyz();
  g.basis = engine_basis(basis, kWater);
  return g;
}

// C is stored by columns, n rows each, and the first m columns are summed without a factor of two,
// as in the psi4 tables. A density does not change when an orbital flips its sign or the occupied
// orbitals mix among themselves, so it can be compared with another program's result where the
// coefficients could not.
std::vector<double> density(const std::vector<double>& C, int n, int m) {
  std::vector<double> D(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < m; ++k) D[i + n * j] += C[i + n * k] * C[j + n * k];
  return D;
}

TEST(ArchiveGuess, WaterStoArchiveProjectsOntoSixThirtyOneGAsPsi4Does) {
  JobFolder folder;
  folder.put_prevarc(kWaterArchive);
  GuessJob job = water_job("6-31G");
  job.iprint = 2;
  const GuessRun r = run_guess(job);
  // A code other than -1 means the job ended inside readguess_. The arrays may then still hold the
  // fill values of run_guess, so the test stops here instead of comparing them.
  ASSERT_EQ(r.code, -1) << r.text;
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.text, "\n  Guess from Archive\n");
  EXPECT_NEAR(r.energy, -74.96306313, 5e-11);  // as the archive writes it

  // Water in 6-31G has 13 functions: 1 + 4 + 4 on O and 2 on each H.
  const int n = 13;
  const std::vector<double> D = density(r.ca, n, 5);
  // D is indexed by columns and the table by rows. Both matrices are symmetric, so the two orders
  // name the same element.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(D[i + n * j], kD631Psi4[n * i + j], 1e-6) << i << " " << j;
  // Columns 6 to 13, elements 65 to 168, must be written as zeros. run_guess fills the array with
  // -7.0 beforehand, so a column left alone fails here.
  for (int k = 5 * n; k < n * n; ++k) EXPECT_EQ(r.ca[k], 0.0);

  // The projected orbitals are orthonormal in the current overlap, to the
  // accuracy of the eigen solver behind formv_ (it deflates once an
  // off-diagonal element is below 1e-9, which leaves about 1e-11 here).
  const std::vector<double> S = square_overlap(kWater, job.xyz, job.basis);
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b) {
      // One element of C^T S C: 1 on the diagonal and 0 elsewhere for orthonormal orbitals.
      double csc = 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) csc += r.ca[i + n * a] * S[i + n * j] * r.ca[j + n * b];
      EXPECT_NEAR(csc, a == b ? 1.0 : 0.0, 1e-10);
    }

  // tr(D S12 D_arch S12^T): the archive's occupied space as seen from the
  // projected one (psi4: 4.9772041397).
  const BasisArrays arc = psi4_sto3g(kWater);
  const std::vector<int32_t> f1 = first_functions(job.basis), f2 = first_functions(arc);
  // S12 has 13 rows for the current basis and 7 columns for the archive's, stored by columns:
  // element (j, k) is at j + 13 k.
  std::vector<double> S12(static_cast<size_t>(n) * 7);
  ovrlap12_({3, kWater.data(), job.xyz.data()},
            {job.basis.nshell, job.basis.shell_info.data(), f1.data(), job.basis.EXX.data(), job.basis.CXX.data(), n},
            {arc.nshell, arc.shell_info.data(), f2.data(), arc.EXX.data(), arc.CXX.data(), 7}, S12.data());
  // After the WAVEFUNC record come 7 orbital energies and then the 49 coefficients, so skipping 7
  // values lands on the first orbital.
  const std::vector<double> A = archive_list(kWaterArchive, "WAVEFUNC", 7, 49);
  const std::vector<double> Darc = density(A, 7, 5);
  double trace = 0.0;
  // Each term pairs one element of D with one of Darc through two elements of S12, 13 * 13 * 7 * 7
  // = 8281 terms. The sum adds up the squared overlaps between the two occupied sets. It would be
  // 5 if the larger basis could hold the archive's occupied space completely, so 4.977 measures
  // the small part lost.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < 7; ++k)
        for (int l = 0; l < 7; ++l) trace += D[i + n * j] * S12[j + n * k] * Darc[k + 7 * l] * S12[i + n * l];
  EXPECT_NEAR(trace, 4.9772041397, 1e-6);

  // The orbital energies are the archive's.
  const std::vector<double> e = archive_list(kWaterArchive, "WAVEFUNC", 0, 7);
  // Exact equality is intended: the energies are carried over as read and not recomputed for the
  // projected orbitals.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(r.ea[k], e[k]);
  // Functions per shell of the current basis, in shell order: O s, sp, sp, then two s shells on
  // each H. They add up to 13.
  EXPECT_EQ(r.counts, (std::vector<int32_t>{1, 4, 4, 1, 1, 1, 1}));
}

TEST(ArchiveGuess, MndoArchiveExpandsOverItsMinimalBasisAsPsi4Does) {
  JobFolder folder;
  // Holds the lock on the installation directory until the test ends, so a parallel test process
  // cannot replace or remove MNDO.ovp between writing it here and reading it in readguess_.
  ParameterFiles files;
  files.put_fixture("MNDO", "testdata/MNDO.ovp");
  folder.put_prevarc(kMndoArchive);
  const GuessRun r = run_guess(water_job("STO-3G"));
  ASSERT_EQ(r.code, -1) << r.text;
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.energy, 0.0);
  // Five columns cover all ten electrons, the O 1s pair included, although the semi-empirical
  // valence set of water has only six functions against the seven of the minimal basis.
  const std::vector<double> D = density(r.ca, 7, 5);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(D[i + 7 * j], kDMndoPsi4[7 * i + j], 1e-6) << i << " " << j;
}

TEST(ArchiveGuess, SemiEmpiricalModelsByTheirFirstCharacters) {
  const struct {
    const char* field;
    int32_t code;
  } cases[] = {{"MNDOD          ", 3}, {"MNDO           ", 0}, {"PM3D           ", 4}, {"PM3            ", 1},
               {"AM1            ", 2}, {"STO-3G         ", -1}, {"6-31G*         ", -1}, {"               ", -1}};
  // MNDOD and PM3D begin with the full names MNDO and PM3, so the longer names have to be told
  // apart before the shorter ones match. An ab initio basis name or a blank field gives -1, which
  // marks the archive as not semi-empirical.
  for (const auto& c : cases) EXPECT_EQ(ov::scf::se_model_code(c.field), c.code) << c.field;

  // A PM3 archive reads the PM3 file, not the MNDO one.
  JobFolder folder;
  ParameterFiles files;
  files.put_fixture("MNDO", "testdata/MNDO.ovp");
  // Both strings are 14 characters long, so the fields after the model name keep their columns.
  // Only MNDO.ovp exists at this point, so the error shows that the file is chosen by the
  // archive's model.
  folder.put_prevarc(edit(kMndoArchive, "RHF      MNDO ", "RHF      PM3  "));
  const GuessRun missing = run_guess(water_job("STO-3G"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(contains(missing.text, " Error Reading Semi-Empirical parameter file[\n")) << missing.text;
  // The MNDO numbers serve under the PM3 name because only the choice of file is checked here, not
  // the orbitals.
  files.put_fixture("PM3", "testdata/MNDO.ovp");
  EXPECT_EQ(run_guess(water_job("STO-3G")).flag, 0);
}

// One edited archive and what readguess_ must do with it.
struct BadCase {
  const char* name;
  // Takes the intact archive text and returns the damaged one, so the cases do not build on each
  // other.
  std::function<std::string(const std::string&)> edit;
  std::string basis;     // current basis
  int32_t code;          // exit code, -1: returns
  int32_t flag;          // when it returns
  std::vector<std::string> lines;  // printed, in this order
};

// k counts from 1, like the line numbers in the error messages. A k of 0 or past the end throws
// std::out_of_range instead of giving an empty line.
std::string line_of(const std::string& text, size_t k) { return lines_of(text).at(k - 1); }

// Two outcomes are kept apart. Where readguess_ returns with flag 1, the caller can go on without
// this guess, as with a missing section or a failed projection. Where it ends the job, the exit
// code tells the kind: 5 for most unreadable or inconsistent records, 3 for the unknown shell
// type, 86 for too many shells, and 1 for another atom count or a missing wavefunction.
TEST(ArchiveGuess, DamagedAndIncompleteArchives) {
  const std::string& w = kWaterArchive;
  auto at = [](int64_t line) { return "  ***ERROR*** Cannot read previous archive at line " + std::to_string(line); };
  const std::vector<BadCase> cases = {
      {"4 atoms", [&](const std::string& t) { return with_line(t, 3, "   4" + line_of(t, 3).substr(4)); }, "6-31G", 1,
       -1,
       {"", "  Call from READGUESS", "    System on archive file has   4 atoms", "    Current System has   3 atoms",
        "    Archive entry incompatible with current system"}},
      {"13 functions onto STO-3G",
       [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(4, 4, "  13")); }, "STO-3G", -1, 1,
       {" Cannot project a large basis set onto a small basis set"}},
      {"no BASIS", [&](const std::string& t) { return edit(t, "BASIS   \n", "BASES   \n"); }, "6-31G", -1, 1,
       {"", "  ***ERROR***  Basis set not found in Archive", "", "", "  Trying to read from nonexistent archive", ""}},
      {"no ENERGY", [&](const std::string& t) { return edit(t, "ENERGY  \n", "ENERGX  \n"); }, "6-31G", -1, 1,
       {"", "  ***ERROR***  Basis set not found in Archive", "", "", "  Trying to read from nonexistent archive", ""}},
      {"no WAVEFUNC", [&](const std::string& t) { return edit(t, "WAVEFUNC", "WAVEFUNK"); }, "6-31G", 1, -1,
       {"", "  Wavefunction not found on archive", ""}},
      {"cut inside the orbitals",
       [&](const std::string& t) {
         std::string head;
         for (size_t k = 1; k <= 50; ++k) head += line_of(t, k) + "\n";
         return head;
       },
       "6-31G", 5, -1,
       {at(51), "  Expected 3 numbers of the alpha orbital 5, found the end of the file"}},
      {"2 of 4 values on a line", [&](const std::string& t) { return with_line(t, 42, line_of(t, 42).substr(0, 38)); },
       "6-31G", 5, -1, {at(42)}},
      {"9 stored orbitals of 7", [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(24, 4, "   9")); },
       "6-31G", 5, -1, {at(3)}},
      {"job-line nbf 8", [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(4, 4, "   8")); },
       "6-31G", 5, -1,
       {at(3), "  Expected shells of 8 functions, as the job line says, found 7 functions in the shell records"}},
      {"primitive 11 + 3 of 12", [&](const std::string& t) { return with_line(t, 12, "   0   3  11   3   0"); }, "6-31G",
       5, -1, {at(12)}},
      {"atom 4", [&](const std::string& t) { return with_line(t, 12, "   0   3  10   4   0"); }, "6-31G", 5, -1,
       {at(12)}},
      {"atoms out of order",
       [&](const std::string& t) {
         return with_line(with_line(t, 11, "   0   3   7   3   0"), 12, "   0   3  10   2   0");
       },
       "6-31G", 5, -1, {at(12)}},
      {"****", [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(4, 4, "****")); }, "6-31G", 5,
       -1, {at(3)}},
      {"negative primitive count",
       [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(12, 4, "  -1")); }, "6-31G", 5, -1,
       {at(3)}},
      {"exponent not a number", [&](const std::string& t) { return edit(t, "   1.3070932000D+02", "   1.30709320xxD+02"); },
       "6-31G", 5, -1, {at(13)}},
      {"more shells than functions",
       [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(8, 4, "   9")); }, "6-31G", 86, -1,
       {at(3), "  Expected at most 7 shells for 7 functions, found 9 shells"}},
      {"shell of type 3", [&](const std::string& t) { return with_line(t, 9, "   3   3   1   1   0"); }, "6-31G", 3, -1,
       {at(9)}},
      {"two equal occupied orbitals",
       [&](const std::string& t) { return with_line(with_line(t, 44, line_of(t, 42)), 45, line_of(t, 43)); }, "6-31G",
       -1, 1, {"", "  Numerical instability detected in FORMV: ", " Error projecting wavefunction"}},
      {"fewer stored orbitals than occupied",
       [&](const std::string& t) { return with_line(t, 3, line_of(t, 3).replace(24, 4, "   4")); }, "6-31G", -1, 1,
       {" Error projecting wavefunction"}},
  };
  for (const BadCase& c : cases) {
    // A new folder for each case, so no archive of an earlier case is left to be read.
    JobFolder folder;
    folder.put_prevarc(c.edit(w));
    const GuessRun r = run_guess(water_job(c.basis));
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.text;
    // The flag has a meaning only when readguess_ returned; after an ended job it still holds its
    // start value.
    if (c.code == -1) {
      EXPECT_EQ(r.flag, c.flag) << c.name;
    }
    // The expected lines stand together, in order.
    const std::vector<std::string> got = r.lines();
    // std::search wants the lines as one unbroken run, so extra output before or after is accepted
    // but not in between. The empty strings in the tables stand for blank printed lines.
    auto it = std::search(got.begin(), got.end(), c.lines.begin(), c.lines.end());
    EXPECT_NE(it, got.end()) << c.name << "\n" << r.text;
  }

  JobFolder folder;
  // No PREVARC was put into this folder. Outside a gradient call that is not fatal: the flag
  // becomes 1 and the job goes on.
  const GuessRun none = run_guess(water_job("6-31G"));
  EXPECT_EQ(none.code, -1);
  EXPECT_EQ(none.flag, 1);
  EXPECT_EQ(none.text, "\n  Trying to read from nonexistent archive\n\n");
}

TEST(ArchiveGuess, SemiEmpiricalFailures) {
  JobFolder folder;
  folder.put_prevarc(kMndoArchive);
  {
    // The constructor removes parameter files left in the directory, so the model's file is sure
    // to be absent. The inner block must close before the next ParameterFiles is made: flock
    // treats each open of the lock file as a separate holder, so a second object in the same
    // process would wait forever for the first.
    ParameterFiles files;  // none
    const GuessRun r = run_guess(water_job("STO-3G"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.text, " Error Reading Semi-Empirical parameter file[\n")) << r.text;
  }
  ParameterFiles files;
  files.put("MNDO", "atnum 1\nzs 1.24\natnum 8\nzs 2.25\n");  // O without zp
  const GuessRun nozp = run_guess(water_job("STO-3G"));
  EXPECT_EQ(nozp.code, -1);
  EXPECT_EQ(nozp.flag, 1);
  size_t count = 0;
  // The comparison adds 1 for each matching line, so a message printed once per primitive is
  // counted and not merely found.
  for (const std::string& l : nozp.lines()) count += l == "  Use GUESS=CORE";
  EXPECT_EQ(count, 3u);  // the three primitives of the O 2p shell

  // Overwrites the incomplete file written above, so the next failures come from the system and
  // not from the missing zp.
  files.put_fixture("MNDO", "testdata/MNDO.ovp");
  GuessJob cs = water_job("STO-3G");
  // Only the nuclear charge changes. The basis arrays remain those built for water, and the atom
  // count still agrees with the archive, so that check does not stop the run first.
  cs.z[0] = 55;
  const GuessRun r55 = run_guess(cs);
  EXPECT_EQ(r55.code, 1);
  EXPECT_TRUE(contains(r55.text, "\n  Use of SE MOs from archive not possible for this system\n\n")) << r55.text;

  // Six functions: water STO-3G without the O 1s shell.
  GuessJob six = water_job("STO-3G");
  BasisArrays& b = six.basis;
  // Five numbers per shell: type, primitive count, first primitive, atom, pure mark. With the
  // three O 1s primitives gone, the first primitives 4, 7 and 10 become 1, 4 and 7, while the
  // atoms keep their numbers.
  b.shell_info = {1, 3, 1, 1, 0, 0, 3, 4, 2, 0, 0, 3, 7, 3, 0};
  b.EXX.erase(b.EXX.begin(), b.EXX.begin() + 3);
  // Each primitive has four coefficients, so 3 primitives take 12 entries here against 3 in EXX.
  // The counts below must agree with the shortened arrays: 9 primitives, and 4 + 1 + 1 = 6
  // functions.
  b.CXX.erase(b.CXX.begin(), b.CXX.begin() + 12);
  b.nshell = 3;
  b.nprim = 9;
  b.nbf = 6;
  const GuessRun small = run_guess(six);
  EXPECT_EQ(small.code, 1);
  EXPECT_TRUE(contains(small.text, "\n  Problem in READGUESS\n    Current basis has   6 functions\n"
                                   "    minimal basis has   7 functions\n    Basis \"expansion\" not possible\n"))
      << small.text;
}

TEST(ArchiveGuess, FewerStoredOrbitalsGetEnergiesAboveTheLastOnes) {
  JobFolder folder;
  const std::vector<double> e = archive_list(kWaterArchive, "WAVEFUNC", 0, 7);
  // With 5 stored orbitals there is a gap between the last two to continue from; with 1 there is
  // none, and the step falls back to 0.
  for (int32_t m : {5, 1}) {
    folder.put_prevarc(with_line(kWaterArchive, 3, line_of(kWaterArchive, 3).replace(24, 4, "   " + std::to_string(m))));
    GuessJob job = water_job("6-31G");
    // The occupied count is lowered together with the stored one, because a projection with fewer
    // stored orbitals than occupied ones fails.
    job.nalpha = job.nbeta = m;
    const GuessRun r = run_guess(job);
    ASSERT_EQ(r.flag, 0) << r.text;
    const double step = m >= 2 ? e[m - 1] - e[m - 2] : 0.0;
    double expected = e[m - 1];
    for (int k = m + 1; k <= 7; ++k) {
      // Each missing level lies the last gap plus 0.1 above the one before. For m = 1 that gives
      // e[0] + 0.1 for the second level up to e[0] + 0.6 for the seventh. The sum is built up step
      // by step, and EXPECT_DOUBLE_EQ leaves room for a few units of rounding.
      expected += step + 0.1;
      EXPECT_DOUBLE_EQ(r.ea[k - 1], expected) << m << " " << k;
    }
    for (int k = 8; k <= 13; ++k) EXPECT_EQ(r.ea[k - 1], -7.0);  // beyond the archive: untouched
  }
}

// A water archive in the engine's 3-21G (13 functions, like 6-31G).
std::string write_321g_archive(const JobFolder& folder) {
  const BasisArrays b = engine_basis("3-21G", kWater);
  // The array sizes below, 169 = 13 * 13 and 13, rest on this count.
  EXPECT_EQ(b.nbf, 13);
  std::vector<double> c(169, 0.0), ev(13, 0.0);
  // Unit-matrix orbitals with energies from -1.0 to 0.2 in steps of 0.1. They are no solution for
  // water, which is enough for a test that expects the basis to be refused.
  for (int k = 0; k < 13; ++k) c[k + 13 * k] = 1.0, ev[k] = -1.0 + 0.1 * k;
  int32_t iopt[kNumOptionWords] = {};
  const double energies[2] = {-75.5, 0.0};
  // Three characters without a terminating zero, so this must not be handled as a C string.
  char group[3] = {'C', 'N', 'V'};
  const std::vector<double> xyz = water_xyz();
  wrarc_({.title1 = "ORVANE archive",
          .title2 = "water 3-21G",
          .runtype = 1,
          .ncentres = 3,
          .ian = kWater.data(),
          .xyz = xyz.data(),
          .basis = "3-21G",
          .nbf = b.nbf,
          .nshell = b.nshell,
          .shells = b.shell_info.data(),
          .nprim = b.nprim,
          .exx = b.EXX.data(),
          .cxx = b.CXX.data(),
          .iopt = iopt,
          .nmo = 13,
          .energies = energies,
          .eva = ev.data(),
          .ca = c.data(),
          .evb = ev.data(),
          .cb = c.data(),
          .group = group,
          .order = 2});
  // wrarc_ writes to the ARCHIVE path that the live JobFolder has set through the command line, so
  // the folder must exist during the call. The file is read back as text for the caller to place
  // as PREVARC.
  return slurp(folder.archive());
}

TEST(ArchiveGuess, GradientCallCopiesTheArchiveOrbitalsOfTheSameBasisOnly) {
  JobFolder folder;
  folder.put_prevarc(kWaterArchive);
  GuessJob same;
  same.z = kWater;
  same.xyz = water_xyz();
  // The exponents and coefficients must be those stored in the archive, since a gradient call
  // accepts only an identical basis.
  same.basis = psi4_sto3g(kWater);
  same.igrad = -1;  // as the job dispatch passes it
  same.uhf = true;
  const GuessRun r = run_guess(same);
  ASSERT_EQ(r.code, -1) << r.text;
  EXPECT_EQ(r.flag, 0);
  // All 49 coefficients match exactly, the empty orbitals included: nothing is projected or
  // orthonormalised again, unlike the ordinary call, which sets the columns above the occupied
  // ones to zero.
  EXPECT_EQ(r.ca, archive_list(kWaterArchive, "WAVEFUNC", 7, 49));
  // The archive is restricted and the job unrestricted, so the beta orbitals are a copy of the
  // alpha ones.
  EXPECT_EQ(r.cb, r.ca);

  // 3-21G and 6-31G both have 13 functions for water, so comparing the counts would not reveal the
  // difference.
  folder.put_prevarc(write_321g_archive(folder));
  GuessJob larger = water_job("6-31G");
  larger.igrad = 1;
  const GuessRun other = run_guess(larger);
  EXPECT_EQ(other.code, 1);
  EXPECT_TRUE(contains(other.text, "  Reason for exit: Basis sets not identical in GRADIENT call")) << other.text;

  folder.drop_prevarc();
  GuessJob missing = water_job("6-31G");
  // The missing archive that an ordinary call answers with flag 1 ends the job in a gradient call.
  missing.igrad = 1;
  const GuessRun gone = run_guess(missing);
  EXPECT_EQ(gone.code, 1);
  EXPECT_TRUE(contains(gone.text, "  Trying to read from nonexistent archive")) << gone.text;
}

TEST(ArchiveGuess, CrlfArchivesReadAlikeAndThreeDigitExponentsRead) {
  JobFolder folder;
  ParameterFiles files;
  files.put_fixture("MNDO", "testdata/MNDO.ovp");
  for (const std::string* text : {&kWaterArchive, &kMndoArchive}) {
    // The address of the text tells which archive this is: the ab initio one is projected onto
    // 6-31G, the semi-empirical one expanded into STO-3G.
    const GuessJob job = water_job(text == &kWaterArchive ? "6-31G" : "STO-3G");
    folder.put_prevarc(*text);
    const GuessRun lf = run_guess(job);
    folder.put_prevarc(crlf(*text));
    const GuessRun cr = run_guess(job);
    ASSERT_EQ(lf.flag, 0) << lf.text;
    EXPECT_EQ(cr.flag, 0) << cr.text;
    // Compared bit for bit: a carriage return at the end of a record must not change any number
    // read.
    EXPECT_EQ(cr.ca, lf.ca);
    EXPECT_EQ(cr.ea, lf.ea);
    EXPECT_EQ(cr.energy, lf.energy);
  }
  // A coefficient of 1e-100 as the writer prints it.
  folder.put_prevarc(edit(kWaterArchive, "  -9.9413146100D-01", "   1.0000000000-100"));
  GuessJob same;
  same.z = kWater;
  same.xyz = water_xyz();
  same.basis = psi4_sto3g(kWater);
  // The gradient call copies the coefficients unchanged, so ca[0] shows directly how the edited
  // field was read. That field has no D before its three-digit exponent and keeps the 19-column
  // width.
  same.igrad = 1;
  const GuessRun r = run_guess(same);
  ASSERT_EQ(r.flag, 0) << r.text;
  EXPECT_EQ(r.ca[0], 1e-100);
}

TEST(ArchiveGuess, WorkOneWordShortEndsTheJobAndTheExactSizeRuns) {
  JobFolder folder;
  ParameterFiles files;
  files.put_fixture("MNDO", "testdata/MNDO.ovp");
  ov::scf::GuessWorkSizes abinitio;
  // The archive's 4 shells, 12 primitives and 7 functions, read into a current basis of 13
  // functions.
  abinitio.nshell = 4, abinitio.nprim = 12, abinitio.n = 7, abinitio.nbf = 13;
  abinitio.nalpha = abinitio.nbeta = 5;
  ov::scf::GuessWorkSizes mndo;  // the minimal basis bounds: 5 shells, 21 primitives
  mndo.nshell = 5, mndo.nprim = 21, mndo.n = 7, mndo.valence = 6, mndo.nbf = 7;
  mndo.nalpha = mndo.nbeta = 5;
  mndo.uhf = true;
  const struct {
    const std::string* text;
    const char* basis;
    ov::scf::GuessWorkSizes sizes;
  } cases[] = {{&kWaterArchive, "6-31G", abinitio}, {&kMndoArchive, "STO-3G", mndo}};
  for (const auto& c : cases) {
    folder.put_prevarc(*c.text);
    GuessJob job = water_job(c.basis);
    job.uhf = c.sizes.uhf;
    // guess_work_words must give the exact need, neither less nor more: this size has to run, and
    // one word less has to end the job with code 9. run_guess allocates just lwork words, so the
    // array has no spare room behind it.
    job.lwork = ov::scf::guess_work_words(c.sizes);
    EXPECT_EQ(run_guess(job).flag, 0) << c.basis;
    job.lwork -= 1;
    const GuessRun short_run = run_guess(job);
    EXPECT_EQ(short_run.code, 9) << c.basis;
    EXPECT_TRUE(contains(short_run.text, "Insufficient scratch space")) << short_run.text;
  }
}

}  // namespace

// Records cut short (a copy that stopped part-way, a hand edit) are refused
// with their line: the missing fields would otherwise read as zeros.
TEST(ArchiveGuess, RecordsCutShortAreRefused) {
  const std::string& w = kWaterArchive;
  auto at = [](int64_t line) { return "  ***ERROR*** Cannot read previous archive at line " + std::to_string(line); };
  // The returned function outlives this call, so it captures line and columns by value.
  auto cut = [](size_t line, size_t columns) {
    return [=](const std::string& t) { return with_line(t, line, line_of(t, line).substr(0, columns)); };
  };
  // The cuts fall inside fields or between them. Four 19-column fields make 76 columns, so 70
  // leaves 13 of the last one; 16 columns of a shell record hold four complete fields and no pure
  // mark. The first and last cases also fix the wording of the message.
  const std::vector<BadCase> cases = {
      {"exponent field cut", [&](const std::string& t) { return edit(t, "   1.3070932000D+02", "   1.30709"); },
       "6-31G", 5, -1,
       {at(13), "  Expected 1 number of primitive 1 (its exponent) (19 columns), found a record cut short at column 10: "
                "\"   1.30709\""}},
      {"coefficient line cut inside its last field", cut(14, 70), "6-31G", 5, -1, {at(14)}},
      {"shell record cut before its pure mark", cut(9, 16), "6-31G", 5, -1, {at(9)}},
      {"job line cut inside the model name", cut(3, 50), "6-31G", 5, -1, {at(3)}},
      {"file ends inside the last orbital line",
       [&](const std::string& t) {
         std::string head;
         for (size_t k = 1; k <= 50; ++k) head += line_of(t, k) + "\n";
         return head + line_of(t, 51).substr(0, 30);
       },
       "6-31G", 5, -1, {at(51)}},
      {"pure mark 2", [&](const std::string& t) { return with_line(t, 9, "   0   3   1   1   2"); }, "6-31G", 5, -1,
       {at(9), "  Expected a pure mark 0 or 1, found \"   0   3   1   1   2\""}},
  };
  for (const BadCase& c : cases) {
    JobFolder folder;
    folder.put_prevarc(c.edit(w));
    // No flag is checked, because every case in this table ends the job with code 5.
    const GuessRun r = run_guess(water_job(c.basis));
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.text;
    const std::vector<std::string> got = r.lines();
    auto it = std::search(got.begin(), got.end(), c.lines.begin(), c.lines.end());
    EXPECT_NE(it, got.end()) << c.name << "\n" << r.text;
  }
}
