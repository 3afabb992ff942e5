// The whole front part of the input (ovinput_), the previous-archive reads it
// makes, and the FROZEN and ATOMLABELS blocks read from the input file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/input_test_support.h"
#include "abinitio/frame/prevarc.h"

using ovtest::Ended;
using ovtest::JobFolder;
using ovtest::Lines;
using ovtest::run_capturing;

namespace {
const char kArchive[] = "testdata/water.ovprevarc";
// The fixture's GEOMETRY section, bohr, as written there.
const std::vector<double> kArchiveXyz = {0.0, 0.0, 0.2249237, 0.0, 1.4304990, -0.8996949,
                                         0.0, -1.4304990, -0.8996949};

// Binary mode keeps the line ends as they are in the file, which crlf and the searches for exact
// text rely on. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Holds everything ovinput_ fills in. The -7 and -9 starting values cannot be mistaken for
// results, so an output left untouched is easy to see.
struct Job {
  explicit Job(int32_t maxat) : z(maxat, -7), xyz(3 * maxat, -7.0), map(maxat, -7) {}
  OptionRecord opt;
  std::string title, group;
  int32_t q = 1, charge = -9, mult = -9, natoms = -9, prevflag = -9;
  std::vector<int32_t> z;
  std::vector<double> xyz;
  std::vector<int32_t> map;
  // Only the first natoms centres are returned, as the rest of the array still holds -7. natoms
  // starts at -9, so this and numbers() may be called only after a successful read.
  std::vector<double> coords() const { return std::vector<double>(xyz.begin(), xyz.begin() + 3 * natoms); }
  std::vector<int32_t> numbers() const { return std::vector<int32_t>(z.begin(), z.begin() + natoms); }
};

// maxat sizes the arrays and is also passed to ovinput_ as their capacity, so the two cannot drift
// apart.
Job read_job(const std::vector<std::string>& text, int32_t maxat = 8) {
  Lines l(text);
  Job j(maxat);
  ovinput_(l.get(), l.n(), j.q, j.title, j.opt, j.charge, j.mult, maxat, j.natoms, j.z.data(), j.xyz.data(),
           j.group, j.prevflag, j.map.data());
  return j;
}

// The first centre is S although the title says Water: the archive has an oxygen there, so the
// atomic number shows which source was used.
std::vector<std::string> water(const std::string& keywords) {
  return {keywords, "Water", "0 1", "S 0 0 0", "H 0 0.757 0.587", "H 0 -0.757 0.587", "ENDCART"};
}
const std::vector<double> kBlockXyz = {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587};
}  // namespace

TEST(OvInput, TitleChargeAndCentres) {
  JobFolder job;  // no previous archive
  const Ended e = run_capturing([] {
    // The leading c joins the second line to the keywords, lower case is accepted throughout, and
    // a comma separates charge and multiplicity as well as a blank does.
    const Job j = read_job({"c uhf", "mp2", "Water, lower case", "-1,2", "o 0 0 0", "h 0 0 1", "endcart"});
    EXPECT_EQ(j.title, ov::fmt::A("WATER, LOWER CASE", 80));
    EXPECT_EQ(j.charge, -1);
    EXPECT_EQ(j.mult, 2);
    EXPECT_EQ(j.natoms, 2);
    EXPECT_EQ(j.numbers(), (std::vector<int32_t>{8, 1}));
    // The text has seven lines, so q ends one past ENDCART.
    EXPECT_EQ(j.q, 8);
    EXPECT_EQ(j.opt.iopt[kOptNumerical], 1);  // MP2 of an open shell
    EXPECT_EQ(j.opt.iopt[kOptUnits], 0);
    EXPECT_EQ(j.prevflag, 1);      // the default guess asks for the archive, which is not there
    EXPECT_EQ(j.group, "NO ");
  });
  EXPECT_FALSE(e.ended) << e.text;
  // rfind with position 0 can match only at the very start, so this tests what the output begins
  // with.
  EXPECT_EQ(e.text.rfind("\n  WATER, LOWER CASE", 0), 0u) << e.text;  // an empty line, then the title
}

TEST(OvInput, Errors) {
  JobFolder job;
  struct Case { std::vector<std::string> text; const char* line; };
  // The first three cases lack one or both numbers: a single word, a blank line, and an input that
  // stops at the title. ENDCARTESIAN does not close the block as ENDCART does, and a block with
  // nothing but X yields no centre, so both end without a geometry.
  const Case cases[] = {
      {{"RHF", "t", "0", "H 0 0 0", "ENDCART"}, "  Charge and spin multiplicity are not on the line following the title"},
      {{"RHF", "t", "", "H 0 0 0", "ENDCART"}, "  Charge and spin multiplicity are not on the line following the title"},
      {{"RHF", "t"}, "  Charge and spin multiplicity are not on the line following the title"},
      {{"RHF", "t", "0 1", "H 0 0 0", "ENDCARTESIAN"}, "  Unable to find Z-matrix or Cartesian input"},
      {{"RHF", "t", "0 1", "X 0 0 0", "ENDCART"}, "  Unable to find Z-matrix or Cartesian input"},
      {{"RHF", "t", "0 ONE", "H 0 0 0", "ENDCART"}, "  Error while attempting to convert \"ONE\" to an integer"},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { read_job(c.text); });
    EXPECT_TRUE(e.ended) << c.line;
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.has(c.line)) << e.text;
  }
}

TEST(OvInput, GeometryFromThePreviousArchive) {
  JobFolder job;
  job.copy(kArchive, ".ovprevarc");
  const Ended e = run_capturing([] {
    // RHF says nothing about the guess, so the default, the previous archive's orbitals, is what
    // brings the archive in.
    Job j = read_job(water("RHF"));
    EXPECT_EQ(j.prevflag, 1);
    EXPECT_EQ(j.group, "C2V");
    EXPECT_EQ(j.opt.iopt[kOptPrevArchive], 1);
    EXPECT_EQ(j.opt.iopt[kOptUnits], 1);  // bohr
    EXPECT_EQ(j.natoms, 3);
    EXPECT_EQ(j.coords(), kArchiveXyz);
    EXPECT_EQ(j.numbers(), (std::vector<int32_t>{16, 1, 1}));  // the block's, not the archive's 8
    // The block is read through even though its coordinates are not used, so q stands after
    // ENDCART just as without an archive.
    EXPECT_EQ(j.q, 8);

    j = read_job(water("GUESS=CORE"));  // energy run, nothing asks for the archive
    EXPECT_EQ(j.prevflag, 0);
    EXPECT_EQ(j.group, "NO ");
    EXPECT_EQ(j.opt.iopt[kOptPrevArchive], 0);
    EXPECT_EQ(j.opt.iopt[kOptUnits], 0);
    EXPECT_EQ(j.coords(), kBlockXyz);

    j = read_job(water("OPT GUESS=CORE"));  // an optimisation takes the archive's Hessian
    EXPECT_EQ(j.prevflag, 1);
    EXPECT_EQ(j.opt.iopt[kOptHessian], 7);
    EXPECT_EQ(j.opt.iopt[kOptPrevArchive], 1);
    EXPECT_EQ(j.coords(), kArchiveXyz);

    // A transition-state search is an optimisation too, but ovinput_ does not give it the
    // archive's Hessian, so the archive stays out of use.
    j = read_job(water("TSOPT GUESS=CORE"));
    EXPECT_EQ(j.opt.iopt[kOptHessian], 0);
    EXPECT_EQ(j.coords(), kBlockXyz);
  });
  EXPECT_FALSE(e.ended) << e.text;
}

TEST(OvInput, WithoutArchiveTheBlockGivesTheGeometry) {
  JobFolder job;
  const Ended e = run_capturing([] {
    // The default guess sets the archive word before any file is looked for, so it reads 1 here,
    // while the units stay Angstrom because no geometry was found.
    Job j = read_job(water("RHF"));
    EXPECT_EQ(j.opt.iopt[kOptPrevArchive], 1);
    EXPECT_EQ(j.opt.iopt[kOptUnits], 0);
    EXPECT_EQ(j.coords(), kBlockXyz);
    // Here only the optimisation rule could ask for the archive, and it sets its words only after
    // a group label was found, so all of them stay 0.
    j = read_job(water("OPT GUESS=CORE"));
    EXPECT_EQ(j.opt.iopt[kOptHessian], 0);
    EXPECT_EQ(j.opt.iopt[kOptPrevArchive], 0);
    EXPECT_EQ(j.prevflag, 0);
  });
  EXPECT_FALSE(e.ended) << e.text;
}

TEST(OvInput, ArchiveAndBlockMustAgree) {
  JobFolder job;
  job.copy(kArchive, ".ovprevarc");
  struct Case { std::vector<std::string> text; const char* line; };
  // The message gives the archive's count first and the block's second. A block with no usable
  // centre counts as 0 and is reported as a mismatch, not as missing input.
  const Case cases[] = {
      {{"RHF", "t", "0 1", "O 0 0 0", "H 0 0 1", "ENDCART"}, "  input and prev. archive are inconsistent 3 2"},
      {{"RHF", "t", "0 1", "X 0 0 0", "ENDCART"}, "  input and prev. archive are inconsistent 3 0"},
      {{"RHF", "t", "0 1", "O 0 0 0", "ENDCARTESIAN"}, "  input and prev. archive are inconsistent 3 0"},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { read_job(c.text); });
    EXPECT_TRUE(e.ended);
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.has(c.line)) << e.text;
  }
}

TEST(OvInput, CrlfArchiveReadsAlike) {
  JobFolder job;
  // The same archive with a carriage return before each line feed must give the same label and
  // coordinates.
  job.write(".ovprevarc", crlf(slurp(kArchive)));
  const Ended e = run_capturing([] {
    const Job j = read_job(water("RHF"));
    EXPECT_EQ(j.group, "C2V");
    EXPECT_EQ(j.coords(), kArchiveXyz);
  });
  EXPECT_FALSE(e.ended) << e.text;
}

TEST(PrevArc, PointGroupLabel) {
  JobFolder job;
  std::string group;
  get_arc_group_(group);
  EXPECT_EQ(group, "NO ");  // no file
  // The label stands on the third line, so the cases put their own text after these two titles.
  const std::string head = "title 1\ntitle 2\n";
  struct Case { std::string text; const char* group; };
  // The label is read from column 73, after 72 blanks, and is three characters wide, so CS comes
  // back with a blank and without the carriage return. A third line that is blank there means C1;
  // no third line at all means NO.
  const Case cases[] = {
      {slurp(kArchive), "C2V"},
      {head + std::string(72, ' ') + "D3H\n", "D3H"},
      {head + std::string(75, ' ') + "\n", "C1 "},
      {head + "   3\n", "C1 "},  // a short line reads as blanks
      {head, "NO "},
      {"", "NO "},
      {crlf(head + std::string(72, ' ') + "CS\n"), "CS "},
  };
  for (const Case& c : cases) {
    job.write(".ovprevarc", c.text);
    // A mark that is no valid label, so a call that left group alone would fail the comparison.
    group = "???";
    get_arc_group_(group);
    EXPECT_EQ(group, c.group) << c.text;
  }
}

TEST(PrevArc, CountBeyondTheArraysIsRefusedBeforeStoring) {
  JobFolder job;
  std::string text = slurp(kArchive);
  // The count fills four columns, so the replacement is also four characters wide and nothing
  // after it on the line shifts.
  text.replace(text.find("   3   7"), 4, " 500");
  job.write(".ovprevarc", text);
  // Heap arrays of exactly maxat centres: an overrun shows under AddressSanitizer.
  std::vector<int32_t> z(8, -7);
  std::vector<double> xyz(24, -7.0);
  int32_t natoms = -9;
  const Ended e = run_capturing([&] { read_arc_geometry(8, 0, natoms, z.data(), xyz.data()); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, 1);
  EXPECT_TRUE(e.has("  The previous archive holds 500 centres; this job has room for 8")) << e.text;
  // The untouched -9 and -7 values show that the count is checked against the capacity before the
  // first output is written.
  EXPECT_EQ(natoms, -9);
  EXPECT_EQ(z, std::vector<int32_t>(8, -7));
  EXPECT_EQ(xyz, std::vector<double>(24, -7.0));

  // Through ovinput_ with the caller's capacity.
  const Ended e2 = run_capturing([] { read_job(water("RHF"), 8); });
  EXPECT_TRUE(e2.has("  The previous archive holds 500 centres; this job has room for 8")) << e2.text;
}

TEST(PrevArc, UnreadableGeometryIsRefused) {
  JobFolder job;
  const std::string full = slurp(kArchive);
  // The heading and its line feed are 9 characters, so this is the offset of the first centre's
  // line.
  const size_t geometry = full.find("GEOMETRY\n") + 9;
  struct Case { std::string text; const char* line; };
  // A centre line is 3 + 3 * 14 = 45 characters plus the line feed, so cutting 46 past the heading
  // keeps centre 1 whole and leaves centre 2 without a line. The last case puts a letter inside a
  // number of centre 1.
  const Case cases[] = {
      {"t1\nt2\n", "  Previous archive ends before its job line"},
      {"t1\nt2\n****   7\nGEOMETRY\n", "  Unreadable number of centres \"****\" in the previous archive"},
      {"t1\nt2\n  -1\nGEOMETRY\n", "  Unreadable number of centres \"  -1\" in the previous archive"},
      {full.substr(0, geometry + 46), "  Unreadable line for centre 2 of 3 in the previous archive"},
      {full.substr(0, geometry) + "  8     0.0000000     0.000x000     0.2249237\n",
       "  Unreadable line for centre 1 of 3 in the previous archive"},
  };
  for (const Case& c : cases) {
    job.write(".ovprevarc", c.text);
    std::vector<int32_t> z(8, -7);
    std::vector<double> xyz(24, -7.0);
    int32_t natoms = -9;
    const Ended e = run_capturing([&] { read_arc_geometry(8, 0, natoms, z.data(), xyz.data()); });
    EXPECT_TRUE(e.ended) << c.line;
    EXPECT_TRUE(e.has(c.line)) << e.text;
    // This matters most in the fourth case: centre 1 is readable there, yet it must not reach the
    // caller's array when centre 2 fails.
    EXPECT_EQ(z[0], -7);
  }
}

TEST(PrevArc, EchoWhileReading) {
  JobFolder job;
  job.copy(kArchive, ".ovprevarc");
  // The arrays hold exactly the three centres of the archive, so a count equal to the capacity
  // must be accepted.
  std::vector<int32_t> z(3);
  std::vector<double> xyz(9);
  int32_t natoms = 0;
  const Ended e = run_capturing([&] { EXPECT_TRUE(read_arc_geometry(3, 1, natoms, z.data(), xyz.data())); });
  std::vector<std::string> got;
  std::istringstream in(e.text);
  // Trailing blanks are cut before the comparison, so the padding of the echoed lines is not
  // tested.
  for (std::string l; std::getline(in, l);) got.push_back(ov::fmt::rtrim(l));
  const std::vector<std::string> want = {
      " --- BEGIN ARCHIVE ---",
      "ORVANE 'Zenith Fast HF Program:  (PC/x86c)                    build  001",
      "Water",
      "   3-- ?? --",
      "GEOMETRY",
      "  8     0.0000000     0.0000000     0.2249237",
      "  1     0.0000000     1.4304990    -0.8996949",
      "  1     0.0000000    -1.4304990    -0.8996949",
      "ENERGY",
      "      -7.4962928652D+01       0.0000000000D+00",
      " ---- END ARCHIVE ----",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(xyz, kArchiveXyz);
}

namespace {
const char kBlocks[] = "testdata/blocks.ovinput";

// Starts with every flag at 1; load_selected_ sets the flag of a frozen centre to 0. The numbers
// in the file are matched through map, so a centre mapped to -1 is never frozen.
std::vector<int32_t> frozen_flags(int32_t natoms, const std::vector<int32_t>& map) {
  std::vector<int32_t> f(natoms + 1, 1);  // one slot beyond the centres must stay
  load_selected_(natoms, f.data(), map.data());
  return f;
}

// The buffer has one label more than natoms, filled with Q. The loop below runs up to and
// including natoms to return that spare label too, so a write past the end becomes visible.
std::vector<std::string> labels(int32_t natoms) {
  std::vector<char> buf(kLabelWidth * (natoms + 1), 'Q');
  readlabs_(natoms, reinterpret_cast<char(*)[kLabelWidth]>(buf.data()));
  std::vector<std::string> out;
  for (int32_t a = 0; a <= natoms; ++a) out.emplace_back(buf.data() + kLabelWidth * a, kLabelWidth);
  return out;
}
}  // namespace

TEST(InputBlocks, FrozenAndLabels) {
  // Both kinds of line end must give the same flags and labels.
  for (bool dos : {false, true}) {
    JobFolder job;
    job.write(".ovinput", dos ? crlf(slurp(kBlocks)) : slurp(kBlocks));
    // Only the first FROZEN block in upper case counts; 99 is past the centres.
    EXPECT_EQ(frozen_flags(3, {1, 2, 3}), (std::vector<int32_t>{0, 1, 0, 1})) << dos;
    // Centre 3 is frozen under the plain map above, but loses its match once its entry is -1.
    EXPECT_EQ(frozen_flags(3, {1, 2, -1}), (std::vector<int32_t>{0, 1, 1, 1})) << dos;
    // A label longer than 8 characters keeps its first three and last four with a tilde between,
    // so Carbon-alpha becomes Car~lpha and both ends stay readable.
    EXPECT_EQ(labels(3), (std::vector<std::string>{"C1      ", "Car~lpha", "        ", "QQQQQQQQ"})) << dos;
    EXPECT_EQ(labels(5), (std::vector<std::string>{"C1      ", "Car~lpha", "        ", "H2      ", "extra   ",
                                                   "QQQQQQQQ"}))
        << dos;
  }
}

TEST(InputBlocks, LabelLines) {
  JobFolder job;
  struct Case { const char* line; const char* label; };
  // Text of exactly 8 characters is kept whole. Empty quotes, an unclosed quote and a line without
  // quotes all give a blank label and no error.
  const Case cases[] = {
      {"\"C1\"", "C1      "},
      {"  \"Carbon-alpha\"", "Car~lpha"},
      {"\"   C1\"", " C1     "},       // the text starts no later than column 4
      {"   \" C1\"", " C1     "},      // a quote in column 4 is followed directly
      {"\"abcdefgh\" x", "abcdefgh"},
      {"\"\"", "        "},
      {"\"open", "        "},
      {"no quotes", "        "},
  };
  for (const Case& c : cases) {
    job.write(".ovinput", std::string("ATOMLABELS\n") + c.line + "\n");
    EXPECT_EQ(labels(1)[0], c.label) << c.line;
  }
}

TEST(InputBlocks, EdgesOfTheBlocks) {
  JobFolder job;
  job.write(".ovinput", "FROZEN\n    2\n");  // no ENDFROZEN: the flags so far
  EXPECT_EQ(frozen_flags(2, {1, 2}), (std::vector<int32_t>{1, 0, 1}));
  // Headings count only in upper case, so neither block is found: the flags keep their 1 and the
  // label is blank.
  job.write(".ovinput", "frozen\n    2\nENDFROZEN\natomlabels\n\"x\"\n");
  EXPECT_EQ(frozen_flags(2, {1, 2}), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(labels(1)[0], "        ");
  // END closes the label block, so the second centre gets a blank label and not the b that
  // follows.
  job.write(".ovinput", "ATOMLABELS\n\"a\"\nEND\n\"b\"\n");
  EXPECT_EQ(labels(2), (std::vector<std::string>{"a       ", "        ", "QQQQQQQQ"}));

  // A word that is not a number inside FROZEN ends the run instead of being skipped.
  job.write(".ovinput", "FROZEN\n  abc\nENDFROZEN\n");
  const Ended e = run_capturing([] { frozen_flags(2, {1, 2}); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, 1);
  EXPECT_TRUE(e.has("  Error reading selected atom information")) << e.text;
}

TEST(InputBlocks, GradientFileModeReadsTheTmpginFile) {
  JobFolder job;
  // These arguments select the gradient-file mode and point its path at the job folder.
  ov::cmdline::set_args({"orbitalis", "Gradfeed", "*PATH*" + job.path("")});
  job.write("_g.ovinput", "FROZEN\n    1\nENDFROZEN\n");
  // The two files freeze different centres, so the result tells which was read: a 0 in the first
  // place can come only from _g.ovinput.
  job.write(".ovinput", "FROZEN\n    2\nENDFROZEN\n");
  EXPECT_EQ(frozen_flags(2, {1, 2}), (std::vector<int32_t>{0, 1, 1}));
}
