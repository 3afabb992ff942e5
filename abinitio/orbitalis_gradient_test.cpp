// Gradient runs of the built engine, as a new user and the job driver start
// them: the table, the gradient files, symmetry on and off, the memory
// models, partial gradients, the Gradfeed mode, the gradient of a stored
// wave function, and the runs that end without a gradient.
//
// References: testdata/hf_gradients.txt, written once by Debian's psi4
// 1.3.2 from testdata/hf_gradients.psi4 (the examples' geometries in their
// input orientation, bohr at 0.529177249 Angstrom), E(HF) and the gradient
// in hartree/bohr.
#include <cmath>
#include <cstring>
#include <map>

#include "abinitio/drivers/psi4_gradients_testing.h"
#include "abinitio/orbitalis_testkit.h"

namespace {

using ov::drivers::testing::Psi4Gradient;
const std::map<std::string, Psi4Gradient>& psi4_gradients() {
  // Tests run in abinitio/.
  static const std::map<std::string, Psi4Gradient> table =
      ov::drivers::testing::read_psi4_gradients("testdata/hf_gradients.txt");
  return table;
}
const Psi4Gradient& psi4(const std::string& molecule, const std::string& basis) {
  return psi4_gradients().at(molecule + " " + basis);
}

// The H2O2 example's molecule with its keyword line and FROZEN block
// replaced (frozen empty: no block).
std::string h2o2(const std::string& keywords, const std::string& frozen = "", bool dummy_first = false) {
  std::string t = keywords + "\nHydrogen peroxide\n0 1\n";
  if (dummy_first) t += "X 3 3 3\n";
  t += "O 0 0.725 0\nO 0 -0.725 0\nH 0.9 0.9 0.25\nH -0.85 -0.92 0.30\nENDCART\n";
  if (!frozen.empty()) t += "FROZEN\n" + frozen + "\nENDFROZEN\n";
  return t;
}

// The gradient files of a job: JBGRAD's energy and rows, QCGRAD's values.
struct GradientFiles {
  bool jb = false, qc = false;
  bool layout = false;  // JBGRAD's lines as they must be
  double energy = 0.0;
  std::vector<double> rows, records;
  size_t qc_bytes = 0;
};
GradientFiles read_gradient_files(const std::string& base, size_t natoms) {
  GradientFiles f;
  std::ifstream jb(base + "_g.jb");
  f.jb = jb.is_open();
  std::vector<std::string> l;
  for (std::string s; std::getline(jb, s);) l.push_back(s);
  f.layout = l.size() == natoms + 4 && l[0] == "$energy" && l[2] == "$gradient" && l.back() == "$end" &&
             l[1].size() == 30 && l[1].substr(0, 10) == std::string(10, ' ');
  if (l.size() >= 2) f.energy = std::atof(l[1].c_str());
  for (size_t k = 3; k + 1 < l.size(); ++k) {
    f.layout = f.layout && l[k].size() == 70 && l[k].substr(0, 10) == std::string(10, ' ');
    for (int c = 0; c < 3; ++c) f.rows.push_back(std::atof(l[k].substr(10 + 20 * static_cast<size_t>(c), 20).c_str()));
  }
  std::ifstream qc(base + "_g.xyz", std::ios::binary);
  f.qc = qc.is_open();
  const std::string bytes((std::istreambuf_iterator<char>(qc)), std::istreambuf_iterator<char>());
  f.qc_bytes = bytes.size();
  for (size_t k = 0; k + 8 <= bytes.size(); k += 8) {
    uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(bytes[k + static_cast<size_t>(b)]);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    f.records.push_back(v);
  }
  return f;
}

// The rows of the "Cartesian gradient (a.u.)" table, each checked for its
// columns: symbol 5-6, atom number 7-9, F10.7 at 13-22, 26-35, 39-48.
std::vector<double> table_rows(const std::vector<std::string>& out, const std::vector<std::string>& symbols) {
  std::vector<double> g;
  for (size_t k = 0; k < out.size(); ++k) {
    if (out[k] != "                  Cartesian gradient (a.u.)") continue;
    for (size_t i = 0; i < symbols.size() && k + 4 + i < out.size(); ++i) {
      const std::string& r = out[k + 4 + i];
      EXPECT_EQ(r.size(), 48u) << r;
      if (r.size() < 48) return g;
      EXPECT_EQ(r.substr(4, 2), symbols[i]) << r;
      EXPECT_EQ(std::atoi(r.substr(6, 3).c_str()), static_cast<int>(i + 1)) << r;
      for (size_t c : {12u, 25u, 38u}) {
        EXPECT_EQ(r.substr(c - 3, 3), "   ") << r;
        g.push_back(std::atof(r.substr(c, 10).c_str()));
      }
    }
    return g;
  }
  return g;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return 1e9;
  double d = 0.0;
  for (size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

const std::map<std::string, std::vector<std::string>> kSymbols = {
    {"water", {"O ", "H ", "H "}},
    {"ammonia", {"N ", "H ", "H ", "H "}},
    {"methyl", {"C ", "H ", "H ", "H "}},
    {"h2o2", {"O ", "O ", "H ", "H "}}};

const char* const kBases[] = {"STO-3G", "3-21G", "6-31G*"};
// The table's name of a basis and the keywords that ask for it: "6-31G*P"
// is 6-31G* with pure d shells.
const char* const kTableBases[] = {"STO-3G", "3-21G", "6-31G*", "6-31G*P"};
std::string basis_keywords(const std::string& basis) { return basis == "6-31G*P" ? "6-31G* PURED" : basis; }

}  // namespace

class OrbitalisGradient : public Orbitalis {
 protected:
  Job gradient_job(const std::string& molecule, const std::string& keywords) {
    return job(molecule == "h2o2" ? h2o2(keywords) : example(molecule, keywords));
  }
  GradientFiles files(size_t natoms) { return read_gradient_files(T + "/job", natoms); }
  void remove_files() {
    fs::remove(T + "/job_g.jb");
    fs::remove(T + "/job_g.xyz");
  }
};

// GRADIENT=1 as a new user runs it: the files in the input orientation;
// GRADIENT alone: the table, no files.
TEST_F(OrbitalisGradient, FilesAndTableAgreeWithPsi4) {
  for (const auto& [molecule, symbols] : kSymbols)
    for (const char* basis : kTableBases) {
      const std::string what = molecule + "/" + basis;
      if (psi4_gradients().count(molecule + " " + basis) == 0) continue;
      const Psi4Gradient& ref = psi4(molecule, basis);
      remove_files();
      const Job j = gradient_job(molecule, "GRADIENT=1 INCORE " + basis_keywords(basis));
      ASSERT_EQ(j.code, 0) << what;
      EXPECT_EQ(reason(j), "  Reason for exit: Successful completion") << what;
      const GradientFiles f = files(symbols.size());
      ASSERT_TRUE(f.jb && f.qc) << what;
      EXPECT_TRUE(f.layout) << what;
      EXPECT_NEAR(f.energy, ref.energy, 1e-6) << what;
      EXPECT_LT(max_diff(f.rows, ref.g), 1e-5) << what;
      EXPECT_EQ(f.qc_bytes, 24 * symbols.size()) << what;
      EXPECT_LT(max_diff(f.records, f.rows), 1e-13) << what;

      remove_files();
      const Job t = gradient_job(molecule, "GRADIENT INCORE NOSYMTRY " + basis_keywords(basis));
      ASSERT_EQ(t.code, 0) << what;
      EXPECT_TRUE(has_line(t.out, "  Run type: Molecular gradient")) << what;
      EXPECT_LT(max_diff(table_rows(t.out, symbols), ref.g), 1e-5) << what;
      EXPECT_FALSE(fs::exists(T + "/job_g.jb")) << what;
      EXPECT_FALSE(fs::exists(T + "/job_g.xyz")) << what;
    }
}

// Symmetry on (C2v, C3v, D3h), off and Abelian only give one gradient; so
// do the direct and hybrid models (the radical runs direct under either).
TEST_F(OrbitalisGradient, SymmetryAndMemoryModelsAgree) {
  for (const char* molecule : {"water", "ammonia", "methyl"})
    for (const char* basis : kBases) {
      const size_t natoms = kSymbols.at(molecule).size();
      remove_files();
      const Job base = gradient_job(molecule, std::string("GRADIENT=1 INCORE NOSYMTRY ") + basis);
      ASSERT_EQ(base.code, 0) << molecule << basis;
      const GradientFiles ref = files(natoms);
      for (const char* keys : {"INCORE", "INCORE ABEL", "DIRECT", "HYBRIDSCF"}) {
        remove_files();
        const Job j = gradient_job(molecule, std::string("GRADIENT=1 ") + keys + " " + basis);
        ASSERT_EQ(j.code, 0) << molecule << basis << keys;
        const GradientFiles f = files(natoms);
        EXPECT_LT(max_diff(f.rows, ref.rows), 1e-6) << molecule << " " << basis << " " << keys;
      }
    }
}

// The direct model's table: no separate integral phase, a gradient phase.
TEST_F(OrbitalisGradient, DirectTimingTable) {
  const Job j = gradient_job("water", "GRADIENT DIRECT 3-21G PRINTLEV=2");
  ASSERT_EQ(j.code, 0);
  EXPECT_TRUE(has_line(j.out, "    TWOE          0.00               0.00"));
  EXPECT_TRUE(has_text(j.out, "    GRAD     "));
}

// PARTIAL with atom 4 frozen: rows 1-3 of the whole gradient, row 4 zero;
// a dummy centre first (FROZEN counts input centres) gives the same; FROZEN
// without PARTIAL gives every row.
TEST_F(OrbitalisGradient, PartialGradient) {
  for (const char* basis : kBases) {
    std::vector<double> want = psi4("h2o2", basis).g;
    std::fill(want.begin() + 9, want.end(), 0.0);
    for (bool dummy : {false, true}) {
      remove_files();
      const Job j = job(h2o2(std::string("GRADIENT=1 PARTIAL INCORE ") + basis, dummy ? "    5" : "    4", dummy));
      ASSERT_EQ(j.code, 0) << basis << dummy;
      EXPECT_TRUE(has_line(j.out, "  Partial minimization performed"));
      const std::vector<double> rows = table_rows(j.out, kSymbols.at("h2o2"));
      EXPECT_LT(max_diff(rows, want), 1e-5) << basis << dummy;
      ASSERT_TRUE(has_text(j.out, "    H   4    0.0000000    0.0000000    0.0000000")) << basis << dummy;
      EXPECT_LT(max_diff(files(4).rows, want), 1e-5) << basis << dummy;
    }
    remove_files();
    const Job all = job(h2o2(std::string("GRADIENT=1 INCORE ") + basis, "    4"));
    ASSERT_EQ(all.code, 0);
    EXPECT_LT(max_diff(files(4).rows, psi4("h2o2", basis).g), 1e-5) << basis;
  }
  // The example as it stands.
  std::ifstream in(std::string(EXAMPLES_DIR) + "/h2o2.ovinput");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Job ex = job(text);
  ASSERT_EQ(ex.code, 0);
  std::vector<double> want = psi4("h2o2", "3-21G").g;
  std::fill(want.begin() + 9, want.end(), 0.0);
  EXPECT_LT(max_diff(table_rows(ex.out, kSymbols.at("h2o2")), want), 1e-5);
}

// Under Gradfeed the stale files are replaced; without it a file that
// exists ends the job and is left alone.
TEST_F(OrbitalisGradient, GradfeedAndStaleFiles) {
  const std::string input = example("water", "GRADIENT=1 INCORE 3-21G");
  const Psi4Gradient& ref = psi4("water", "3-21G");
  for (const char* name : {"Gradfeed", "Gradfeed.exe"}) {
    write("w_g.ovinput", input);
    write("w_g.xyz", "junk\n");
    write("w_g.jb", "junk\n");
    fs::remove(T + "/w.verbose");
    ASSERT_EQ(run("cd '" + T + "' && \"$ORB\" " + name + " '*PATH*" + T + "/w'"), 0) << name;
    EXPECT_TRUE(has_line(lines("w.verbose"), "                  Cartesian gradient (a.u.)")) << name;
    const GradientFiles f = read_gradient_files(T + "/w", 3);
    EXPECT_LT(max_diff(f.rows, ref.g), 1e-5) << name;
    EXPECT_EQ(f.qc_bytes, 72u) << name;
  }
  write("w.ovinput", input);
  write("w_g.xyz", "junk\n");
  fs::remove(T + "/w_g.jb");
  ASSERT_EQ(run("cd '" + T + "' && \"$ORB\" '*PATH*" + T + "/w'"), 1);
  const std::vector<std::string> out = lines("w.txt");
  EXPECT_TRUE(has_text(out, " Error opening temporary gradient file " + T + "/w_g.xyz"));
  EXPECT_TRUE(has_text(out, "  Reason for exit: Internal file error"));
  EXPECT_EQ(lines("w_g.xyz"), std::vector<std::string>{"junk"});
  EXPECT_FALSE(fs::exists(T + "/w_g.jb"));
  // A JBGRAD that exists: the QCGRAD file just made goes again.
  fs::remove(T + "/w_g.xyz");
  write("w_g.jb", "junk\n");
  ASSERT_EQ(run("cd '" + T + "' && \"$ORB\" '*PATH*" + T + "/w'"), 1);
  EXPECT_FALSE(fs::exists(T + "/w_g.xyz"));
  EXPECT_EQ(lines("w_g.jb"), std::vector<std::string>{"junk"});
}

// GRADIENT=2: the gradient of the previous archive's wave function, no SCF.
TEST_F(OrbitalisGradient, GradientOfTheStoredWaveFunction) {
  for (const char* molecule : {"water", "methyl"}) {
    fs::remove(T + "/job.ovprevarc");
    remove_files();
    const Job first = gradient_job(molecule, "GRADIENT=1 INCORE 3-21G");
    ASSERT_EQ(first.code, 0) << molecule;
    const GradientFiles ref = files(kSymbols.at(molecule).size());
    fs::copy_file(T + "/job.ovarchive", T + "/job.ovprevarc", fs::copy_options::overwrite_existing);
    remove_files();
    const Job j = gradient_job(molecule, "GRADIENT=2 3-21G PRINTLEV=2");
    ASSERT_EQ(j.code, 0) << molecule;
    EXPECT_TRUE(has_line(j.out, "  Run type: Molecular gradient (no SCF)")) << molecule;
    EXPECT_TRUE(has_line(j.out, "  Guess from Archive")) << molecule;
    EXPECT_FALSE(has_text(j.out, "  Iter ")) << molecule;
    EXPECT_FALSE(has_text(j.out, "SCF converged")) << molecule;
    const GradientFiles f = files(kSymbols.at(molecule).size());
    EXPECT_LT(max_diff(f.rows, ref.rows), 1e-6) << molecule;
    EXPECT_NEAR(f.energy, archive_energy(first.arc), 1e-9) << molecule;
  }
  fs::remove(T + "/job.ovprevarc");
  remove_files();
  const Job none = gradient_job("water", "GRADIENT=2 3-21G");
  EXPECT_EQ(none.code, 1);
  EXPECT_FALSE(fs::exists(T + "/job_g.jb"));
  EXPECT_FALSE(fs::exists(T + "/job_g.xyz"));
}

// A failed SCF shows no gradient and writes no files; a Lagrange
// optimisation without constraints runs as an ordinary one.
TEST_F(OrbitalisGradient, RunsWithoutAGradient) {
  remove_files();
  const Job j = gradient_job("water", "GRADIENT=1 INCORE 3-21G MAXCYCLE=2");
  EXPECT_EQ(j.code, 22);
  EXPECT_FALSE(has_text(j.out, "Cartesian gradient"));
  EXPECT_FALSE(fs::exists(T + "/job_g.jb"));
  EXPECT_FALSE(fs::exists(T + "/job_g.xyz"));
  for (const char* keys : {"INCORE OPT CONSTRAIN=LAGRANGE", "GRADIENT INCORE OPT CONSTRAIN=LAGRANGE"}) {
    const Job r = gradient_job("water", keys);
    EXPECT_EQ(r.code, 0) << keys;
    EXPECT_TRUE(has_line(r.out, "  No constraints found")) << keys;
  }
}
