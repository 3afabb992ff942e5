/*
 * Runs both conversions on real files in a temporary folder and compares the returned count, the
 * names in the target folder and the bytes. The expected counts are often written as sums: in
 * these tests each pcToUnix that is not refused adds one for the marker and one for info, even
 * when there is no graphic, while unixToPc counts only the PC files it makes. Several tests
 * convert back into a second folder, so that what they find there cannot be left over from the
 * source set.
 */
#include "converter/fileset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "graphics/isosurf/requestfiles.h"
#include "platform/paths/atomic_file.h"

namespace fs = std::filesystem;
using ov::converter::fieldError;
using ov::converter::pcToUnix;
using ov::converter::unixToPc;

namespace {

// U and P lie side by side under T, which leaves room beside them for second targets and for files
// that a conversion must not reach.
class FileSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ovconvXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    U = T + "/unix";
    P = T + "/pc";
    fs::create_directory(U);
    fs::create_directory(P);
  }
  void TearDown() override {
    // The hook is not part of the fixture object and would stay set for the tests that follow.
    ov::platform::hooks::set_before_rename({});
    fs::remove_all(T);
  }
  static void copy_fixture(const std::string& name, const std::string& to) {
    for (const auto& e : fs::directory_iterator(std::string(TESTDATA) + "/" + name))
      fs::copy_file(e.path(), to + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
  }
  // A missing file reads as "" just like an empty one, so a test that cares about the difference
  // also has to check that the file exists.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a conversion opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Names in a folder, hidden ones included.
  static std::set<std::string> names(const std::string& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) all.insert(e.path().filename().string());
    return all;
  }
  // A graphics file: kind word (bytes 8-9 in it), 20 header bytes, the part
  // after the header (title or Unix gap), the body.
  static std::string graphic(const std::string& kind, const std::string& after_header, const std::string& body) {
    // A kind word of 10 bytes and 20 filler bytes make the 30-byte header: in "Quorvel PC" the
    // letters P and C are bytes 8 and 9. The filler is not zero, so a header that was blanked
    // instead of copied would show.
    return kind + std::string(20, '\x11') + after_header + body;
  }
  // The title must not be longer than n, or the subtraction wraps round. "MO=HOMO" padded to 120
  // gets 113 zero bytes.
  static std::string padded(const std::string& title, size_t n) { return title + std::string(n - title.size(), '\0'); }

  std::string T, U, P;
  const std::string N = "water";
};

}  // namespace

TEST_F(FileSet, AUnixSetOfInputAndOutputPlacesTwo) {
  copy_fixture("unix_two", U);
  EXPECT_EQ(unixToPc(U, P, N), 2);
  EXPECT_EQ(names(P), (std::set<std::string>{"water.ovinput", "water.txt"}));
  // Without propin the input gains no property block.
  EXPECT_EQ(read(P + "/water.ovinput"), read(U + "/input"));
  EXPECT_EQ(read(P + "/water.txt"), read(U + "/output"));
}

TEST_F(FileSet, APcInputWithoutAPropertyBlockGoesWholeIntoInput) {
  const std::string text = "RHF STO-3G\nWater\n0 1\nO 0 0 0\nENDCART\nBEGINGRAPHIN\nC\nENDGRAPHIN\n";
  write(P + "/water.ovinput", text);
  // The marker and an empty info, then the input's two files.
  EXPECT_EQ(pcToUnix(U, P, N), 2 + 2);
  EXPECT_EQ(read(U + "/input"), text);
  // This check tells an empty propin from a missing one, which read() cannot do. Without a
  // property block propin is still placed, which is why it counts above.
  EXPECT_TRUE(fs::exists(U + "/propin"));
  EXPECT_EQ(read(U + "/propin"), "");
  EXPECT_EQ(read(U + "/info"), "");
}

// The files numbered 3 and 7 become gr_request.1 and gr_request.2 and come back as 1 and 2: the
// order survives, the numbers do not.
TEST_F(FileSet, PcGraphicsAreNumberedFromOneInTheirOrderBothWays) {
  const std::string first = graphic("Quorvel PC", padded("MO=HOMO", 120), "");
  // The body holds a zero byte and both line end characters, which a copy made as text could lose
  // or change.
  const std::string second = graphic("volume  PC", padded("Density", 120), std::string("\0\1\2\n\r", 5));
  write(P + "/water_7.ovgraphic", second);
  write(P + "/water_3.ovgraphic", first);
  EXPECT_EQ(pcToUnix(U, P, N), 1 + 2 + 1);  // marker, two graphics, info
  EXPECT_EQ(read(U + "/info"), "MO=HOMO\ngr_request.1\nDensity\ngr_request.2\n");
  // The length 10 is given because a literal taken without one would end at its first zero byte.
  EXPECT_EQ(read(U + "/gr_request.1"), graphic(std::string("Quorvel \0\0", 10), std::string(30, '\0'), ""));
  EXPECT_EQ(read(U + "/gr_request.2"),
            graphic(std::string("volume  \0\0", 10), std::string(30, '\0'), std::string("\0\1\2\n\r", 5)));

  const std::string P2 = T + "/pc2";
  fs::create_directory(P2);
  // Only the graphics count; info and the marker have no PC file of their own.
  EXPECT_EQ(unixToPc(U, P2, N), 2);
  EXPECT_EQ(names(P2), (std::set<std::string>{"water_1.ovgraphic", "water_2.ovgraphic"}));
  EXPECT_EQ(read(P2 + "/water_1.ovgraphic"), first);
  EXPECT_EQ(read(P2 + "/water_2.ovgraphic"), second);
}

// By value the order is 02, 9, 10 and then x, where plain text order would put 10 before 9.
TEST_F(FileSet, GraphicsNumbersCountByValueThenTheOtherNamesByteForByte) {
  for (const char* tag : {"x", "10", "9", "02"})
    write(P + "/water_" + tag + ".ovgraphic", graphic("Quorvel PC", padded(std::string("tag ") + tag, 120), ""));
  // Another molecule whose name begins like this one's is no graphic of it;
  // a name that merely looks like a pattern is not one.
  write(P + "/waterx_1.ovgraphic", graphic("Quorvel PC", padded("other", 120), ""));
  // The star is an ordinary character here, and the name does not end in the graphics extension.
  write(P + "/water_*.ovgraphic.bak", graphic("Quorvel PC", padded("other", 120), ""));
  EXPECT_EQ(pcToUnix(U, P, N), 1 + 4 + 1);
  EXPECT_EQ(read(U + "/info"),
            "tag 02\ngr_request.1\ntag 9\ngr_request.2\ntag 10\ngr_request.3\ntag x\ngr_request.4\n");
}

// U has no graphics and no proparc, so the older PC files of those kinds have nothing to replace
// them and must stay.
TEST_F(FileSet, UnixToPcNeverWritesTheMarkerAndDeletesNothing) {
  copy_fixture("unix_two", U);
  write(P + "/water_5.ovgraphic", "an older graphic");
  write(P + "/water.ovproparc", "older properties");
  write(P + "/notes", "mine");
  const std::set<std::string> unix_before = names(U);
  EXPECT_EQ(unixToPc(U, P, N), 2);
  EXPECT_EQ(names(U), unix_before);
  EXPECT_EQ(names(P),
            (std::set<std::string>{"notes", "water.ovinput", "water.ovproparc", "water.txt", "water_5.ovgraphic"}));
  EXPECT_EQ(read(P + "/water_5.ovgraphic"), "an older graphic");
  EXPECT_EQ(read(P + "/water.ovproparc"), "older properties");
}

// The whole PC set there and back, compared by Debian's cmp.
TEST_F(FileSet, ARoundTripGivesThePcSetByteForByte) {
  copy_fixture("pc", P);
  // Four copies, the marker, input, propin, two graphics and info.
  EXPECT_EQ(pcToUnix(U, P, N), 10);
  EXPECT_EQ(names(U), (std::set<std::string>{"output", "archive", "parchive", "proparc", "_orvane", "input",
                                             "propin", "gr_request.1", "gr_request.2", "info"}));
  const std::string stars(66, '*');
  EXPECT_EQ(read(U + "/_orvane"), stars + "\n" +
                                      " This file must be present for orvane to recognize this directory\n"
                                      " as containing valid orvane input and output data.\n" +
                                      stars + "\n");
  EXPECT_EQ(read(U + "/info"), "DENSITY ISO=0.002 MESH=MEDIUM\ngr_request.1\nDensity volume of water\ngr_request.2\n");
  EXPECT_EQ(read(U + "/propin"), "PRINTLEV=2\nNOPOSTHF\n");
  // The mark lines only separate the two parts and are written to neither.
  EXPECT_EQ(read(U + "/input").find("BEGINPROPIN"), std::string::npos);

  const std::string P2 = T + "/pc2";
  fs::create_directory(P2);
  EXPECT_EQ(unixToPc(U, P2, N), 7);
  EXPECT_EQ(names(P2), names(P));
  for (const std::string& name : names(P)) {
    // cmp exits with 0 only when the two files are identical, so the status alone decides.
    const std::string command = "cmp '" + P + "/" + name + "' '" + P2 + "/" + name + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST_F(FileSet, IsosurfReadsTheConvertedRequestAndNoneInTheUnixCopy) {
  copy_fixture("pc", P);
  ASSERT_EQ(pcToUnix(U, P, N), 10);
  const std::string P2 = T + "/pc2";
  fs::create_directory(P2);
  ASSERT_EQ(unixToPc(U, P2, N), 7);
  std::string text;
  ov::graphics::read_request_text(P2 + "/water_1.ovgraphic", text);
  EXPECT_EQ(text, "DENSITY ISO=0.002 MESH=MEDIUM");
  // In the Unix copy the bytes after the header, where a PC file has its title, are zero; the
  // reader is expected to give a single space for that.
  ov::graphics::read_request_text(U + "/gr_request.1", text);
  EXPECT_EQ(text, " ");
}

TEST_F(FileSet, FieldsThatCannotBeUsedAreRefusedAndTouchNothing) {
  copy_fixture("pc", P);
  const std::set<std::string> pc_before = names(P);
  const std::string missing = T + "/no such folder";
  EXPECT_EQ(fieldError(missing, P, N), "Directory does not exist: " + missing);
  EXPECT_EQ(fieldError(U, missing, N), "Directory does not exist: " + missing);
  // A path that exists but is not a folder gets the same message as a missing one.
  write(T + "/plain", "a file, not a folder");
  EXPECT_EQ(fieldError(T + "/plain", P, N), "Directory does not exist: " + T + "/plain");
  EXPECT_EQ(fieldError(U, P, ""), "Specify the PC molecule name.");
  EXPECT_EQ(fieldError(U, P, "../water"), "Specify the PC molecule name.");
  EXPECT_EQ(fieldError(U, P, N), "");

  // The conversions check the fields themselves, so they refuse even when the caller has not asked
  // fieldError first.
  EXPECT_EQ(pcToUnix(missing, P, N), 0);
  EXPECT_EQ(unixToPc(missing, P, N), 0);
  EXPECT_EQ(pcToUnix(U, P, ""), 0);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(names(P), pc_before);
  EXPECT_TRUE(names(U).empty());
}

TEST_F(FileSet, InfoNamesThatLeaveTheUnixFolderAreSkipped) {
  const std::string unix_graphic = graphic(std::string("Quorvel \0\0", 10), std::string(30, '\0'), "body");
  write(T + "/x", unix_graphic);  // beside U: "../x" would reach it
  write(U + "/gr_request.2", unix_graphic);
  write(U + "/gr_request.3", unix_graphic);
  // Five pairs of lines. The first and third names hold a '/' and the fourth is empty, so those
  // are skipped; the second and fifth are placed as water_2 and water_5. Trailing blanks and
  // carriage returns are dropped before a name is used.
  write(U + "/info", "outside\n../x\nsecond  \t\r\ngr_request.2 \r\nthird\n" + T + "/x\nfourth\n\nfifth\ngr_request.3");
  EXPECT_EQ(unixToPc(U, P, N), 2);
  // k counts every pair; the last pair has no line end and still counts.
  EXPECT_EQ(names(P), (std::set<std::string>{"water_2.ovgraphic", "water_5.ovgraphic"}));
  EXPECT_EQ(read(P + "/water_2.ovgraphic"), graphic("Quorvel PC", padded("second", 120), "body"));
}

TEST_F(FileSet, GraphicsShorterThanTheirHeaderAreSkippedWithoutATarget) {
  // A PC graphic needs 30 header bytes and 120 title bytes, so 30 + 70 falls short.
  write(P + "/water_1.ovgraphic", graphic("Quorvel PC", std::string(70, 'a'), ""));  // 100 bytes
  write(P + "/water_2.ovgraphic", graphic("Quorvel PC", padded("whole", 120), ""));  // 150: just enough
  EXPECT_EQ(pcToUnix(U, P, N), 1 + 1 + 1);
  EXPECT_FALSE(fs::exists(U + "/gr_request.1"));
  // The skipped graphic uses up number 1 but gets no lines in info, so every pair there names a
  // file that was written.
  EXPECT_EQ(read(U + "/info"), "whole\ngr_request.2\n");

  const std::string P2 = T + "/pc2";
  fs::create_directory(P2);
  // One byte less than the 60 that a Unix graphic needs, 30 of header and 30 of gap; gr_request.2
  // has exactly 60.
  write(U + "/short", std::string(59, 'u'));
  write(U + "/info", "a\nshort\nb\ngr_request.2\n");
  EXPECT_EQ(unixToPc(U, P2, N), 1);
  EXPECT_EQ(names(P2), std::set<std::string>{"water_2.ovgraphic"});
}

// Both texts lack their last line end. Without the ones the conversion adds, BEGINPROPIN would
// join the ENDCART line and ENDPROPIN the last property, and neither would start a line to be
// found again.
TEST_F(FileSet, PropertyLinesWithoutALastLineEndStillCloseTheBlock) {
  write(U + "/input", "RHF STO-3G\nWater\n0 1\nO 0 0 0\nENDCART");
  write(U + "/propin", "PRINTLEV=2");
  EXPECT_EQ(unixToPc(U, P, N), 1);
  EXPECT_EQ(read(P + "/water.ovinput"), "RHF STO-3G\nWater\n0 1\nO 0 0 0\nENDCART\nBEGINPROPIN\nPRINTLEV=2\nENDPROPIN\n");
  // And it splits back into the same lines, each now ending.
  EXPECT_EQ(pcToUnix(U, P, N), 1 + 2 + 1);
  EXPECT_EQ(read(U + "/input"), "RHF STO-3G\nWater\n0 1\nO 0 0 0\nENDCART\n");
  EXPECT_EQ(read(U + "/propin"), "PRINTLEV=2\n");
}

// The count stays 0 although the PC input is rewritten, since only a Unix input makes that file
// count.
TEST_F(FileSet, WithoutAUnixInputThePropertyBlockFollowsThePcInput) {
  write(U + "/propin", "NOPOSTHF\n");
  write(P + "/water.ovinput", "RHF STO-3G\nENDCART\n");
  EXPECT_EQ(unixToPc(U, P, N), 0);  // nothing copied, the block counts nothing
  EXPECT_EQ(read(P + "/water.ovinput"), "RHF STO-3G\nENDCART\nBEGINPROPIN\nNOPOSTHF\nENDPROPIN\n");
}

TEST_F(FileSet, LinesAreReadWholeAndBlockMarksOnlyStartALine) {
  // 191 characters before the line end, with both marks in the middle. The line appears once
  // before the block and once inside it, and has to pass through whole both times.
  const std::string long_line = std::string(118, 'x') + " BEGINPROPIN ENDPROPIN " + std::string(50, 'y') + "\n";
  write(P + "/water.ovinput",
        "RHF\r\n" + long_line + "BEGINPROPIN\r\nPRINTLEV=2\r\n" + long_line + "ENDPROPIN\r\nleft out\n");
  EXPECT_EQ(pcToUnix(U, P, N), 1 + 2 + 1);
  EXPECT_EQ(read(U + "/input"), "RHF\r\n" + long_line);
  EXPECT_EQ(read(U + "/propin"), "PRINTLEV=2\r\n" + long_line);
}

TEST_F(FileSet, TitlesAreCutToOneLineOfInfoAndTo120Bytes) {
  // A line end inside the title would add a line to info and put every later title and name out of
  // step, so the title stops there.
  write(P + "/water_1.ovgraphic", graphic("Quorvel PC", padded("first line\nsecond line", 120), ""));
  EXPECT_EQ(pcToUnix(U, P, N), 3);
  EXPECT_EQ(read(U + "/info"), "first line\ngr_request.1\n");

  const std::string P2 = T + "/pc2";
  fs::create_directory(P2);
  write(U + "/info", std::string(130, 't') + "\ngr_request.1\n");
  EXPECT_EQ(unixToPc(U, P2, N), 1);
  EXPECT_EQ(read(P2 + "/water_1.ovgraphic").substr(30, 120), std::string(120, 't'));
  // A title of 130 characters loses 10 and fills the title field with no zero byte after it: 30 +
  // 120 bytes and an empty body.
  EXPECT_EQ(read(P2 + "/water_1.ovgraphic").size(), 150u);
}

TEST_F(FileSet, ATargetThatCannotBeWrittenKeepsItsOldBytesAndIsNotCounted) {
  copy_fixture("unix_two", U);
  write(P + "/water.txt", "the good old output");
  // Answering false for water.txt makes that one file fail at its last step, after its bytes have
  // been written to the temporary; the input is still placed and is the 1 counted.
  ov::platform::hooks::set_before_rename(
      [](const std::string&, const std::string& target) { return target.find("water.txt") == std::string::npos; });
  EXPECT_EQ(unixToPc(U, P, N), 1);
  EXPECT_EQ(read(P + "/water.txt"), "the good old output");
  EXPECT_EQ(names(P), (std::set<std::string>{"water.ovinput", "water.txt"}));  // no temporary left
}
