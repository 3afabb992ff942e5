// Whole-program MP2 energies of the built engine against psi4's figures
// (mp2/testdata/mp2_ref.txt, written by mp2/testdata/mp2_ref.psi4), as a new
// user runs the examples with MP2 keywords.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
    out.push_back(l);
  }
  return out;
}

// psi4's E(HF), E2, E(MP2) by job label ("water 6-31G* FC"), and the
// density invariants by molecule.
struct Reference {
  std::map<std::string, std::vector<double>> energies, density;
  Reference() {
    for (const std::string& l : read_lines(MP2_TESTDATA "/mp2_ref.txt")) {
      if (l.empty() || l[0] == '#') continue;
      std::istringstream in(l);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      if (words[0] == "density") {
        for (size_t k = 2; k < words.size(); ++k) density[words[1]].push_back(std::stod(words[k]));
        continue;
      }
      std::string label;
      std::vector<double> v;
      for (const std::string& w : words) {
        char* end = nullptr;
        const double x = std::strtod(w.c_str(), &end);
        if (*end == '\0')
          v.push_back(x);
        else
          label += (label.empty() ? "" : " ") + w;
      }
      energies[label] = v;
    }
  }
};

const Reference& reference() {
  static const Reference r;
  return r;
}

struct Job {
  int code = -1;
  std::vector<std::string> out, arc;
};

// The example `mol` with its keyword line replaced by `keys`, run in its own
// folder under the test's.
class Mp2Program : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovmp2XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override { fs::remove_all(T); }

  Job run(const std::string& mol, const std::string& keys, const std::string& name) {
    std::vector<std::string> in = read_lines(std::string(EXAMPLES_DIR) + "/" + mol + ".ovinput");
    in[0] = keys;
    return run_input(in, name);
  }
  // The input lines `in` run as job `name`.
  Job run_input(const std::vector<std::string>& in, const std::string& name) {
    {
      std::ofstream f(T + "/" + name + ".ovinput");
      for (const std::string& l : in) f << l << "\n";
    }
    const std::string cmd = "ORVANE_STATUS_FILE='" + T + "/" + name + ".st' '" + ORBITALIS_PATH + "' '*PATH*" + T +
                            "/" + name + "' </dev/null >/dev/null 2>&1";
    const int w = std::system(cmd.c_str());
    Job j;
    j.code = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    j.out = read_lines(T + "/" + name + ".txt");
    j.arc = read_lines(T + "/" + name + ".ovarchive");
    return j;
  }
  std::string T;
};

bool has_line(const std::vector<std::string>& l, const std::string& want) {
  for (const auto& x : l)
    if (x == want) return true;
  return false;
}
bool has_prefix(const std::vector<std::string>& l, const std::string& want) {
  for (const auto& x : l)
    if (x.compare(0, want.size(), want) == 0) return true;
  return false;
}

// The values of the archive section `label` (up to the next label line).
std::vector<double> section(const std::vector<std::string>& arc, const std::string& label) {
  std::vector<double> v;
  size_t k = 0;
  while (k < arc.size() && arc[k].compare(0, label.size(), label) != 0) ++k;
  for (++k; k < arc.size() && !arc[k].empty() && !std::isalpha(static_cast<unsigned char>(arc[k][0])); ++k) {
    std::string l = arc[k];
    for (char& c : l)
      if (c == 'D') c = 'E';
    std::istringstream in(l);
    for (double x; in >> x;) v.push_back(x);
  }
  return v;
}

// A successful energy job: the model line, the summary line, E(MP2)
// printed, the archive's method label and both ENERGY values within 1e-6.
void check_energy_job(const Job& j, const char* method, const char* model, const char* summary, double ehf,
                      double emp2) {
  EXPECT_EQ(j.code, 0);
  EXPECT_TRUE(has_line(j.out, "  Reason for exit: Successful completion"));
  EXPECT_TRUE(has_line(j.out, std::string("  Model: ") + model));
  EXPECT_TRUE(has_line(j.out, std::string("  ") + summary + " MP2 energy correction computed"));
  EXPECT_TRUE(has_prefix(j.out, "  E(MP2) = "));
  ASSERT_GE(j.arc.size(), 3u);
  EXPECT_EQ(j.arc[2].substr(33, 8), method);
  const std::vector<double> e = section(j.arc, "ENERGY");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(e[0], ehf, 1e-6);
  EXPECT_NEAR(e[1], emp2, 1e-6);
}

// E(HF) and E(MP2) within 1e-6 of psi4, the method label, the model line,
// the summary line and a successful end.
TEST_F(Mp2Program, EnergiesAgainstPsi4) {
  const struct {
    const char *mol, *keys, *ref, *method, *model, *summary;
  } cases[] = {
      {"water", "MP2 INCORE 6-31G*", "water 6-31G* FC", "RMP2(FC)", "RMP2(FC)/6-31G*", "Frozen-core"},
      {"ammonia", "MP2 INCORE 6-31G*", "ammonia 6-31G* FC", "RMP2(FC)", "RMP2(FC)/6-31G*", "Frozen-core"},
      {"formaldehyde", "MP2 INCORE 6-31G*", "formaldehyde 6-31G* FC", "RMP2(FC)", "RMP2(FC)/6-31G*", "Frozen-core"},
      {"water", "MP2", "water STO-3G FC", "RMP2(FC)", "RMP2(FC)/STO-3G", "Frozen-core"},
      {"water", "MP2=FU INCORE 6-31G*", "water 6-31G* FU", "RMP2(FU)", "RMP2(FU)/6-31G*", "Full"},
      {"water", "MP2 THAW INCORE 6-31G*", "water 6-31G* FU", "RMP2(FU)", "RMP2(FU)/6-31G*", "Full"},
      {"water", "PURED MP2 INCORE 6-31G*", "water 6-31G* FC PURED", "RMP2(FC)", "RMP2(FC)/6-31G*", "Frozen-core"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const std::vector<double>& want = reference().energies.at(c.ref);
    check_energy_job(run(c.mol, c.keys, "job" + std::to_string(n++)), c.method, c.model, c.summary, want[0], want[2]);
  }
}

// Square matrix inverse by Gauss-Jordan elimination with partial pivoting.
std::vector<double> inverse(std::vector<double> a, size_t n) {
  std::vector<double> b(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) b[i * n + i] = 1.0;
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    for (size_t k = 0; k < n; ++k) {
      std::swap(a[c * n + k], a[p * n + k]);
      std::swap(b[c * n + k], b[p * n + k]);
    }
    const double d = a[c * n + c];
    for (size_t k = 0; k < n; ++k) a[c * n + k] /= d, b[c * n + k] /= d;
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r * n + c];
      for (size_t k = 0; k < n; ++k) a[r * n + k] -= f * a[c * n + k], b[r * n + k] -= f * b[c * n + k];
    }
  }
  return b;
}

// P_MO = C^-1 P C^-T of a packed AO matrix P with the orbitals C (rows m,
// columns p, as archived after the n orbital energies).
std::vector<double> to_mo(const std::vector<double>& wf, const std::vector<double>& p2, size_t n) {
  std::vector<double> C(wf.begin() + long(n), wf.end()), P(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) P[i * n + j] = P[j * n + i] = p2[i * (i + 1) / 2 + j];
  // Read row-major, C holds C^T; its inverse C^-T read row-major is C^-1
  // by columns: C^-1(p, m) = CiT[m * n + p].
  const std::vector<double> CiT = inverse(C, n);
  std::vector<double> tmp(n * n, 0.0), Pmo(n * n, 0.0);
  for (size_t p = 0; p < n; ++p)
    for (size_t m = 0; m < n; ++m)
      for (size_t k = 0; k < n; ++k) tmp[p * n + k] += CiT[m * n + p] * P[m * n + k];
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q)
      for (size_t k = 0; k < n; ++k) Pmo[p * n + q] += tmp[p * n + k] * CiT[k * n + q];
  return Pmo;
}

// MP2DEN gives the energy of MP2 within 1e-9 and archives nbf(nbf+1)/2
// values of the correction P2.  With the overlap S = (C C^T)^-1 of the
// archived orbitals (C^T S C = 1) and the SCF density D = 2 C_occ C_occ^T:
// tr(P2 S) = 0, and tr((P2 S)^2), tr(P2 S D S) as psi4's orbitals give them.
// In the orbital basis P2_MO = C^-1 P2 C^-T, so tr((P2 S)^2) = tr(P2_MO^2)
// and tr(P2 S D S) = 2 sum over occupied i of P2_MO(i, i).
TEST_F(Mp2Program, DensityCorrection) {
  const struct {
    const char* mol;
    size_t nocc;
  } cases[] = {{"water", 5}, {"ammonia", 5}, {"formaldehyde", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mol);
    const Job e = run(c.mol, "MP2 INCORE 6-31G*", std::string(c.mol) + "_e");
    const Job d = run(c.mol, "MP2 MP2DEN INCORE 6-31G*", std::string(c.mol) + "_d");
    ASSERT_EQ(d.code, 0);
    EXPECT_TRUE(has_line(d.out, "  Frozen-core MP2 energy and density corrections computed"));
    const std::vector<double> ee = section(e.arc, "ENERGY"), ed = section(d.arc, "ENERGY");
    ASSERT_EQ(ed.size(), 2u);
    EXPECT_NEAR(ed[1], ee[1], 1e-9);
    EXPECT_TRUE(section(e.arc, "MP2DENS").empty());
    const std::vector<double> wf = section(d.arc, "WAVEFUNC"), p2 = section(d.arc, "MP2DENS");
    const size_t n = static_cast<size_t>(std::lround((std::sqrt(1.0 + 4.0 * double(wf.size())) - 1.0) / 2.0));
    ASSERT_EQ(wf.size(), n + n * n);
    ASSERT_EQ(p2.size(), n * (n + 1) / 2);
    const std::vector<double> Pmo = to_mo(wf, p2, n);
    double tr1 = 0.0, tr2 = 0.0, tr3 = 0.0;
    for (size_t p = 0; p < n; ++p) {
      tr1 += Pmo[p * n + p];
      if (p < c.nocc) tr3 += 2.0 * Pmo[p * n + p];
      for (size_t q = 0; q < n; ++q) tr2 += Pmo[p * n + q] * Pmo[q * n + p];
    }
    const std::vector<double>& want = reference().density.at(c.mol);
    EXPECT_NEAR(tr1, 0.0, 1e-10);
    EXPECT_NEAR(tr2, want[1], 1e-8);
    EXPECT_NEAR(tr3, want[2], 1e-8);
  }
}

// MP2DEN alone asks for MP2 without the keyword that sets ABEL: its SCF and
// integrals run in the largest Abelian subgroup all the same, so that the
// in-core MP2 reads a full store.  Water keeps its C2v, ammonia's C3v gives
// Cs.  (Before, the in-core MP2 read the skeleton store of the full group:
// water 3-21G E(MP2) -76.6955636 against -75.7060404.)
TEST_F(Mp2Program, DensityKeywordAloneRunsInTheAbelianSubgroup) {
  const struct {
    const char *mol, *keys, *ref, *subgroup;
  } cases[] = {
      {"water", "MP2DEN INCORE 6-31G*", "water 6-31G* FC", "  Abelian subgroup = CNV Order =  2 Nsymop =  4"},
      {"ammonia", "MP2DEN INCORE 6-31G*", "ammonia 6-31G* FC", "  Abelian subgroup = CS  Order =  1 Nsymop =  2"},
      {"water", "MP2DEN GRADIENT INCORE 6-31G*", "water 6-31G* FU", "  Abelian subgroup = CNV Order =  2 Nsymop =  4"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const Job j = run(c.mol, c.keys, "alone" + std::to_string(n++));
    ASSERT_EQ(j.code, 0);
    EXPECT_TRUE(has_line(j.out, c.subgroup));
    const std::vector<double> e = section(j.arc, "ENERGY");
    ASSERT_EQ(e.size(), 2u);
    const std::vector<double>& want = reference().energies.at(c.ref);
    EXPECT_NEAR(e[0], want[0], 1e-6);
    EXPECT_NEAR(e[1], want[2], 1e-6);
  }
  // The density is that of MP2 MP2DEN.
  const Job alone = run("water", "MP2DEN INCORE 6-31G*", "alone"), both = run("water", "MP2 MP2DEN INCORE 6-31G*", "both");
  const std::vector<double> pa = section(alone.arc, "MP2DENS"), pb = section(both.arc, "MP2DENS");
  ASSERT_EQ(pa.size(), 19u * 20u / 2u);
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t k = 0; k < pa.size(); ++k) EXPECT_NEAR(pa[k], pb[k], 1e-10) << k;
}

// MP2DEN asked with a run that computes no MP2 density (an optimisation, a
// gradient, the direct and hybrid models) says so in one line and archives
// none; asked with frequencies after an in-core single point, the archive
// carries that point's density beside the Hessian.  The optimisation and
// the gradient used to say nothing; the direct and hybrid models archived
// a section of zeros.
TEST_F(Mp2Program, DensityOnlyWhereComputed) {
  const std::string note = "  MP2DEN applies to single points under INCORE: no MP2 density is computed";
  const Job single = run("water", "MP2=FU MP2DEN INCORE 3-21G", "single");
  ASSERT_EQ(single.code, 0);
  const std::vector<double> p2 = section(single.arc, "MP2DENS");
  ASSERT_EQ(p2.size(), 13u * 14u / 2u);
  EXPECT_FALSE(has_line(single.out, note));
  const struct {
    const char* keys;
    bool density;
  } cases[] = {{"MP2=FU MP2DEN OPT INCORE 3-21G", false},
               {"MP2=FU MP2DEN GRADIENT INCORE 3-21G", false},
               {"MP2=FU MP2DEN HYBRIDSCF 3-21G", false},
               {"MP2=FU MP2DEN DIRECT 3-21G", false},
               {"MP2=FU MP2DEN FREQ INCORE 3-21G", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Job j = run("water", c.keys, "den" + std::to_string(n++));
    ASSERT_EQ(j.code, 0);
    EXPECT_EQ(has_line(j.out, note), !c.density);
    EXPECT_EQ(section(j.arc, "MP2DENS"), c.density ? p2 : std::vector<double>{});
    EXPECT_FALSE(j.arc.empty());
  }
}

// A failed SCF runs no MP2: code 22, E(HF) reported, no E(MP2) line, an
// archive marked failed whose second energy is 0.
TEST_F(Mp2Program, FailedScfRunsNoMp2) {
  const Job j = run("water", "MP2 INCORE 6-31G* MAXCYCLE=2", "fail");
  EXPECT_EQ(j.code, 22);
  EXPECT_TRUE(has_prefix(j.out, "  E(HF)  = "));
  EXPECT_FALSE(has_prefix(j.out, "  E(MP2)"));
  EXPECT_FALSE(has_prefix(j.out, "  Frozen-core MP2"));
  ASSERT_GE(j.arc.size(), 3u);
  EXPECT_EQ(j.arc[2].substr(28, 4), "  -1");
  const std::vector<double> e = section(j.arc, "ENERGY");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1], 0.0);
}

// MP2 gradients of the previous archive's Hartree-Fock orbitals
// (GRADIENT=2) are not built yet, on any model.
TEST_F(Mp2Program, StillRefused) {
  const struct {
    const char *mol, *keys;
  } cases[] = {{"water", "MP2 GRADIENT=2 INCORE"}, {"water", "MP2 GRADIENT=2 HYBRIDSCF"}, {"water", "MP2 GRADIENT=2"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const Job j = run(c.mol, c.keys, "ref" + std::to_string(n++));
    EXPECT_EQ(j.code, 1);
    EXPECT_TRUE(has_line(j.out, "  ***ERROR*** MP2 is not available yet"));
    EXPECT_FALSE(has_prefix(j.out, "  E(MP2)"));
  }
}

// MP2 frequencies that are not computed end the job with code 1 before any
// SCF, never as a success without frequencies: under the direct model (the
// automatic choice too) and for open shells with the frequency step's own
// line, frozen-core MP2 and RMP2 (whose gradients exist only numerically)
// with one line alike.  The first three used to end "Successful
// completion" after their line; the frozen-core one said "not available yet".
TEST_F(Mp2Program, FrequenciesNotComputedAreRefused) {
  const std::string direct = " DIRECT MP2 Frequencies are not supported at this time";
  const std::string frozen = "  ***ERROR*** Frozen-core MP2 frequencies are not computed: give THAW (or MP2=FU)";
  const struct {
    const char *mol, *keys;
    std::string line;
  } cases[] = {{"water", "MP2 STO-3G FREQ", direct},
               {"water", "MP2=FU 6-31G* FREQ DIRECT", direct},
               {"methyl", "UMP2 6-31G* FREQ INCORE", " UMP2 Frequencies are not supported at this time"},
               {"water", "MP2 6-31G* FREQ INCORE", frozen},
               {"water", "RMP2 6-31G* FREQ INCORE", frozen}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const Job j = run(c.mol, c.keys, "freq" + std::to_string(n++));
    EXPECT_EQ(j.code, 1);
    EXPECT_TRUE(has_line(j.out, c.line));
    EXPECT_TRUE(has_line(j.out, "  Reason for exit: No error text returned (see output file for details)"));
    EXPECT_FALSE(has_prefix(j.out, "  E(HF)"));
    EXPECT_TRUE(j.arc.empty());
  }
}

// ---- Open shells (UMP2) ----
// psi4 1.3.2's UHF/UMP2 figures of mp2/testdata/ump2_ref.txt (written by
// mp2/testdata/ump2_ref.psi4): E(UHF), E(UMP2).
struct UmpReference {
  double euhf, eump2;
};
constexpr UmpReference kMethyl631gs{-39.5589018746, -39.6687502123};
constexpr UmpReference kMethylSto3g{-39.0767088554, -39.1146780938};
constexpr UmpReference kMethylFull{-39.5589018746, -39.6730304332};
constexpr UmpReference kMethylPure{-39.5586567018, -39.6675360914};
constexpr UmpReference kTripletH2{-0.7559669869, -0.7569545523};

// The methyl example as a new user runs it with UMP2 (and MP2, which an
// open shell runs as UMP2), and triplet H2 at 1.4 bohr (nbeta = 0: only
// the alpha-alpha term): both energies within 1e-6 of psi4, the labels,
// the summary line and a successful end.
TEST_F(Mp2Program, OpenShellEnergiesAgainstPsi4) {
  const struct {
    const char *mol, *keys;
    UmpReference ref;
    const char *method, *model, *summary;
  } cases[] = {
      {"methyl", "UMP2 INCORE 6-31G*", kMethyl631gs, "UMP2(FC)", "UMP2(FC)/6-31G*", "Frozen-core"},
      {"methyl", "MP2 INCORE 6-31G*", kMethyl631gs, "UMP2(FC)", "UMP2(FC)/6-31G*", "Frozen-core"},
      {"methyl", "UMP2 INCORE", kMethylSto3g, "UMP2(FC)", "UMP2(FC)/STO-3G", "Frozen-core"},
      {"methyl", "UMP2=FU INCORE 6-31G*", kMethylFull, "UMP2(FU)", "UMP2(FU)/6-31G*", "Full"},
      {"methyl", "PURED UMP2 INCORE 6-31G*", kMethylPure, "UMP2(FC)", "UMP2(FC)/6-31G*", "Frozen-core"},
      {"h2", "UMP2 INCORE 6-31G", kTripletH2, "UMP2(FC)", "UMP2(FC)/6-31G", "Full"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const std::string name = "open" + std::to_string(n++);
    // H2 at 1.4 bohr = 0.7408481486 Angstrom, the triplet.
    const Job j = std::string(c.mol) == "h2"
                      ? run_input({c.keys, "Triplet H2", "0 3", "H 0 0 0", "H 0.7408481486 0 0", "ENDCART"}, name)
                      : run(c.mol, c.keys, name);
    check_energy_job(j, c.method, c.model, c.summary, c.ref.euhf, c.ref.eump2);
  }
}

// The values of the section `label` that follows the section `after`.
std::vector<double> section_after(const std::vector<std::string>& arc, const std::string& after,
                                  const std::string& label) {
  size_t k = 0;
  while (k < arc.size() && arc[k].compare(0, after.size(), after) != 0) ++k;
  return section(std::vector<std::string>(arc.begin() + long(std::min(k + 1, arc.size())), arc.end()), label);
}

// UMP2 MP2DEN on methyl 6-31G*: the energy of UMP2 within 1e-9; MP2DENS and
// then "BETA    ", nbf(nbf+1)/2 values each.  In each spin's own orbital
// basis (the archived WAVEFUNC and BETA orbitals, C^T S C = 1): tr(P S) = 0,
// tr((P S)^2) and tr(P S Ds S) = the sum over occupied i of P_MO(i, i) as
// psi4's orbitals give them (ump2_ref.txt), and the frozen carbon 1s row
// and column zero.
TEST_F(Mp2Program, OpenShellDensityCorrections) {
  const Job e = run("methyl", "UMP2 INCORE 6-31G*", "ue");
  const Job d = run("methyl", "UMP2 MP2DEN INCORE 6-31G*", "ud");
  ASSERT_EQ(d.code, 0);
  EXPECT_TRUE(has_line(d.out, "  Frozen-core MP2 energy and density corrections computed"));
  const std::vector<double> ee = section(e.arc, "ENERGY"), ed = section(d.arc, "ENERGY");
  ASSERT_EQ(ed.size(), 2u);
  EXPECT_NEAR(ed[1], ee[1], 1e-9);
  EXPECT_NEAR(ed[1], kMethyl631gs.eump2, 1e-6);
  EXPECT_TRUE(section(e.arc, "MP2DENS").empty());
  size_t mp2dens = 0, beta_after = 0;
  for (size_t k = 0; k < d.arc.size(); ++k) {
    if (d.arc[k] == "MP2DENS") mp2dens = k;
    if (mp2dens && k > mp2dens && d.arc[k] == "BETA") beta_after = k;
  }
  ASSERT_GT(mp2dens, 0u);
  EXPECT_GT(beta_after, mp2dens);
  const struct {
    const char* orbitals;  // the archive section of the spin's orbitals
    size_t nocc;
    double tr2, tr3;
  } spins[] = {{"WAVEFUNC", 5, 0.000797462804, -0.039177116821}, {"BETA", 4, 0.001003981590, -0.032485162771}};
  const std::vector<double> pa = section(d.arc, "MP2DENS"), pb = section_after(d.arc, "MP2DENS", "BETA");
  for (const auto& s : spins) {
    SCOPED_TRACE(s.orbitals);
    const std::vector<double> wf = section(d.arc, s.orbitals);
    const size_t n = static_cast<size_t>(std::lround((std::sqrt(1.0 + 4.0 * double(wf.size())) - 1.0) / 2.0));
    ASSERT_EQ(wf.size(), n + n * n);
    const std::vector<double>& p2 = std::string(s.orbitals) == "BETA" ? pb : pa;
    ASSERT_EQ(p2.size(), n * (n + 1) / 2);
    const std::vector<double> Pmo = to_mo(wf, p2, n);
    double tr1 = 0.0, tr2 = 0.0, tr3 = 0.0;
    for (size_t p = 0; p < n; ++p) {
      tr1 += Pmo[p * n + p];
      if (p < s.nocc) tr3 += Pmo[p * n + p];
      for (size_t q = 0; q < n; ++q) tr2 += Pmo[p * n + q] * Pmo[q * n + p];
      EXPECT_NEAR(Pmo[p], 0.0, 1e-9) << p;
    }
    EXPECT_NEAR(tr1, 0.0, 1e-10);
    EXPECT_NEAR(tr2, s.tr2, 1e-8);
    EXPECT_NEAR(tr3, s.tr3, 1e-8);
  }
}

// psi4's UMP2 figures of the direct tests (mp2/testdata/direct_mp2_ref.txt):
// E(HF), E2, E(MP2) by job label.
std::map<std::string, std::vector<double>> open_shell_reference() {
  std::map<std::string, std::vector<double>> out;
  for (const std::string& l : read_lines(MP2_TESTDATA "/direct_mp2_ref.txt")) {
    if (l.empty() || l[0] == '#') continue;
    std::istringstream in(l);
    std::string name, basis, word;
    in >> name >> basis;
    std::string label = name + " " + basis;
    std::vector<double> v;
    while (in >> word) {
      if (word == "PURED") {
        label += " PURED";
        continue;
      }
      v.push_back(std::stod(word));
    }
    out[label] = v;
  }
  return out;
}

// E(MP2) of a finished job's archive (0 when it has none).
double archived_mp2(const Job& j) {
  const std::vector<double> e = section(j.arc, "ENERGY");
  return e.size() == 2 ? e[1] : 0.0;
}

// "MP2 6-31G*" as a new user types it: the automatic choice is the direct
// model, and E(MP2) is psi4's; the same under DIRECT and HYBRIDSCF (an open
// shell runs direct), within 1e-7 of the in-core run; PURED water (ncart
// 19 > nbf 18) and methyl; triplet H2 at 1.4 bohr with UMP2, whose only
// correlated orbitals are alpha, within 1e-8 of the in-core run.
TEST_F(Mp2Program, DirectModelsAgainstPsi4) {
  const auto open = open_shell_reference();
  const struct {
    const char *mol, *keys, *ref, *model;
    bool closed;
  } cases[] = {
      {"water", "MP2 6-31G*", "water 6-31G* FC", "direct", true},
      {"ammonia", "MP2 6-31G*", "ammonia 6-31G* FC", "direct", true},
      {"formaldehyde", "MP2 6-31G*", "formaldehyde 6-31G* FC", "direct", true},
      {"methyl", "MP2 6-31G*", "methyl 6-31G*", "direct", false},
      {"water", "MP2 DIRECT 6-31G*", "water 6-31G* FC", "direct", true},
      {"water", "MP2 HYBRIDSCF 6-31G*", "water 6-31G* FC", "hybrid", true},
      {"methyl", "MP2 DIRECT 6-31G*", "methyl 6-31G*", "direct", false},
      {"methyl", "MP2 HYBRIDSCF 6-31G*", "methyl 6-31G*", "direct", false},
      {"water", "PURED MP2 DIRECT 6-31G*", "water 6-31G* FC PURED", "direct", true},
      {"methyl", "PURED MP2 DIRECT 6-31G*", "methyl 6-31G* PURED", "direct", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const Job j = run(c.mol, c.keys, "direct" + std::to_string(n++));
    EXPECT_EQ(j.code, 0);
    EXPECT_TRUE(has_line(j.out, "  Reason for exit: Successful completion"));
    EXPECT_TRUE(has_prefix(j.out, std::string("  Memory model: ") + c.model));
    EXPECT_TRUE(has_prefix(j.out, "  E(MP2) = "));
    const std::vector<double> want = c.closed ? reference().energies.at(c.ref) : open.at(c.ref);
    EXPECT_NEAR(archived_mp2(j), want[2], 1e-6);
    const std::string incore = std::string(c.keys).replace(std::string(c.keys).find("MP2"), 3, "MP2 INCORE");
    const Job k = run(c.mol, incore, "incore" + std::to_string(n));
    EXPECT_EQ(k.code, 0);
    EXPECT_NEAR(archived_mp2(j), archived_mp2(k), 1e-7);
  }
  const auto h2 = [&](const char* keys, const std::string& name) {
    return run_input({keys, "Triplet H2", "0 3", "H 0 0 0", "H 0.7408481486 0 0", "ENDCART"}, name);
  };
  const Job d = h2("UMP2 DIRECT 6-31G", "h2direct"), k = h2("UMP2 INCORE 6-31G", "h2incore");
  EXPECT_EQ(d.code, 0);
  EXPECT_NEAR(archived_mp2(d), open.at("triplet-H2 6-31G")[2], 1e-6);
  EXPECT_NEAR(archived_mp2(d), archived_mp2(k), 1e-8);
}

// Naphthalene (bench/scf's geometry) in STO-3G, D2h.
std::vector<std::string> naphthalene(const std::string& keys) {
  return {keys,
          "Naphthalene",
          "0 1",
          "C     0.0000000000    0.7000000000    0.0000000000",
          "C     0.0000000000   -0.7000000000    0.0000000000",
          "C     2.4248711306    0.7000000000    0.0000000000",
          "C     2.4248711306   -0.7000000000    0.0000000000",
          "C     1.2124355653    1.4000000000    0.0000000000",
          "C     1.2124355653   -1.4000000000    0.0000000000",
          "C    -2.4248711306    0.7000000000    0.0000000000",
          "C    -2.4248711306   -0.7000000000    0.0000000000",
          "C    -1.2124355653    1.4000000000    0.0000000000",
          "C    -1.2124355653   -1.4000000000    0.0000000000",
          "H     3.3688388207    1.2450000000    0.0000000000",
          "H     3.3688388207   -1.2450000000    0.0000000000",
          "H     1.2124355653    2.4900000000    0.0000000000",
          "H     1.2124355653   -2.4900000000    0.0000000000",
          "H    -3.3688388207    1.2450000000    0.0000000000",
          "H    -3.3688388207   -1.2450000000    0.0000000000",
          "H    -1.2124355653    2.4900000000    0.0000000000",
          "H    -1.2124355653   -2.4900000000    0.0000000000",
          "ENDCART"};
}

// The SCF of an MP2 job runs in the largest Abelian subgroup, which the
// output names.  On the hybrid model its single-precision stage once held
// the full store of that subgroup's images with no symmetrised Fock matrix:
// the rounding of the single-precision build broke the symmetry the
// symmetry-adapted eigensolver keeps, the DIIS error stalled near 1e-3 and
// naphthalene ended with code 22 even in STO-3G.  Now it converges to
// psi4's E(MP2) (mp2_ref.txt) and the in-core one's.
TEST_F(Mp2Program, HybridScfInTheAbelianSubgroup) {
  const Job h = run_input(naphthalene("MP2 HYBRIDSCF STO-3G"), "hybrid");
  EXPECT_EQ(h.code, 0);
  EXPECT_TRUE(has_line(h.out, "  Reason for exit: Successful completion"));
  EXPECT_TRUE(has_prefix(h.out, "  Memory model: hybrid"));
  EXPECT_TRUE(has_line(h.out, "  Point Group = DNH Order =  2 Nsymop =  8"));
  EXPECT_TRUE(has_line(h.out, "  Abelian subgroup = DNH Order =  2 Nsymop =  8"));
  const std::vector<double>& want = reference().energies.at("naphthalene STO-3G FC");
  EXPECT_NEAR(archived_mp2(h), want[2], 1e-6);
  const Job k = run_input(naphthalene("MP2 INCORE STO-3G"), "incore");
  EXPECT_EQ(k.code, 0);
  EXPECT_NEAR(archived_mp2(h), archived_mp2(k), 1e-6);
  // Without symmetry: the same energies, to the direct stage's screening.
  const Job n = run_input(naphthalene("MP2 HYBRIDSCF STO-3G NOSYMTRY"), "nosym");
  EXPECT_EQ(n.code, 0);
  EXPECT_FALSE(has_prefix(n.out, "  Abelian subgroup"));
  EXPECT_NEAR(archived_mp2(n), archived_mp2(h), 1e-6);
}

// A MEMORY limit too small for one orbital's store (MEMORY=0) ends the job
// with the MP2 error line, the MEMORY value that runs it and code 9, before
// the SCF (no E(HF) line) and without an E(MP2) line or archive; that value
// runs it.  Li+ has nothing to correlate: E(MP2) = E(HF) on both models.
TEST_F(Mp2Program, DirectShortageAndNothingToCorrelate) {
  for (const char* model : {"DIRECT", "HYBRIDSCF"}) {
    SCOPED_TRACE(model);
    const Job j = run("water", std::string("MP2 ") + model + " 6-31G* MEMORY=0 PRINTLEV=2", std::string("short") + model);
    EXPECT_EQ(j.code, 9);
    EXPECT_TRUE(has_line(j.out, "  ***ERROR*** Not enough memory to carry out MP2 request"));
    // 19 cartesian functions: 8 x 19 x 190 bytes per orbital, 4 orbitals.
    EXPECT_TRUE(has_line(j.out, "  MEMORY=1 runs it (megabytes; each orbital of a batch takes 0.0, all 4 at once 0)"));
    for (const std::string& l : j.out) EXPECT_EQ(l.find("onverged"), std::string::npos) << l;  // no SCF ran
    EXPECT_FALSE(has_prefix(j.out, "  E(HF)"));
    EXPECT_FALSE(has_prefix(j.out, "  E(MP2)"));
    EXPECT_TRUE(j.arc.empty());
    const Job k = run("water", std::string("MP2 ") + model + " 6-31G* MEMORY=1", std::string("one") + model);
    EXPECT_EQ(k.code, 0);
    EXPECT_NEAR(archived_mp2(k), reference().energies.at("water 6-31G* FC")[2], 1e-6);
  }
  for (const char* model : {"DIRECT", "INCORE"}) {
    SCOPED_TRACE(model);
    const Job li = run_input({std::string("MP2 ") + model + " 6-31G*", "Lithium cation", "1 1", "Li 0 0 0", "ENDCART"},
                             std::string("li") + model);
    EXPECT_EQ(li.code, 0);
    EXPECT_TRUE(has_line(li.out, "  Reason for exit: Successful completion"));
    const std::vector<double> e = section(li.arc, "ENERGY");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1], e[0]);
  }
}

// ---- MP2 gradients ----

// psi4's all-electron MP2 energies and gradients by "molecule basis"
// (abinitio/testdata/mp2_gradients.txt, from mp2_gradients.psi4 beside it).
std::map<std::string, std::vector<double>> mp2_gradient_reference() {
  std::map<std::string, std::vector<double>> t;
  std::string key;
  for (const std::string& line : read_lines(std::string(MP2_TESTDATA) + "/../../testdata/mp2_gradients.txt")) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    if (line[0] != ' ') {
      std::string mol, basis;
      double e = 0.0;
      ls >> mol >> basis >> e;
      key = mol + " " + basis;
      t[key].push_back(e);
    } else {
      int atom = 0;
      double x, y, z;
      ls >> atom >> x >> y >> z;
      for (double v : {x, y, z}) t[key].push_back(v);
    }
  }
  return t;
}

// The gradient files of job `name`: JBGRAD's energy and rows, QCGRAD's
// records.
struct GradientFiles {
  std::vector<std::string> jb;
  double energy = 0.0;
  std::vector<double> rows, qc;
};
GradientFiles read_gradient_files(const std::string& base) {
  GradientFiles f;
  f.jb = read_lines(base + "_g.jb");
  if (f.jb.size() < 4) return f;
  f.energy = std::stod(f.jb[1]);
  for (size_t r = 3; r + 1 < f.jb.size(); ++r) {
    std::istringstream ls(f.jb[r]);
    for (double v; ls >> v;) f.rows.push_back(v);
  }
  std::ifstream qc(base + "_g.xyz", std::ios::binary);
  f.qc.resize(f.rows.size());
  qc.read(reinterpret_cast<char*>(f.qc.data()), static_cast<std::streamsize>(f.qc.size() * sizeof(double)));
  if (!qc.good()) f.qc.clear();
  return f;
}

// The value of the first line beginning with `prefix` (NaN when none).
double printed(const std::vector<std::string>& out, const std::string& prefix) {
  for (const auto& l : out)
    if (l.compare(0, prefix.size(), prefix) == 0) return std::stod(l.substr(prefix.size()));
  return std::nan("");
}

// The five molecules and bases of the MP2 gradient figures: psi4's label,
// the basis keywords, and the Hartree-Fock energy's label in mp2_ref.txt.
struct GradientCase {
  const char *mol, *basis, *keys, *hf;
};
constexpr GradientCase kGradientCases[] = {{"water", "STO-3G", "STO-3G", "water STO-3G FC"},
                                           {"water", "6-31G*", "6-31G*", "water 6-31G* FC"},
                                           {"water", "6-31G*P", "PURED 6-31G*", "water 6-31G* FC PURED"},
                                           {"ammonia", "6-31G*", "6-31G*", "ammonia 6-31G* FC"},
                                           {"formaldehyde", "6-31G*", "6-31G*", "formaldehyde 6-31G* FC"}};

// "MP2 GRADIENT=1 INCORE" as a user writes it: the run's end, its model
// line, JBGRAD against psi4 and QCGRAD against JBGRAD; both energies
// printed and archived, E(HF) and E(MP2) as psi4 gives them.
TEST_F(Mp2Program, GradientFilesAgainstPsi4) {
  const auto ref = mp2_gradient_reference();
  int n = 0;
  for (const GradientCase& c : kGradientCases) {
    const std::string key = std::string(c.mol) + " " + c.basis;
    SCOPED_TRACE(key);
    ASSERT_EQ(ref.count(key), 1u);
    const std::vector<double>& want = ref.at(key);
    const std::string name = "g" + std::to_string(n++);
    const Job j = run(c.mol, std::string("MP2 GRADIENT=1 INCORE ") + c.keys, name);
    ASSERT_EQ(j.code, 0);
    EXPECT_TRUE(has_line(j.out, "  Reason for exit: Successful completion"));
    EXPECT_TRUE(has_line(j.out, "  Run type: Molecular gradient (no SCF)"));
    EXPECT_TRUE(has_prefix(j.out, "  Model: RMP2(FU)/"));
    const GradientFiles f = read_gradient_files(T + "/" + name);
    ASSERT_EQ(f.jb.size(), want.size() / 3 + 4);
    EXPECT_EQ(f.jb[0], "$energy");
    EXPECT_NEAR(f.energy, want[0], 1e-6);
    ASSERT_EQ(f.rows.size() + 1, want.size());
    for (size_t k = 0; k < f.rows.size(); ++k) EXPECT_NEAR(f.rows[k], want[k + 1], 1e-5) << k;
    ASSERT_EQ(f.qc.size(), f.rows.size());
    for (size_t k = 0; k < f.rows.size(); ++k) EXPECT_NEAR(f.qc[k], f.rows[k], 1e-13) << k;
    const double ehf = reference().energies.at(c.hf)[0];
    EXPECT_NEAR(printed(j.out, "  E(HF)  = "), ehf, 1e-6);
    EXPECT_NEAR(printed(j.out, "  E(MP2) = "), want[0], 1e-6);
    const std::vector<double> e = section(j.arc, "ENERGY");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[0], ehf, 1e-6);
    EXPECT_NEAR(e[1], want[0], 1e-6);
    ASSERT_GE(j.arc.size(), 3u);
    EXPECT_EQ(j.arc[2].substr(33, 8), "RMP2(FU)");
  }
}

// The same jobs without a memory keyword (GRADIENT=1 chooses the direct
// model) and with HYBRIDSCF: the MP2 stage computes its own store, and the
// gradient files are the in-core ones.
TEST_F(Mp2Program, GradientFilesOfEveryMemoryModel) {
  int n = 0;
  for (const GradientCase& c : kGradientCases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.basis);
    const std::string base = "m" + std::to_string(n++);
    const Job k = run(c.mol, std::string("MP2 GRADIENT=1 INCORE ") + c.keys, base + "i");
    ASSERT_EQ(k.code, 0);
    const GradientFiles incore = read_gradient_files(T + "/" + base + "i");
    ASSERT_FALSE(incore.rows.empty());
    const struct {
      const char *keys, *model;
    } models[] = {{"MP2 GRADIENT=1 ", "direct"}, {"MP2 GRADIENT=1 HYBRIDSCF ", "hybrid"}};
    int m = 0;
    for (const auto& model : models) {
      SCOPED_TRACE(model.keys);
      const std::string name = base + "m" + std::to_string(m++);
      const Job j = run(c.mol, model.keys + std::string(c.keys), name);
      ASSERT_EQ(j.code, 0);
      EXPECT_TRUE(has_line(j.out, "  Reason for exit: Successful completion"));
      EXPECT_TRUE(has_prefix(j.out, std::string("  Memory model: ") + model.model));
      EXPECT_TRUE(has_prefix(j.out, "  Model: RMP2(FU)/"));
      const GradientFiles f = read_gradient_files(T + "/" + name);
      EXPECT_NEAR(f.energy, incore.energy, 1e-6);
      ASSERT_EQ(f.rows.size(), incore.rows.size());
      ASSERT_EQ(f.qc.size(), incore.qc.size());
      for (size_t r = 0; r < f.rows.size(); ++r) {
        EXPECT_NEAR(f.rows[r], incore.rows[r], 1e-6) << r;
        EXPECT_NEAR(f.qc[r], incore.qc[r], 1e-6) << r;
      }
      const std::vector<double> e = section(j.arc, "ENERGY"), ei = section(k.arc, "ENERGY");
      ASSERT_EQ(e.size(), 2u);
      ASSERT_EQ(ei.size(), 2u);
      EXPECT_NEAR(e[0], ei[0], 1e-6);
      EXPECT_NEAR(e[1], ei[1], 1e-6);
    }
  }
}

// MP2 gradients the analytic path does not give are refused before any SCF,
// with no gradient files.
TEST_F(Mp2Program, MP2GradientRefusals) {
  const struct {
    const char *mol, *keys;
    int code;
    const char* line;
  } cases[] = {
      {"methyl", "UMP2 GRADIENT INCORE 6-31G*", 26, "  Reason for exit: Open-shell MP2 gradients not yet implemented"},
      {"water", "RMP2 GRADIENT INCORE", 1,
       "  ***ERROR*** Numerical MP2 gradients are only available in constrained optimizations"},
      {"water", "MP2 DIRECT GRADIENT", 1,
       "  ***ERROR*** Numerical MP2 gradients are only available in constrained optimizations"},
      {"water", "MP2 DIRECTSCF GRADIENT=1 6-31G*", 1,
       "  ***ERROR*** Numerical MP2 gradients are only available in constrained optimizations"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " " + c.keys);
    const std::string name = "r" + std::to_string(n++);
    const Job j = run(c.mol, c.keys, name);
    EXPECT_EQ(j.code, c.code);
    EXPECT_TRUE(has_line(j.out, c.line));
    EXPECT_FALSE(has_prefix(j.out, "  E(HF)"));
    EXPECT_FALSE(fs::exists(T + "/" + name + "_g.jb"));
    EXPECT_FALSE(fs::exists(T + "/" + name + "_g.xyz"));
  }
}

// Benzene 6-31G*: the SCF of an MP2 job runs in D2h (the Abelian subgroup of
// D6h) and gives the energies of a job without symmetry computed in the same
// frame (the standard orientation, the molecule in the xz plane) within
// 3e-9 (the printed 1e-9 and the SCF's convergence).  In the input frame (the xy plane) the job without symmetry
// differs by about 1.3e-8 in E(HF) and 2.5e-8 in E(MP2): the integrals of
// quartets whose centres share one y coordinate come from kernels that hold
// 2 pi^(5/2) and their Gauss-Hermite rules at single precision, the others
// from kernels at double precision, so results move with the orientation by
// a few 1e-8 relative of the d-shell integrals.
TEST_F(Mp2Program, AbelianScfEqualsNoSymmetryInItsFrame) {
  const auto benzene = [](const std::string& keys, bool standard) {
    // Ring atoms in the xy plane of the input; the standard orientation
    // takes input (x, y, 0) to (y, 0, x).
    const double xyz[12][3] = {{1.4, 0.0, 0},           {0.7, 1.2124355653, 0},   {-0.7, 1.2124355653, 0},
                               {-1.4, 0.0, 0},          {-0.7, -1.2124355653, 0}, {0.7, -1.2124355653, 0},
                               {2.49, 0.0, 0},          {1.245, 2.1564032554, 0}, {-1.245, 2.1564032554, 0},
                               {-2.49, 0.0, 0},         {-1.245, -2.1564032554, 0}, {1.245, -2.1564032554, 0}};
    std::vector<std::string> in = {keys, "Benzene", "0 1"};
    for (int a = 0; a < 12; ++a) {
      const double x = xyz[a][0], y = xyz[a][1];
      char line[96];
      std::snprintf(line, sizeof line, "%s %15.10f %15.10f %15.10f", a < 6 ? "C" : "H", standard ? y : x,
                    0.0, standard ? x : y);
      in.push_back(line);
    }
    in.push_back("ENDCART");
    return in;
  };
  const Job abel = run_input(benzene("MP2 INCORE 6-31G* PRINTLEV=3", false), "abel");
  const Job frame = run_input(benzene("MP2 INCORE 6-31G* PRINTLEV=3 NOSYMTRY", true), "frame");
  const Job input = run_input(benzene("MP2 INCORE 6-31G* PRINTLEV=3 NOSYMTRY", false), "input");
  for (const Job* j : {&abel, &frame, &input}) ASSERT_EQ(j->code, 0);
  EXPECT_TRUE(has_line(abel.out, "  Abelian subgroup = DNH Order =  2 Nsymop =  8"));
  const double ehf = printed(abel.out, "  E(HF)  = "), emp2 = printed(abel.out, "  E(MP2) = ");
  EXPECT_NEAR(printed(frame.out, "  E(HF)  = "), ehf, 3e-9);
  EXPECT_NEAR(printed(frame.out, "  E(MP2) = "), emp2, 3e-9);
  EXPECT_NEAR(printed(input.out, "  E(HF)  = "), ehf, 5e-8);
  EXPECT_NEAR(printed(input.out, "  E(MP2) = "), emp2, 5e-8);
}

}  // namespace
