// Whole-program runs of the built engine, as the job driver would start it.
#include "abinitio/orbitalis_testkit.h"

TEST_F(Orbitalis, MissingInputInAFolderWithABlank) {
  fs::create_directory(T + "/a b");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/a*b/job'"), 99);
  const auto l = lines("a b/job.txt");
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], " Unable to open file input file " + T + "/a b/job.ovinput");
  EXPECT_EQ(l[1], "  Reason for exit: HF unable to open input file");
  EXPECT_EQ(l[2].rfind("  Fast HF Program CPU Time :", 0), 0u);
  EXPECT_EQ(l[3].rfind("  Fast HF Program Wall Time:", 0), 0u);
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(status(), 0xA3000063u);
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(T)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a b", "st", "stdout", "stderr"}));  // no temporary left
  fs::remove(T + "/st");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/a*b/job'", false), 99);
  EXPECT_FALSE(fs::exists(T + "/st"));
}

TEST_F(Orbitalis, InputWithoutAJobIsRefused) {
  // Once an empty job ended as "Successful completion" with nothing computed.
  for (const char* text : {"ENDJOB\n", "", "ENDCART\n", "\n\n\n"}) {
    write("job.ovinput", text);
    EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1) << text;
    const auto l = lines("job.txt");
    ASSERT_EQ(l.size(), 11u) << text;
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1].substr(0, 44), "ORVANE 'Zenith Fast HF Program:  (PC/x86c)  ");
    EXPECT_EQ(l[1].substr(62, 6), "build ");
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(l[2].substr(0, 38), "  Job run on machine :" + std::string(16, ' '));
    EXPECT_EQ(rtrim(l[2].substr(38)), std::string(host).substr(0, 40));
    EXPECT_EQ(l[3].substr(0, 23), "  Calculation started: ");
    EXPECT_EQ(l[3].size(), 49u);
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "  Unable to find Z-matrix or Cartesian input");
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7], "  Reason for exit: No error text returned (see output file for details)");
    EXPECT_EQ(l[10], "");
    EXPECT_EQ(status(), 0xA3000001u);
    EXPECT_FALSE(fs::exists(T + "/job.ovarchive"));
  }
}

TEST_F(Orbitalis, LineCollectionLimits) {
  struct Case { std::string text; int code; const char* line; };
  const std::string head = "RHF\nTitle\n0 1\n";
  std::string x224, h221;
  for (int i = 0; i < 224; ++i) x224 += "X\n";
  for (int i = 0; i < 221; ++i) h221 += "H 0 0 " + std::to_string(i) + "\n";
  const Case cases[] = {
      // Case-folded end marker; the line after it is not collected.
      {head + "H 0 0 0\nH 0 0 0.74\nendcart\nNOT AN ATOM\n", 0, "  Number of hydrogens:         2"},
      // Blank lines count: a blank first line is an empty keyword block.
      {"\nTitle\n0 1\nH 0 0 0\nH 0 0 0.74\nENDCART\n", 0, "  Number of hydrogens:         2"},
      {x224 + "Y\n", 1, "  Too many atoms for job, or invalid input file."},
      // A blank 225th line: 225 lines kept, no read past the line array
      // (and no end marker among them).
      {head + h221 + "\n", 1, "  Unable to find Z-matrix or Cartesian input"},
  };
  for (const Case& c : cases) {
    write("job.ovinput", c.text);
    EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), c.code);
    EXPECT_TRUE(has_line(lines("job.txt"), c.line)) << c.line;
  }
}

TEST_F(Orbitalis, GradientFileMode) {
  write("g_g.ovinput", "ENDJOB\n");
  write("g_g.xyz", "stale\n");
  write("g_g.jb", "stale\n");
  EXPECT_EQ(run("\"$ORB\" Gradfeed '*PATH*" + T + "/g'"), 1);
  EXPECT_TRUE(has_line(lines("g.verbose"), "  Unable to find Z-matrix or Cartesian input"));
  EXPECT_FALSE(fs::exists(T + "/g_g.xyz"));
  EXPECT_FALSE(fs::exists(T + "/g_g.jb"));
  EXPECT_FALSE(fs::exists(T + "/g.txt"));

  // Started under the name Gradfeed.exe itself: an ordinary job.
  write("g.ovinput", "ENDJOB\n");
  write("g_g.xyz", "kept\n");
  EXPECT_EQ(run("(exec -a Gradfeed.exe \"$ORB\" '*PATH*" + T + "/g')"), 1);
  EXPECT_TRUE(has_line(lines("g.txt"), "  Unable to find Z-matrix or Cartesian input"));
  EXPECT_TRUE(fs::exists(T + "/g_g.xyz"));
}

TEST_F(Orbitalis, WithoutPathOutputStaysOnStandardOutput) {
  EXPECT_EQ(run("\"$ORB\""), 99);
  const auto l = lines("stdout");
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0], " Unable to open file input file");
}

TEST_F(Orbitalis, UnwritableOutputIsRefused) {
  write("job.ovinput", "ENDJOB\n");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/no/such/job'"), 1);
  EXPECT_FALSE(lines("stderr").empty());
}

TEST_F(Orbitalis, InputErrorsEndTheRun) {
  write("job.ovinput", "RHF FOO\nTitle\n0 1\nH 0 0 0\nH 0 0 0.74\nENDCART\n");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1);
  std::vector<std::string> l = lines("job.txt");
  for (auto& x : l) x = rtrim(x);
  EXPECT_TRUE(has_line(l, "  Unrecognizable keyword: FOO"));
  EXPECT_TRUE(has_line(l, "  Reason for exit: No error text returned (see output file for details)"));
  EXPECT_EQ(status(), 0xA3000001u);

  // The previous archive of the job path is read, and must match the block.
  fs::copy_file("frame/testdata/water.ovprevarc", T + "/job.ovprevarc");  // tests run in abinitio/
  write("job.ovinput", "RHF\nTitle\n0 1\nO 0 0 0\nH 0 0 1\nENDCART\n");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1);
  EXPECT_TRUE(has_line(lines("job.txt"), "  input and prev. archive are inconsistent 3 2"));
  EXPECT_EQ(status(), 0xA3000001u);
}

TEST_F(Orbitalis, TitleFollowsTheBanner) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/water.ovinput");
  std::stringstream text;
  text << in.rdbuf();
  std::string lower = text.str();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& input : {text.str(), lower}) {
    write("job.ovinput", input);
    EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 0);
    std::vector<std::string> l = lines("job.txt");
    for (auto& x : l) x = rtrim(x);
    ASSERT_GE(l.size(), 11u);
    EXPECT_EQ(l[3].substr(0, 23), "  Calculation started: ");
    const std::vector<std::string> after(l.begin() + 4, l.begin() + 9);
    EXPECT_EQ(after, (std::vector<std::string>{"", "  WATER", "", "  Run type: Single point energy",
                                               "  Model: RHF/STO-3G"}));
    EXPECT_EQ(status(), 0xA3000000u);
  }
}

// The nine energies of the examples' molecules, with symmetry (C2v, C3v
// with its E pairs, D3h), without it and with the Abelian subgroup only.
TEST_F(Orbitalis, HartreeFockEnergies) {
  const std::vector<Reference> refs = references();
  ASSERT_EQ(refs.size(), 9u);
  for (const Reference& ref : refs) {
    const std::string what = ref.molecule + "/" + ref.basis;
    const Job sym = job(example(ref.molecule, "INCORE " + ref.basis));
    ASSERT_EQ(sym.code, 0) << what;
    EXPECT_EQ(reason(sym), "  Reason for exit: Successful completion") << what;
    EXPECT_EQ(status(), 0xA3000000u) << what;
    ASSERT_TRUE(sym.archived) << what;
    const double e = archive_energy(sym.arc);
    EXPECT_NEAR(e, ref.ehf, 1e-6) << what;
    const bool radical = ref.molecule == "methyl";
    std::vector<std::string> want = {"GEOMETRY", "BASIS", "ENERGY", "WAVEFUNC"};
    if (radical) want.push_back("BETA");
    EXPECT_EQ(section_labels(sym.arc), want) << what;
    ASSERT_GE(sym.arc.size(), 3u);
    const std::string jobline = sym.arc[2];
    ASSERT_GE(jobline.size(), 75u) << what;
    EXPECT_EQ(jobline.substr(33, 8), radical ? "UHF     " : "RHF     ") << what;
    EXPECT_EQ(jobline.substr(72, 3), radical ? "D3H" : ref.molecule == "water" ? "C2V" : "C3V") << what;
    if (what == "water/STO-3G") {
      EXPECT_EQ(jobline.substr(0, 32), "   3   7   4  12   0   1   7   0");
      EXPECT_EQ(jobline.substr(42, 6), "STO-3G");
      EXPECT_EQ(jobline.substr(58, 5), "NOOPT");
    }
    for (const char* keyword : {"NOSYMTRY", "ABEL"}) {
      const Job other = job(example(ref.molecule, "INCORE " + ref.basis + " " + keyword));
      ASSERT_EQ(other.code, 0) << what << " " << keyword;
      EXPECT_NEAR(archive_energy(other.arc), e, 1e-8) << what << " " << keyword;
    }
  }
}

TEST_F(Orbitalis, VerboseReport) {
  struct Case {
    const char* molecule;
    const char* basis;
    const char* s2;  // <S**2> of the radical: psi4 0.7652, 0.7623, 0.7618
  };
  const Case cases[] = {
      {"water", "STO-3G", nullptr},  {"ammonia", "STO-3G", nullptr}, {"methyl", "STO-3G", "0.765"},
      {"methyl", "3-21G", "0.762"},  {"methyl", "6-31G*", "0.762"},
  };
  for (const Case& c : cases) {
    const Job j = job(example(c.molecule, std::string("INCORE PRINTLEV=2 PRINTMO ") + c.basis));
    ASSERT_EQ(j.code, 0) << c.molecule << " " << c.basis;
    // The nuclear repulsion in F17.9.  The engine symmetrises the geometry
    // first: ammonia's 0.8120720211 becomes 0.9377 sin 120 degrees =
    // 0.81207202113, which moves E(nuc) by -1.9e-10 from psi4's figure.
    const std::string head = "  Nuclear Repulsion Energy = ";
    double enuc = 0.0;
    for (const auto& l : j.out)
      if (l.rfind(head, 0) == 0 && l.size() == head.size() + 17)
        std::from_chars(l.data() + l.find_first_not_of(' ', head.size()), l.data() + l.size(), enuc);
    double want = 0.0;
    for (const Reference& r : references())
      if (r.molecule == c.molecule) want = r.enuc;
    EXPECT_NEAR(enuc, want, 1.5e-9) << c.molecule;
    // No previous archive: the default guess gives way to the core guess.
    EXPECT_TRUE(has_line(j.out, " Initial Wavfunction failed. Using core guess")) << c.molecule;
    EXPECT_TRUE(has_line(j.out, "    GRAD          0.00               0.00")) << c.molecule;
    EXPECT_TRUE(has_text(j.out, "  ISTATUS =    0")) << c.molecule;
    if (c.s2) {
      EXPECT_TRUE(has_text(j.out, std::string("<S**2> = ") + c.s2)) << c.basis;
      EXPECT_TRUE(has_line(j.out, "  Alpha Spin Molecular Orbital Coefficients"));
      EXPECT_TRUE(has_line(j.out, "  Beta Spin Molecular Orbital Coefficients"));
    } else {
      EXPECT_TRUE(has_line(j.out, "  Closed-Shell Molecular Orbital Coefficients"));
    }
  }
  // The default print level: the five-decimal energy line only.
  const Job quiet = job(example("water", "INCORE STO-3G"));
  EXPECT_TRUE(has_line(quiet.out, "  E(HF)  =     -74.9630631 a.u."));
  EXPECT_FALSE(has_text(quiet.out, "Nuclear Repulsion"));
}

TEST_F(Orbitalis, Guesses) {
  for (const char* molecule : {"water", "ammonia"})
    for (const char* guess : {"GUESS=CORE", "GUESS=HUCKEL"}) {
      const Job j = job(example(molecule, std::string("INCORE STO-3G ") + guess));
      ASSERT_EQ(j.code, 0) << molecule << " " << guess;
      EXPECT_NEAR(archive_energy(j.arc), reference(molecule, "STO-3G"), 1e-6) << molecule << " " << guess;
    }
  const Job big = job(example("water", "INCORE 3-21G GUESS=HUCKEL"));
  EXPECT_EQ(big.code, 1);
  EXPECT_TRUE(has_line(big.out, "  ***ERROR*** Huckel guess only available with minimal basis"));
}

TEST_F(Orbitalis, MemoryModel) {
  // Without memory the automatic choice is in-core up to 8 functions.
  const Job small = job(example("water", "STO-3G"));
  ASSERT_EQ(small.code, 0);
  EXPECT_TRUE(has_text(small.out, "  Memory model: incore "));
  EXPECT_NEAR(archive_energy(small.arc), reference("water", "STO-3G"), 1e-6);

  // Beyond the in-core limit no keyword picks the direct model.
  const Job direct = job(example("water", "3-21G"));
  ASSERT_EQ(direct.code, 0);
  EXPECT_TRUE(has_text(direct.out, "  Memory model: direct "));
  EXPECT_NEAR(archive_energy(direct.arc), reference("water", "3-21G"), 1e-6);

  const Job room = job(example("water", "3-21G AVAILRAM=100000"));
  ASSERT_EQ(room.code, 0);
  EXPECT_TRUE(has_text(room.out, "  Memory model: incore "));
  EXPECT_NEAR(archive_energy(room.arc), reference("water", "3-21G"), 1e-6);

  const Job test = job(example("water", "STO-3G TESTMEMORY"));
  EXPECT_EQ(test.code, 0);
  for (const char* l : {"          hybrid closed shell <   7", "          incore closed shell <   8",
                        "          incore open shell   <   8", "  Memory tested.  No calculation is done"})
    EXPECT_TRUE(has_line(test.out, l)) << l;
  EXPECT_TRUE(has_line(test.out, " Basis Function Limits for     0.0 Mb of Ram"));
  EXPECT_EQ(reason(test), "  Reason for exit: Successful completion");
  EXPECT_FALSE(test.archived);
}

// Every model on every molecule gives psi4's energy; an open shell asked
// for HYBRIDSCF runs direct with a notice.
TEST_F(Orbitalis, EveryModelGivesTheReferenceEnergy) {
  const struct {
    const char* keyword;
    const char* closed;  // the model line of a closed shell
    const char* open;    // and of the methyl radical
  } models[] = {
      {"", "direct", "direct"},
      {"DIRECT", "direct", "direct"},
      {"HYBRIDSCF", "hybrid", "direct"},
      {"INCORE", "incore", "incore"},
  };
  const char* const kNotice = "  HYBRIDSCF applies to closed-shell jobs only: the direct model is used";
  for (const char* molecule : {"water", "ammonia", "methyl"})
    for (const char* basis : {"3-21G", "6-31G*"})
      for (const auto& m : models) {
        const std::string what = std::string(molecule) + " " + basis + " " + m.keyword;
        const bool open = std::string(molecule) == "methyl";
        const Job j = job(example(molecule, std::string(basis) + " " + m.keyword));
        ASSERT_EQ(j.code, 0) << what;
        EXPECT_TRUE(has_text(j.out, std::string("  Memory model: ") + (open ? m.open : m.closed) + " ")) << what;
        EXPECT_EQ(has_line(j.out, kNotice), open && std::string(m.keyword) == "HYBRIDSCF") << what;
        EXPECT_EQ(reason(j), "  Reason for exit: Successful completion") << what;
        EXPECT_NEAR(archive_energy(j.arc), reference(molecule, basis), 1e-6) << what;
      }
}

// The hybrid listing: the single-precision energy, then the direct one, and
// its own timing table.
TEST_F(Orbitalis, HybridListing) {
  const Job j = job(example("water", "3-21G HYBRIDSCF PRINTLEV=2"));
  ASSERT_EQ(j.code, 0);
  std::vector<double> ehf;
  size_t row = 0;
  const char* const rows[] = {" 1e integrals ", " Direct SCF   ", " 2e integrals ",
                              " In-core SCF  ", " Gradient     ", " Total        "};
  for (const auto& l : j.out) {
    if (l.rfind("  E(HF) = ", 0) == 0) ehf.push_back(std::stod(l.substr(10)));
    if (row < 6 && l.rfind(std::string("   ") + rows[row], 0) == 0) ++row;
  }
  ASSERT_EQ(ehf.size(), 2u);
  EXPECT_NEAR(ehf[0], reference("water", "3-21G"), 5e-5);
  EXPECT_NEAR(ehf[1], reference("water", "3-21G"), 1e-6);
  EXPECT_EQ(row, 6u);
  EXPECT_TRUE(has_line(j.out, "    Gradient          0.00               0.00"));
}

// Direct listings: the cycle table, TWOE 0.00, <S**2> of the radical, a
// failed SCF.
TEST_F(Orbitalis, DirectListing) {
  const Job w = job(example("water", "3-21G DIRECT PRINTLEV=2"));
  ASSERT_EQ(w.code, 0);
  EXPECT_TRUE(has_line(w.out, "    TWOE          0.00               0.00"));
  // The cycle table: its header, then one line per cycle numbered from 1
  // (2x i3 5x f16.9 4x g8.2 3x g8.2 4x g8.2 3x f8.3), each after its
  // screening line; the last cycle's electronic energy plus the nuclear
  // repulsion is E(HF), and the convergence line counts the cycles.
  const std::vector<std::string>& l = w.out;
  const auto header =
      std::find(l.begin(), l.end(), "  Iter   Elec. Energy (a.u.)    Del E     RMS P    DIIS Acurcy (minutes)");
  ASSERT_NE(header, l.end());
  EXPECT_EQ(*(header - 1), std::string(64, ' ') + "Cputime");  // trailing blank trimmed by the listing
  EXPECT_EQ(*(header + 1), "  ----   -------------------  --------  ---------- ----------- ----------");
  int cycles = 0;
  double last = 0.0, enuc = 0.0, ehf = 0.0;
  for (auto it = header + 2; it != l.end(); ++it) {
    if (it->rfind("  Integral/Density Tolerance this cycle is: ", 0) == 0) continue;
    if (it->size() != 72 || std::stoi(it->substr(2, 3)) != cycles + 1) break;
    EXPECT_EQ((it - 1)->rfind("  Integral/Density Tolerance this cycle is: ", 0), 0u) << *it;
    ++cycles;
    last = std::stod(it->substr(10, 16));
  }
  for (const auto& line : l) {
    if (line.rfind("  Nuclear Repulsion Energy = ", 0) == 0) enuc = std::stod(line.substr(29));
    if (line.rfind("  E(HF) = ", 0) == 0) ehf = std::stod(line.substr(10));
  }
  EXPECT_GE(cycles, 5);
  EXPECT_NEAR(enuc + last, ehf, 2e-9);
  EXPECT_NEAR(ehf, reference("water", "3-21G"), 1e-6);
  char converged[32];
  std::snprintf(converged, sizeof converged, " in %3d cycles", cycles);
  EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const std::string& x) {
    return x.rfind("  RMS Density converged to ", 0) == 0 && x.size() > 14 && x.substr(x.size() - 14) == converged;
  })) << converged;

  const Job m = job(example("methyl", "3-21G DIRECT PRINTLEV=2"));
  ASSERT_EQ(m.code, 0);
  EXPECT_TRUE(has_line(m.out, "  UHF direct SCF procedure requested"));
  EXPECT_TRUE(has_text(m.out, "<S**2> = 0.7623"));  // psi4 0.76232
  // The failure banner at every print level, then the exit.
  const std::vector<std::string> banner = {"",
                                           "",
                                           "  ********************************************",
                                           "  **  SCF failed to converge in Direct SCF  **",
                                           "  ********************************************",
                                           "",
                                           "",
                                           ""};
  for (const char* level : {"PRINTLEV=0", "PRINTLEV=2"}) {
    const Job f = job(example("water", std::string("3-21G DIRECT MAXCYCLE=2 ") + level));
    EXPECT_EQ(f.code, 22) << level;
    const auto at = std::search(f.out.begin(), f.out.end(), banner.begin(), banner.end());
    ASSERT_NE(at, f.out.end()) << level;
    const std::string& rms = *(at + static_cast<std::ptrdiff_t>(banner.size()));
    EXPECT_EQ(rms.rfind("  RMS Density is ", 0), 0u) << rms;
    EXPECT_EQ(rms.substr(rms.size() - 17), " after   2 cycles") << rms;
    EXPECT_EQ(reason(f), "  Reason for exit: SCF failed to converge") << level;
  }
}

// AVAILRAM only chooses the model: 4500 words hold water 3-21G's
// single-precision store (13 functions) but not its double one.
TEST_F(Orbitalis, AvailramChoosesTheModel) {
  const struct {
    const char* keywords;
    const char* model;
  } cases[] = {
      {"3-21G AVAILRAM=4500", "hybrid"},
      {"3-21G AVAILRAM=1", "direct"},
      {"UHF 3-21G AVAILRAM=4500", "direct"},
  };
  for (const auto& c : cases) {
    const Job j = job(example("water", c.keywords));
    ASSERT_EQ(j.code, 0) << c.keywords;
    EXPECT_TRUE(has_text(j.out, std::string("  Memory model: ") + c.model + " ")) << c.keywords;
    EXPECT_NEAR(archive_energy(j.arc), reference("water", "3-21G"), 1e-6) << c.keywords;
  }
}

// The direct SCF without the group, with its Abelian subgroup and over
// pure d functions.  Pure-d figures: psi4 1.3.2, puream true, at the
// engine's bohr.
TEST_F(Orbitalis, DirectSymmetryAndPureD) {
  for (const char* molecule : {"water", "ammonia", "methyl"})
    for (const char* basis : {"3-21G", "6-31G*"})
      for (const char* key : {"NOSYMTRY", "ABEL"}) {
        const std::string what = std::string(molecule) + " " + basis + " " + key;
        const Job j = job(example(molecule, std::string(basis) + " DIRECT " + key));
        ASSERT_EQ(j.code, 0) << what;
        EXPECT_NEAR(archive_energy(j.arc), reference(molecule, basis), 1e-6) << what;
      }
  const struct {
    const char* molecule;
    double ehf;
  } pure[] = {{"water", -76.0090991114}, {"ammonia", -56.1834685101}};
  for (const auto& p : pure)
    for (const char* model : {"DIRECT", "INCORE"}) {
      const Job j = job(example(p.molecule, std::string("6-31G* PURED ") + model));
      ASSERT_EQ(j.code, 0) << p.molecule << " " << model;
      EXPECT_NEAR(archive_energy(j.arc), p.ehf, 1e-6) << p.molecule << " " << model;
    }
}

// Second-row atoms in the 6-311G family, whose s and p functions lie in
// separate shells with no density between them: every model gives the
// in-core energy and psi4's, with and without NOSYMTRY (an atom's group is
// C1 either way), HYBRIDSCF for the closed shells.
TEST_F(Orbitalis, SecondRowAtomsInTheTripleSplitSets) {
  const struct {
    const char* molecule;
    const char* element;
    int charge, mult;
    const char* basis;
  } rows[] = {{"Cl-", "Cl", -1, 1, "6-311G**"},
              {"Cl-", "Cl", -1, 1, "6-311G"},
              {"Ar", "Ar", 0, 1, "6-311G"},
              {"Si", "Si", 0, 3, "6-311G"},
              {"P", "P", 0, 4, "6-311G"}};
  for (const auto& r : rows)
    for (const char* sym : {"", " NOSYMTRY"}) {
      const double psi4 = reference(r.molecule, r.basis, "second_row_energies.txt");
      double incore = 0.0;
      for (const char* model : {"INCORE", "DIRECT", "HYBRIDSCF"}) {
        if (r.mult > 1 && std::string(model) == "HYBRIDSCF") continue;
        const std::string what = std::string(r.molecule) + " " + r.basis + " " + model + sym;
        const Job j = job(std::string(r.mult > 1 ? "UHF " : "RHF ") + r.basis + " " + model + sym + "\n" + r.molecule +
                          "\n" + std::to_string(r.charge) + " " + std::to_string(r.mult) + "\n" + r.element +
                          " 0 0 0\nENDCART\n");
        ASSERT_EQ(j.code, 0) << what;
        EXPECT_EQ(reason(j), "  Reason for exit: Successful completion") << what;
        const double e = archive_energy(j.arc);
        if (std::string(model) == "INCORE") incore = e;
        EXPECT_NEAR(e, incore, 1e-6) << what;
        EXPECT_NEAR(e, psi4, 1e-6) << what;
      }
    }
}

// An MP2 gradient under DIRECT is refused (DIRECT asks for numerical MP2
// derivatives); under HYBRIDSCF it runs (the figures: orbitalis_mp2_test).
TEST_F(Orbitalis, RefusalsUnderEveryModel) {
  const Job d = job(example("water", "3-21G MP2 GRADIENT DIRECT"));
  EXPECT_EQ(d.code, 1);
  EXPECT_TRUE(has_line(d.out, "  ***ERROR*** Numerical MP2 gradients are only available in constrained optimizations"));
  EXPECT_FALSE(d.archived);
  const Job h = job(example("water", "3-21G MP2 GRADIENT HYBRIDSCF"));
  EXPECT_EQ(h.code, 0);
  EXPECT_TRUE(has_line(h.out, "                  Cartesian gradient (a.u.)"));
  EXPECT_TRUE(h.archived);
  const Job g = job(example("water", "3-21G INCORE GRADIENT"));
  EXPECT_EQ(g.code, 0);
  EXPECT_TRUE(has_line(g.out, "                  Cartesian gradient (a.u.)"));
}

TEST_F(Orbitalis, RunsNotAvailableYet) {
  const struct {
    const char* keywords;
    const char* message;
  } cases[] = {
      {"INCORE MP2 FREQ", "  ***ERROR*** Frozen-core MP2 frequencies are not computed: give THAW (or MP2=FU)"},
  };
  for (const auto& c : cases) {
    const Job j = job(example("water", c.keywords));
    EXPECT_EQ(j.code, 1) << c.keywords;
    EXPECT_TRUE(has_line(j.out, c.message)) << c.keywords;
    EXPECT_TRUE(has_line(j.out, "  Spin multiplicity:  1")) << "after the summary: " << c.keywords;
    EXPECT_FALSE(has_text(j.out, "E(HF)")) << c.keywords;
    EXPECT_FALSE(j.archived) << c.keywords;
  }
  // CONSTRAIN=LAGRANGE is no longer refused: without a constraint block the
  // job is an ordinary optimisation.
  const Job j = job(example("water", "INCORE OPT CONSTRAIN=LAGRANGE"));
  EXPECT_EQ(j.code, 0);
  EXPECT_TRUE(has_line(j.out, "  No constraints found"));
  EXPECT_FALSE(has_text(j.out, "not available yet"));
}

TEST_F(Orbitalis, UnconvergedScf) {
  const Job j = job(example("water", "INCORE STO-3G MAXCYCLE=2"));
  EXPECT_EQ(j.code, 22);
  EXPECT_EQ(status(), 0xA3000016u);
  EXPECT_TRUE(has_text(j.out, "SCF failed.  Converged to"));
  EXPECT_EQ(reason(j), "  Reason for exit: SCF failed to converge");
  // The energy report still prints; the archive says the run failed.
  EXPECT_TRUE(has_text(j.out, "  E(HF)  = "));
  ASSERT_TRUE(j.archived);
  EXPECT_EQ(j.arc[2].substr(28, 4), "  -1");
}

TEST_F(Orbitalis, RefusedJobs) {
  std::string many = "INCORE STO-3G\nMany\n0 1\n";
  for (int i = 0; i < 202; ++i) many += "H 0 0 " + std::to_string(1.5 * i) + "\n";
  many += "ENDCART\n";
  const struct {
    const char* what;
    std::string input;
    int code;
    const char* line;
  } cases[] = {
      {"H2 quintet", "INCORE STO-3G\nH2\n0 5\nH 0 0 0\nH 0 0 0.74\nENDCART\n", 1,
       "  Reason for exit: ***ERROR*** Spin Multiplicity inconsitent with charge"},
      {"He triplet in one function", "INCORE STO-3G\nHe\n0 3\nHe 0 0 0\nENDCART\n", 1,
       "  Reason for exit: ***ERROR*** Spin Multiplicity inconsitent with charge"},
      {"atoms 0.3 apart", "INCORE STO-3G\nH2\n0 1\nH 0 0 0\nH 0 0 0.3\nENDCART\n", 12,
       "  Atoms   2 and   1 are too close"},
      {"202 atoms", many, 1, "  Number of atoms  202 exceeds maximum allowed  201"},
      {"pre-optimisation without an archive", example("water", "INCORE STO-3G HESS=MMFF"), 20,
       " Could not open archive for pre-optimization"},
  };
  for (const auto& c : cases) {
    const Job j = job(c.input);
    EXPECT_EQ(j.code, c.code) << c.what;
    EXPECT_TRUE(has_line(j.out, c.line)) << c.what;
    EXPECT_FALSE(j.archived) << c.what;
  }
  EXPECT_EQ(reason(job("INCORE STO-3G\nH2\n0 1\nH 0 0 0\nH 0 0 0.3\nENDCART\n")),
            "  Reason for exit: Atoms found too close together");

  // 201 real atoms and a dummy centre pass the atom limit (and reach the
  // memory model, where TESTMEMORY ends the job without a calculation).
  std::string limit = "STO-3G TESTMEMORY\nChain\n0 2\nX 5 5 5\n";
  for (int i = 0; i < 201; ++i) limit += "H 0 0 " + std::to_string(1.5 * i) + "\n";
  const Job chain = job(limit + "ENDCART\n");
  EXPECT_EQ(chain.code, 0);
  EXPECT_FALSE(has_text(chain.out, "exceeds maximum allowed"));
  EXPECT_TRUE(has_line(chain.out, "  Memory tested.  No calculation is done"));
}

TEST_F(Orbitalis, CheckOnlyComputesNothing) {
  const Job j = job(example("water", "INCORE STO-3G CHECK"));
  EXPECT_EQ(j.code, 0);
  EXPECT_TRUE(has_line(j.out, "  Point Group = CNV Order =  2 Nsymop =  4"));
  EXPECT_FALSE(has_text(j.out, "E(HF)"));
  EXPECT_FALSE(j.archived);
}

TEST_F(Orbitalis, ArchiveThatCannotBeWritten) {
  fs::create_directory(T + "/job.ovarchive");
  write("job.ovinput", example("water", "INCORE STO-3G"));
  const int code = run("\"$ORB\" '*PATH*" + T + "/job'");
  EXPECT_NE(code, 0);
  EXPECT_FALSE(has_text(lines("job.txt"), "Successful completion"));
  EXPECT_TRUE(fs::is_directory(T + "/job.ovarchive"));
}

TEST_F(Orbitalis, LinearlyDependentUserBasis) {
  // Two s functions whose exponents differ by 1e-7: overlap eigenvalue
  // ratio about 1e-15, below the orthogonalisers' 1e-12.  H2 (no character
  // table for its group) goes straight to the whole-basis orthogonaliser;
  // water (C2v) first fails per irreducible representation, drops the
  // blocking, and then fails over the whole basis too.
  const struct {
    const char* what;
    const char* basis;
    const char* input;
    const char* before;
  } cases[] = {
      {"H2", "H 2\nS 1\n1.0 1.0\nS 1\n1.0000001 1.0\n",
       "INCORE XBASIS PRINTLEV=2\nH2\n0 1\nH 0 0 0\nH 0 0 0.74\nENDCART\n", nullptr},
      {"water", "O 4\nS 1\n10.0 1.0\nS 1\n1.0 1.0\nS 1\n1.0000001 1.0\nP 1\n1.0 0.0 1.0\nH 1\nS 1\n0.5 1.0\n",
       "INCORE XBASIS PRINTLEV=2\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\nENDCART\n",
       "Numerical instability in FORMSV"},
  };
  for (const auto& c : cases) {
    write("basis", c.basis);
    const Job j = job(c.input);
    EXPECT_EQ(j.code, 66) << c.what;
    if (c.before) {
      EXPECT_TRUE(has_line(j.out, c.before)) << c.what;
    }
    EXPECT_TRUE(has_line(j.out, "  Numerical instability detected in FORMV:")) << c.what;
    EXPECT_EQ(reason(j),
              "  Reason for exit: Numerical instability detected - Basis set is numerically linearly dependent")
        << c.what;
    EXPECT_FALSE(j.archived) << c.what;
  }
}

TEST_F(Orbitalis, PreoptimisedGeometryFromThePreviousArchive) {
  // The archive's geometry (bohr) replaces the input's; psi4 1.3.2 at that
  // geometry, run once by hand (testdata/preopt_water.psi4): -74.9639206971.
  fs::copy_file("frame/testdata/water.ovprevarc", T + "/job.ovprevarc");  // tests run in abinitio/
  const Job j = job(example("water", "INCORE STO-3G HESS=MMFF"));
  ASSERT_EQ(j.code, 0);
  EXPECT_TRUE(has_line(j.out, "  Coordinates read from pre-optimization:"));
  EXPECT_NEAR(archive_energy(j.arc), -74.9639206971, 1e-6);
}

TEST_F(Orbitalis, NextStepStartsFromTheArchive) {
  const Job first = job(example("water", "INCORE STO-3G"));
  ASSERT_EQ(first.code, 0);
  fs::copy_file(T + "/job.ovarchive", T + "/job.ovprevarc");
  // The basis and the starting orbitals of the step before.
  const Job next = job(example("water", "INCORE ABASIS PRINTLEV=2"));
  ASSERT_EQ(next.code, 0);
  EXPECT_TRUE(has_line(next.out, "  Guess from Archive"));
  EXPECT_FALSE(has_text(next.out, "Using core guess"));
  // The archive keeps the basis to eleven digits.
  EXPECT_NEAR(archive_energy(next.arc), archive_energy(first.arc), 1e-8);
  EXPECT_EQ(next.arc[2].substr(42, 15), "STO-3G         ");
}

namespace {
// The water example's molecule twice, the second copy moved along x by
// shift_ang (its x coordinates are 0, so they become the shift exactly).
std::string two_waters(const std::string& shift_ang) {
  std::string text = "INCORE STO-3G\nTwo waters\n0 1\n";
  for (const std::string& x : {std::string("0"), shift_ang})
    text += "O " + x + " 0 0\nH " + x + " 0.757 0.587\nH " + x + " -0.757 0.587\n";
  return text + "ENDCART\n";
}
}  // namespace

// Input that the reader once misread, cut or ran as an empty job, and what
// the engine says now.  Each input is the smallest that showed the fault.
TEST_F(Orbitalis, RefusedInputs) {
  const std::string water = example("water", "INCORE STO-3G");
  const std::string tail = water.substr(water.find('\n') + 1);  // title on
  const struct {
    const char* what;
    std::string input;
    const char* line;
  } cases[] = {
      {"empty file", "", "  Unable to find Z-matrix or Cartesian input"},
      {"only an end marker", "ENDCART\n", "  Unable to find Z-matrix or Cartesian input"},
      {"only blank lines", "\n  \n\t\n", "  Unable to find Z-matrix or Cartesian input"},
      {"a marker-like first word", "ENDJOBS\n", "  Unable to find Z-matrix or Cartesian input"},
      // Basis name in columns 78-83: it used to run STO-3G.
      {"keyword past column 80", "INCORE" + std::string(71, ' ') + "6-31G*\n" + tail,
       "  Input line 1 is longer than 80 columns (text in columns 81-83)"},
      // "1.587" in columns 78-82 used to be read as 1.
      {"coordinate past column 80",
       "INCORE STO-3G\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757" + std::string(67, ' ') + "1.587\nENDCART\n",
       "  Input line 6 is longer than 80 columns (text in columns 81-82)"},
      {"coordinate of 1e30",
       "INCORE STO-3G\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 1.0E30 -0.757 0.587\nENDCART\n",
       "  Coordinate number   1 of atom   3 (line   3 of the Cartesian block) is beyond 1000000 in magnitude"},
      {"infinite coordinate", "INCORE STO-3G\nH\n0 2\nH 0 0 1.0E999\nENDCART\n",
       "  Coordinate number   3 of atom   1 (line   1 of the Cartesian block) is beyond 1000000 in magnitude"},
      {"coordinate of 1e7 bohr", "INCORE STO-3G UNITS=AU\nH\n0 2\nH 0 10000000.0 0\nENDCART\n",
       "  Coordinate number   2 of atom   1 (line   1 of the Cartesian block) is beyond 1000000 in magnitude"},
      // 200000 Angstrom apart: 188972.6 bohr from the centre, asterisks in
      // the archive's geometry field.
      {"molecule wider than the archive holds", two_waters("200000.0"),
       "  beyond the 99999.9999999 bohr (52917.7 Angstrom) that the archive can hold"},
  };
  for (const auto& c : cases) {
    const Job j = job(c.input);
    EXPECT_EQ(j.code, 1) << c.what;
    EXPECT_EQ(status(), 0xA3000001u) << c.what;
    EXPECT_TRUE(has_line(j.out, c.line)) << c.what;
    EXPECT_FALSE(has_text(j.out, "Successful completion")) << c.what;
    EXPECT_FALSE(has_text(j.out, "E(HF)")) << c.what;
    EXPECT_FALSE(j.archived) << c.what;
  }
  // NOMOVE keeps the input frame, which the archive must hold as well.
  const Job far = job("INCORE STO-3G NOMOVE\nH2\n0 1\nH 60000.0 0 0\nH 60000.74 0 0\nENDCART\n");
  EXPECT_EQ(far.code, 1);
  EXPECT_TRUE(has_line(far.out, "  Atom   1 has a coordinate of 113383.5593 bohr in the orientation of the job,"));
  EXPECT_FALSE(far.archived);
}

// What stays accepted: the same water energy line from inputs that differ
// only in layout.
TEST_F(Orbitalis, AcceptedLayouts) {
  const std::string water = example("water", "INCORE STO-3G");
  const std::string energy = "  E(HF)  =     -74.9630631 a.u.";
  std::string crlf, padded;
  for (size_t a = 0, b; (b = water.find('\n', a)) != std::string::npos; a = b + 1) {
    const std::string l = water.substr(a, b - a);
    crlf += l + "\r\n";
    padded += l + std::string(80 - l.size(), ' ') + "  \t \r\n";  // blanks beyond column 80
  }
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + water},
      {"CR LF line ends", crlf},
      {"blanks and tabs beyond column 80", padded},
      {"coordinate ending in column 80",
       "INCORE STO-3G\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757" + std::string(65, ' ') + "0.587\nENDCART\n"},
  };
  for (const auto& c : cases) {
    const Job j = job(c.input);
    EXPECT_EQ(j.code, 0) << c.what;
    EXPECT_TRUE(has_line(j.out, energy)) << c.what;
  }
  // The basis name ending in column 80 is read (it was dropped once).
  const std::string tail = water.substr(water.find('\n') + 1);
  const Job big = job("INCORE" + std::string(68, ' ') + "6-31G*\n" + tail);
  ASSERT_EQ(big.code, 0);
  EXPECT_TRUE(has_line(big.out, "  Model: RHF/6-31G*"));
  EXPECT_TRUE(has_line(big.out, "  E(HF)  =     -76.0104962 a.u."));
  EXPECT_NEAR(archive_energy(big.arc), reference("water", "6-31G*"), 1e-6);
}

// Two waters far apart: twice the single-water energy, to the archive's
// eight decimals.  At 100 Angstrom the dipole-dipole repulsion, mu^2 / R^3 =
// 0.67^2 / 189^3 = 7e-8 Eh (STO-3G dipole 0.67 au), shows: the comparison
// can see such a difference.
TEST_F(Orbitalis, FarApartWaters) {
  const Job one = job(example("water", "INCORE STO-3G"));
  ASSERT_EQ(one.code, 0);
  const double twice = 2.0 * archive_energy(one.arc);
  for (const char* shift : {"1000.0", "100000.0"}) {
    const Job j = job(two_waters(shift));
    ASSERT_EQ(j.code, 0) << shift;
    ASSERT_TRUE(j.archived) << shift;
    EXPECT_NEAR(archive_energy(j.arc), twice, 2e-8) << shift;
    // The archive's geometry field holds the far atoms (F14.7 bohr).
    EXPECT_FALSE(has_text(j.arc, "*")) << shift;
  }
  const Job near = job(two_waters("100.0"));
  ASSERT_EQ(near.code, 0);
  EXPECT_GT(archive_energy(near.arc) - twice, 4e-8);
}
