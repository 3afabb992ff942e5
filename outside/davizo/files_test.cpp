// Molecule files: job input files by the library's reader and writer, mol2,
// PDB, SD and XYZ through Open Babel, and the files that must be refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/prefs.h"

namespace dz = ov::davizo;
using davizo_test::read_file;
using davizo_test::scratch_folder;
using davizo_test::write_file;

namespace {

const std::string kData = DAVIZO_TESTDATA;
const std::string kWaterInput = std::string(EXAMPLES_DIR) + "/water.ovinput";

// Standard error of the process while `body` runs.
template <class F>
std::string standard_error_of(F body) {
  // The redirection is made on descriptor 2, not on a C or C++ stream, so it also catches what
  // libraries print by other routes.
  const std::string path = scratch_folder() + "/stderr";
  // Text buffered earlier must go to the real standard error, not into the captured file.
  fflush(stderr);
  const int saved = dup(2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  // Descriptor 2 now refers to the file by itself, so the first descriptor is no longer needed.
  close(fd);
  body();
  // Flushed before descriptor 2 is put back, or text that body left in the buffer would miss the
  // file.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return read_file(path);
}

// Reads an input from memory. The result is ReadInput's own: 0 for a refused input and nonzero
// otherwise, unlike the kOk and kFailed of ImportFromFile.
int read_text(dz::CMolecule& m, const std::string& text) {
  dz::CStream s;
  s.fopen(text.data(), "r", text.size());
  return m.ReadInput(s);
}

TEST(InputFile, TheExampleReadsWithItsTitleKeywordsAndCharge) {
  dz::CMolecule m("Water");
  ASSERT_EQ(m.ImportFromFile(kWaterInput), dz::kOk) << m.GetError();
  ASSERT_EQ(m.NumberOfAtoms(), 3);
  EXPECT_EQ(m.GetTitle(), "Water");
  EXPECT_EQ(m.GetKeywords(), "RHF STO-3G");
  EXPECT_EQ(m.GetCharge(), 0);
  EXPECT_EQ(m.GetMultiplicity(), 1);
  EXPECT_EQ(m.GetAtom(0).z, 8);
  EXPECT_EQ(m.GetAtom(2).xyz[1], -0.757);
  // Infinity marks a charge that is not known; a job input gives none for its atoms.
  EXPECT_TRUE(std::isinf(m.GetAtomElectrostatic(0)));
}

// The file puts the oxygen at z = 1 bohr and a hydrogen at y = 1.43 bohr, so the expected values
// are these numbers times the factor.
TEST(InputFile, BohrCoordinatesBecomeAngstrom) {
  dz::CMolecule m("m");
  ASSERT_EQ(m.ImportFromFile(kData + "/water_au.ovinput"), dz::kOk) << m.GetError();
  EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[2], 0.529177249);  // the engine's Angstrom per bohr
  EXPECT_DOUBLE_EQ(m.GetAtom(1).xyz[1], 1.43 * 0.529177249);
}

// Lines the engine's reader takes, each read here to the same molecule.
TEST(InputFile, TheEnginesFormsAreRead) {
  const struct {
    const char* what;
    std::string text;
    int atoms;
    double first_z;  // z coordinate of the first atom
    int first_atomic_number;
  } cases[] = {
      {"commas and numbers", "HF\nt\n0,1\n8,0.0,0.0,0.25\n1 0 0.757 0.587\nENDCART\n", 2, 0.25, 8},
      {"continued keywords", "C OPT\nRHF\nt\n0 1\nO 0 0 0.5\nENDCART\n", 1, 0.5, 8},
      {"blank keyword line", "\nt\n0 1\nCl 0 0 1.7\nENDCART\n", 1, 1.7, 17},
      {"lower case, a dummy and a standard word", "hf\nt\n0 1\nx 0 0 9\nca 0 0 trans\nendcart\n", 1, 180.0, 20},
      {"D exponent, CR LF, byte-order mark", "\xEF\xBB\xBFHF\r\nt\r\n0 1\r\nC1 0 0 1.5D-1\r\nENDCART\r\n", 1, 0.15, 6},
      {"integer coordinate", "HF\nt\n-1 2\nO 0 0 2\nENDCART\nFROZEN\n1\nENDFROZEN\n", 1, 2.0, 8},
  };
  // What the cases show: an atom may be given by number or by symbol in either case, and C1 is
  // carbon. A keyword line starting with C goes on to the next line, and a blank one still counts
  // as the keyword line. The dummy x is left out of the atoms, the word trans stands for 180, and
  // 1.5D-1 is 0.15. The title is "t" in each case, which proves that the lines before it were
  // counted rightly.
  for (const auto& c : cases) {
    dz::CMolecule m("m");
    ASSERT_NE(read_text(m, c.text), 0) << c.what << ": " << m.GetError();
    ASSERT_EQ(m.NumberOfAtoms(), c.atoms) << c.what;
    EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[2], c.first_z) << c.what;
    EXPECT_EQ(m.GetAtom(0).z, c.first_atomic_number) << c.what;
    EXPECT_EQ(m.GetTitle(), "t") << c.what;
  }
  dz::CMolecule m("m");
  // Two keyword lines, joined by the leading C, are kept with their line break. The units are
  // found although spaces surround the equals sign, so z = 1 is taken as bohr.
  read_text(m, "C OPT\nMP2 UNITS = AU\nWet\n-1 2\nO 0 0 1\nENDCART\n");
  EXPECT_EQ(m.GetKeywords(), "C OPT\nMP2 UNITS = AU");
  EXPECT_EQ(m.GetCharge(), -1);
  EXPECT_EQ(m.GetMultiplicity(), 2);
  EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[2], 0.529177249);
}

// Each case breaks one part of an input. With only C lines the keyword block never ends, so the
// reader finds no title, and 1.0E7 is ten times the coordinate limit of 1000000.
TEST(InputFile, BrokenInputsAreRefusedWithTheEnginesWords) {
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"symbol QQ", read_file(kData + "/symbol_qq.ovinput"), "Unable to identify atom type QQ in atomic symbol QQ"},
      {"no ENDCART", read_file(kData + "/no_endcart.ovinput"), "Unable to find Z-matrix or Cartesian input"},
      {"empty", "", "Unable to locate end of keyword input"},
      {"only keywords", "C RHF\nC STO-3G\n", "Unable to locate end of keyword input"},
      {"no charge line", "HF\nt\n", "Charge and spin multiplicity are not on the line following the title"},
      {"one number on the charge line", "HF\nt\n0\nO 0 0 0\nENDCART\n",
       "Charge and spin multiplicity are not on the line following the title"},
      {"no atoms", "HF\nt\n0 1\nENDCART\n", "Unable to find Z-matrix or Cartesian input"},
      {"a missing coordinate", "HF\nt\n0 1\nO 0 0\nENDCART\n", "Unable to find coordinate number   3 on line   1"},
      {"a bad number", "HF\nt\n0 1\nO 0 0 1.2.3\nENDCART\n", "Error while attempting to convert \"1.2.3\""},
      {"a far coordinate", "HF\nt\n0 1\nO 0 0 1.0E7\nENDCART\n", "beyond 1000000"},
      {"an empty atom line", "HF\nt\n0 1\n\nENDCART\n", "Unable to find atomic number on line   1"},
      {"atomic number 111", "HF\nt\n0 1\n111 0 0 0\nENDCART\n", "is above 110"},
      {"a Z-matrix", "HF\nt\n0 1\nO\nH 1 0.96\nENDZMA\n", "Unable to find"},
  };
  for (const auto& c : cases) {
    dz::CMolecule m("m");
    // An atom is put in first, so that the count of 0 below shows that a refused input also clears
    // what the molecule held.
    m.AddAtom(dz::CAtom{});
    EXPECT_EQ(read_text(m, c.text), 0) << c.what;
    EXPECT_EQ(m.NumberOfAtoms(), 0) << c.what;
    // Looks for the words anywhere in the error, which may say more around them.
    EXPECT_NE(m.GetError().find(c.message), std::string::npos) << c.what << ": " << m.GetError();
  }
}

// Writes a molecule as a job input, checks the text and reads it back. The two added atoms cover
// an element written by its symbol and one written by its number.
TEST(InputFile, WrittenInputsReadBack) {
  const std::string dir = scratch_folder();
  dz::CMolecule m("m");
  ASSERT_EQ(m.ImportFromFile(kData + "/water_au.ovinput"), dz::kOk);
  dz::CAtom iodine;
  iodine.z = 53;
  dz::CAtom gold;
  gold.z = 79;  // beyond the engine's 54 symbols: written by its number
  gold.xyz[0] = 1.0 / 3.0;
  m.AddAtom(iodine);
  m.AddAtom(gold);
  // The title has one line in the file; a second would stand where the charge and multiplicity are
  // expected, so the break must become a space.
  m.SetTitle("A title\nover two lines");
  ASSERT_EQ(m.ExportToFile(dir + "/w.ovinput"), dz::kOk) << m.GetError();
  const std::string text = read_file(dir + "/w.ovinput");
  EXPECT_EQ(text.substr(0, text.find('\n')), "RHF STO-3G UNITS=AU");
  // The coordinates are written in bohr: the oxygen's 0.529177249 Angstrom is 1.00000000 again.
  EXPECT_NE(text.find("\nA title over two lines\n0 1\nO 0.00000000 0.00000000 1.00000000\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nI 0.00000000"), std::string::npos) << text;
  EXPECT_NE(text.find("\n79 0.62990866 "), std::string::npos) << text;  // 1/3 Angstrom in bohr
  EXPECT_EQ(text.substr(text.size() - 8), "ENDCART\n");

  dz::CMolecule back("b");
  ASSERT_EQ(back.ImportFromFile(dir + "/w.ovinput"), dz::kOk) << back.GetError();
  ASSERT_EQ(back.NumberOfAtoms(), 5);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.GetAtom(i).xyz[k], m.GetAtom(i).xyz[k], 1e-8) << i;
  EXPECT_EQ(back.GetAtom(4).z, 79);

  // A keyword block whose last line goes on with C gets a blank line after it.
  m.SetKeywords("C OPT");
  // PutToFile is given the name without an extension and adds .ovinput itself, as the import below
  // shows.
  ASSERT_EQ(m.PutToFile(dir + "/c"), dz::kOk);
  dz::CMolecule c("c");
  ASSERT_EQ(c.ImportFromFile(dir + "/c.ovinput"), dz::kOk) << c.GetError();
  EXPECT_EQ(c.GetTitle(), "A title over two lines");
  // Without the blank line the title would have been read as a further keyword line. Reading keeps
  // that blank line, hence the line break at the end.
  EXPECT_EQ(c.GetKeywords(), "C OPT\n");
}

// The file's charges go to the electrostatic values, while the Mulliken ones stay at infinity,
// that is, unknown.
TEST(OpenBabelFiles, Mol2ChargesComeFromTheFile) {
  dz::CMolecule m("m");
  ASSERT_EQ(m.ImportFromFile(kData + "/water.mol2"), dz::kOk) << m.GetError();
  ASSERT_EQ(m.NumberOfAtoms(), 3);
  EXPECT_EQ(m.NumberOfBonds(), 2);
  EXPECT_EQ(m.GetTitle(), "water");
  EXPECT_DOUBLE_EQ(m.GetAtomElectrostatic(0), -0.834);
  EXPECT_DOUBLE_EQ(m.GetAtomElectrostatic(1), 0.417);
  EXPECT_TRUE(std::isinf(m.GetAtomMulliken(0)));
  EXPECT_DOUBLE_EQ(m.GetAtom(1).xyz[1], 0.757);
}

// GetFromPDB returns the number of models in the file, not a status, and its second argument
// counts models from 1.
TEST(OpenBabelFiles, PdbModelsAreCountedWithoutTheEmptyTail) {
  dz::CMolecule m("m");
  std::string err = standard_error_of([&] { EXPECT_EQ(m.GetFromPDB(kData + "/water2.pdb", 2), 2); });
  EXPECT_EQ(err, "");
  ASSERT_EQ(m.NumberOfAtoms(), 3);
  EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[2], 0.217);
  EXPECT_EQ(m.NumberOfBonds(), 2);  // perceived from distances
  EXPECT_TRUE(std::isinf(m.GetAtomElectrostatic(0)));  // PDB carries no charges
  EXPECT_EQ(m.GetMultiplicity(), 1);
  // A model past the last still returns the count of 2 but leaves the molecule without atoms, so a
  // caller must check the number asked for against the result.
  EXPECT_EQ(m.GetFromPDB(kData + "/water2.pdb", 3), 2);
  EXPECT_EQ(m.NumberOfAtoms(), 0);
  // ImportFromFile takes the first model, whose oxygen is at 0.117; the second has it at 0.217.
  ASSERT_EQ(m.ImportFromFile(kData + "/water2.pdb"), dz::kOk);
  EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[2], 0.117);
}

// A PDB file of n models of water, model k with its oxygen at z = k / 10.
std::string water_models(int n) {
  std::string text;
  char line[100];
  for (int k = 1; k <= n; ++k) {
    std::snprintf(line, sizeof line, "MODEL     %4d\n", k);
    text += line;
    const double z = k / 10.0;
    // The hydrogens move with the oxygen, 0.585 below it, so the models differ in height but not
    // in shape.
    const struct {
      const char* name;
      double y, z;
      const char* element;
    } atoms[] = {{" O  ", 0, z, "O"}, {" H1 ", 0.757, z - 0.585, "H"}, {" H2 ", -0.757, z - 0.585, "H"}};
    int serial = 1;
    for (const auto& a : atoms) {
      // PDB fields are found by column, so the widths must not change: the names are padded to
      // four characters, the coordinates fill columns 31 to 54 and the element ends in column 78.
      std::snprintf(line, sizeof line, "HETATM%5d %s HOH A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", serial++,
                    a.name, 0.0, a.y, a.z, a.element);
      text += line;
    }
    text += "ENDMDL\n";
  }
  return text + "END\n";
}

TEST(OpenBabelFiles, PdbModelsOneByOneReadAsTheWholeFile) {
  // Reading model after model (as the PDB loading does) gives what a first
  // read of each model gives, and a changed file is read afresh.
  const std::string dir = scratch_folder();
  write_file(dir + "/five.pdb", water_models(5));
  // Holds what each model gave, since the molecules themselves end with their turn of the loop.
  std::vector<dz::CMolecule::Contents> in_turn;
  for (int k = 1; k <= 5; ++k) {
    dz::CMolecule m("m");
    ASSERT_EQ(m.GetFromPDB(dir + "/five.pdb", k), 5) << k;
    in_turn.push_back(m.GetContents());
  }
  for (int k = 1; k <= 5; ++k) {
    dz::CMolecule fresh("f");
    write_file(dir + "/copy.pdb", water_models(5));  // a new file: no earlier read to go by
    ASSERT_EQ(fresh.GetFromPDB(dir + "/copy.pdb", k), 5) << k;
    std::remove((dir + "/copy.pdb").c_str());
    const dz::CMolecule::Contents& c = in_turn[static_cast<size_t>(k - 1)];
    ASSERT_EQ(c.atoms.size(), 3u) << k;
    ASSERT_EQ(fresh.NumberOfAtoms(), 3) << k;
    EXPECT_DOUBLE_EQ(c.atoms[0].xyz[2], k / 10.0) << k;
    // Compared exactly: both ways read the same digits, so even the last bit must agree.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.atoms[static_cast<size_t>(i)].xyz[2], fresh.GetAtom(i).xyz[2]) << k;
    EXPECT_EQ(c.bonds.size(), static_cast<size_t>(fresh.NumberOfBonds())) << k;
  }
  // The same path now holds three models in place of five. An answer kept from the earlier reads
  // would show as a count of 5.
  write_file(dir + "/five.pdb", water_models(3));
  dz::CMolecule m("m");
  EXPECT_EQ(m.GetFromPDB(dir + "/five.pdb", 2), 3);
  EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[2], 0.2);
  // Model 4 was there in the old file and is now past the end, so no atoms may come back for it.
  EXPECT_EQ(m.GetFromPDB(dir + "/five.pdb", 4), 3);
  EXPECT_EQ(m.NumberOfAtoms(), 0);
}

// Empty files, noise, plain text, a missing file and a folder must all fail with an error text and
// no atoms, and print nothing on standard error.
TEST(OpenBabelFiles, FilesWithoutAMoleculeAreRefused) {
  const std::string dir = scratch_folder();
  write_file(dir + "/empty.pdb", "");
  write_file(dir + "/empty.ovinput", "");
  // The fixed seed makes the noise the same in every run, since the standard defines this
  // generator's output.
  std::mt19937 gen(300);
  std::string noise(300, ' ');
  for (char& c : noise) c = static_cast<char>(gen());
  write_file(dir + "/noise.pdb", noise);
  write_file(dir + "/notes.txt", "nothing chemical here\n");
  const std::string paths[] = {dir + "/empty.pdb", dir + "/empty.ovinput", dir + "/noise.pdb",
                               kData + "/short.mol2", dir + "/notes.txt", dir + "/missing.mol2", dir};
  for (const std::string& p : paths) {
    dz::CMolecule m("m");
    // Put in so that an empty molecule afterwards proves that the failed import cleared it.
    m.AddAtom(dz::CAtom{});
    std::string err = standard_error_of([&] { EXPECT_EQ(m.ImportFromFile(p), dz::kFailed) << p; });
    EXPECT_EQ(m.NumberOfAtoms(), 0) << p;
    EXPECT_FALSE(m.GetError().empty()) << p;
    EXPECT_EQ(err, "") << p;
  }
  dz::CMolecule m("m");
  // For a file without a molecule the model count is 0.
  EXPECT_EQ(m.GetFromPDB(dir + "/noise.pdb", 1), 0);
}

// The extensions .txt and .dat say nothing about the format, so the contents must decide. The
// charge of -0.834 shows that the second file really went through as mol2.
TEST(OpenBabelFiles, FilesAreKnownByTheirContents) {
  const std::string dir = scratch_folder();
  write_file(dir + "/job.txt", "C comment\nRHF\nt\n0 1\nO 0 0 0\nENDCART\n");
  write_file(dir + "/water.dat", read_file(kData + "/water.mol2"));
  dz::CMolecule a("a"), b("b");
  EXPECT_EQ(a.ImportFromFile(dir + "/job.txt"), dz::kOk) << a.GetError();
  EXPECT_EQ(a.NumberOfAtoms(), 1);
  EXPECT_EQ(b.ImportFromFile(dir + "/water.dat"), dz::kOk) << b.GetError();
  EXPECT_DOUBLE_EQ(b.GetAtomElectrostatic(0), -0.834);
}

TEST(OpenBabelFiles, OpenBabelWarningsGoToTheErrorLog) {
  // An atom type mol2 does not know: Open Babel warns and reads the element.
  std::string text = read_file(kData + "/water.mol2");
  // Each replacement is as long as the text it replaces, so the columns stay in line. If the data
  // file lacked the text, find would give npos and replace would throw.
  text.replace(text.find("O.3 "), 4, "Xx  ");
  text.replace(text.find(" O1 "), 4, " O  ");
  const std::string path = scratch_folder() + "/odd.mol2";
  write_file(path, text);
  // The log may already hold text from earlier tests, so only what is added after this point is
  // searched.
  const size_t logged = davizo_test::error_log_text().size();
  dz::CMolecule m("m");
  std::string err = standard_error_of([&] { m.ImportFromFile(path); });
  EXPECT_EQ(err, "");
  EXPECT_NE(davizo_test::error_log_text().substr(logged).find("Open Babel:"), std::string::npos);
}

TEST(OpenBabelFiles, Mol2ExportWritesTheChosenChargesOrNone) {
  const std::string dir = scratch_folder();
  dz::CMolecule m("m");
  ASSERT_EQ(m.ImportFromFile(kData + "/water.mol2"), dz::kOk);
  // The preference is global and shared with the other tests, so it is put back at the end.
  const int saved = dz::miscPrefs.m_chargeChoice;

  dz::miscPrefs.m_chargeChoice = dz::CMiscPrefs::kChargeNone;
  // The extension .mo2 is written as mol2 too.
  ASSERT_EQ(m.ExportToFile(dir + "/none.mo2"), dz::kOk) << m.GetError();
  const std::string none = read_file(dir + "/none.mo2");
  EXPECT_NE(none.find("SMALL\nNO_CHARGES\n"), std::string::npos) << none;
  dz::CMolecule a("a");
  ASSERT_EQ(a.ImportFromFile(dir + "/none.mo2"), dz::kOk);
  // A file marked NO_CHARGES must read back as unknown charges, not as zeros.
  EXPECT_TRUE(std::isinf(a.GetAtomElectrostatic(0)));

  dz::miscPrefs.m_chargeChoice = dz::CMiscPrefs::kChargeElectrostatic;
  ASSERT_EQ(m.ExportToFile(dir + "/esp.mol2"), dz::kOk);
  const std::string esp = read_file(dir + "/esp.mol2");
  EXPECT_NE(esp.find("USER_CHARGES"), std::string::npos) << esp;
  // The charges are written with four decimals, enough for -0.834 to read back unchanged.
  EXPECT_NE(esp.find("-0.8340"), std::string::npos) << esp;
  dz::CMolecule b("b");
  ASSERT_EQ(b.ImportFromFile(dir + "/esp.mol2"), dz::kOk);
  EXPECT_DOUBLE_EQ(b.GetAtomElectrostatic(0), -0.834);
  dz::miscPrefs.m_chargeChoice = saved;
}

TEST(OpenBabelFiles, ExportByExtension) {
  const std::string dir = scratch_folder();
  dz::CMolecule m("m");
  // Loads the first model; 2 is the number of models in the file.
  ASSERT_EQ(m.GetFromPDB(kData + "/water2.pdb", 1), 2);
  for (const char* ext : {".pdb", ".sdf", ".xyz", ".mac"}) {
    EXPECT_EQ(m.ExportToFile(dir + "/w" + ext), dz::kOk) << ext << ": " << m.GetError();
    EXPECT_FALSE(read_file(dir + "/w" + ext).empty()) << ext;
  }
  // Each PDB file starts afresh, never with a MODEL record.
  ASSERT_EQ(m.ExportToFile(dir + "/again.pdb"), dz::kOk);
  // A second export in the same process must give the same bytes, so nothing may carry over from
  // the one before.
  EXPECT_EQ(read_file(dir + "/again.pdb"), read_file(dir + "/w.pdb"));
  EXPECT_NE(read_file(dir + "/w.pdb").substr(0, 5), "MODEL");
  for (const char* ext : {".xyz", ".sdf"}) {
    dz::CMolecule back("b");
    ASSERT_EQ(back.ImportFromFile(dir + "/w" + ext), dz::kOk) << ext;
    // The first model's hydrogen, at z = -0.468, must come back through both formats.
    EXPECT_DOUBLE_EQ(back.GetAtom(1).xyz[2], -0.468) << ext;
    // XYZ files hold no bonds, so for them the two bonds are found again from the distances.
    EXPECT_EQ(back.NumberOfBonds(), 2) << ext;
  }

  // Refused in turn: an extension that import may know but export does not write, a name without
  // an extension, and a folder that does not exist.
  EXPECT_EQ(m.ExportToFile(dir + "/w.mol"), dz::kFailed);
  EXPECT_EQ(m.ExportToFile(dir + "/w"), dz::kFailed);
  EXPECT_EQ(m.ExportToFile(dir + "/missing/w.pdb"), dz::kFailed);
  // A molecule without atoms is not written, neither through Open Babel nor as a job input.
  dz::CMolecule empty("e");
  EXPECT_EQ(empty.ExportToFile(dir + "/e.pdb"), dz::kFailed);
  EXPECT_EQ(empty.ExportToFile(dir + "/e.ovinput"), dz::kFailed);
}

}  // namespace
