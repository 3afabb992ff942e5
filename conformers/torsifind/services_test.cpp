/*
 * Checks the services against real process state: the argument list, the output call-back, the
 * clocks, the locale and files on disk. Tests that need a job install its command line first,
 * because the readers and fileNameFor take the job from there. Printed text is collected by a
 * Capture that has to exist before the printing calls. The clock hook and the locale are put back
 * at the end of their tests, as a later test would otherwise run with them.
 */
#include "conformers/torsifind/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "conformers/torsifind/test_helpers.h"
#include "platform/paths/paths.h"
#include "utils/cmdline.h"
#include "utils/test_support.h"

namespace ov::torsifind {
namespace {

using testing::TempDir;

void commandLine(const std::string& argument) { ov::cmdline::set_args({"torsifind", argument}); }

TEST(TorsifindServices, CommandLineValues) {
  commandLine("*PATH*/jobs/my*mol");
  EXPECT_EQ(readPathArgument(), "/jobs/my mol");
  EXPECT_EQ(readNameArgument(), "");  // no "?NAME?": an empty document
  // The '?' that opens the next marker ends the value before it, so neither value needs a
  // terminator of its own.
  commandLine("*PATH*/jobs/a?NAME?/docs/My*Doc.orvane?PROD?");
  EXPECT_EQ(readPathArgument(), "/jobs/a");
  EXPECT_EQ(readNameArgument(), "/docs/My Doc.orvane");
  EXPECT_EQ(readEditionArgument(), 0);  // "?PROD?" at the very end
}

// The mask 0x14 is 16 + 4, so 31 loses its 8, 2 and 1. In "x4" the digit does not come first, and
// the value counts as no number.
TEST(TorsifindServices, EditionKeepsThePassedOnBits) {
  const struct {
    const char* value;
    int edition;
  } cases[] = {{"4", 4}, {"8", 0}, {"31", 20}, {"x4", 0}, {"16", 16}, {"20", 20}};
  for (const auto& c : cases) {
    commandLine(std::string("*PATH*/j/a?PROD?") + c.value);
    EXPECT_EQ(readEditionArgument(), c.edition) << c.value;
  }
}

TEST(TorsifindServices, FileTableRows) {
  const FileRow* rows = fileTable();
  EXPECT_STREQ(rows[0].key, "INPUT");
  EXPECT_STREQ(rows[kFileRowCount - 1].key, "BASE");
  EXPECT_STREQ(rows[kFileRowCount - 1].suffix, "");
  ASSERT_NE(findFileRow("mass"), nullptr);
  EXPECT_EQ(findFileRow("MASS")->code, 110);
  EXPECT_EQ(findFileRow("CHARMM")->code, 0);
  EXPECT_EQ(findFileRow("DFT99")->code, 70);
  EXPECT_EQ(findFileRow("XYZ"), nullptr);
}

TEST(TorsifindServices, FileNames) {
  testing::Capture out;
  commandLine("*PATH*/jobs/mol?PROD?4");
  std::string path;
  ASSERT_TRUE(fileNameFor("input", path));
  EXPECT_EQ(path, "/jobs/mol.ovinput");
  ASSERT_TRUE(fileNameFor("ARCHIVE extra", path));  // the key ends at a blank
  EXPECT_EQ(path, "/jobs/mol.ovarchive");
  // Three characters of OUTPUT leave the key OUT, whose suffix is .txt.
  ASSERT_TRUE(fileNameFor("OUTPUT", path, 3));
  EXPECT_EQ(path, "/jobs/mol.txt");
  ASSERT_TRUE(fileNameFor("MMFF94", path));
  EXPECT_EQ(path, ov::platform::install_dir() + "/MMFF94.ovp");
  // Checked before the failing call, so the warning below can only come from the unknown key.
  EXPECT_TRUE(out.text().empty());

  path = "unchanged";
  EXPECT_FALSE(fileNameFor("XYZ", path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(out.text(), "WARNING: Illegal file descriptor 'XYZ'\n");
}

TEST(TorsifindServices, DerivedAndAbsoluteNames) {
  EXPECT_EQ(derivedFileName("a/b.ovinput", "ARCHIVE"), "a/b.ovarchive");
  EXPECT_EQ(derivedFileName("a/b", "OUT"), "a/b.txt");
  EXPECT_EQ(derivedFileName("a/b", ".xyz"), "a/b.xyz");  // not in the table: appended itself

  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(absolutePath("/jobs/mol"), "/jobs/mol");
  EXPECT_EQ(absolutePath("mol"), cwd + "/mol");
  EXPECT_EQ(absolutePath("/jobs/dir/"), "/jobs/dir");
  EXPECT_EQ(directoryOf("/jobs/mol"), "/jobs/");
  EXPECT_EQ(directoryOf("mol"), cwd + "/");
}

// Each file that stays guards one rule: axb would match if '*' were a wildcard, a*bc.txt has no
// dot right after the name, a*b has no extension, and a*b.dir is a directory.
TEST(TorsifindServices, DeleteJobFilesMatchesTheNameOnly) {
  TempDir t;
  for (const char* f : {"a*b.ovinput", "a*b.txt", "axb.ovinput", "a*bc.txt", "a*b"})
    testing::write_file(t.path(f), "x");
  std::filesystem::create_directory(t.path("a*b.dir"));
  // The result is 1 although two files go, so it is not a count of deletions.
  EXPECT_EQ(deleteJobFiles(t.path("a*b")), 1);
  EXPECT_FALSE(std::filesystem::exists(t.path("a*b.ovinput")));
  EXPECT_FALSE(std::filesystem::exists(t.path("a*b.txt")));
  EXPECT_TRUE(std::filesystem::exists(t.path("axb.ovinput")));
  EXPECT_TRUE(std::filesystem::exists(t.path("a*bc.txt")));
  EXPECT_TRUE(std::filesystem::exists(t.path("a*b")));
  EXPECT_TRUE(std::filesystem::exists(t.path("a*b.dir")));

  // A folder name ends the name with nothing: hidden files stay.
  testing::write_file(t.path(".hidden"), "x");
  // The name after the last "/" is empty here, and an empty name plus "." would otherwise match
  // .hidden.
  deleteJobFiles(t.path() + "/");
  EXPECT_TRUE(std::filesystem::exists(t.path(".hidden")));
}

TEST(TorsifindServices, MessageForms) {
  testing::Capture out;
  const std::string longText(3000, 'x');
  printError("bad %d", 7);
  printWarning("%s", longText.c_str());
  printFormatted("%s|", longText.c_str());
  printText("plain %s\n", "text");
  const std::string expected = "ERROR\nbad 7\nWARNING\n" + longText + "\n" + longText + "|plain text\n";
  EXPECT_EQ(out.text(), expected);
}

// 3725.5 is 3600 + 2 * 60 + 5.5 seconds, hence 001:02:05.5 in the expected lines.
double fakeClock() { return 3725.5; }

TEST(TorsifindServices, TimesWithAFakeClock) {
  testing::Capture out;
  setClockHook(fakeClock);
  // The name has 17 characters, so length 18 prints it whole without padding, while 9 cuts it to
  // "Conformer".
  printTimes("Conformer Program", 18);
  printTimes("Conformer Program", 9);
  setClockHook(nullptr);
  EXPECT_EQ(out.text(),
            "  Conformer Program CPU Time : 001:02:05.5\n"
            "  Conformer Program Wall Time: 001:02:05.5\n"
            "  Conformer CPU Time : 001:02:05.5\n"
            "  Conformer Wall Time: 001:02:05.5\n");
}

TEST(TorsifindServices, RealClocksAndHost) {
  // The volatile sink keeps the compiler from dropping the loop, which has to use up some
  // processor time before cpuSeconds is read.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i * 1e-9;
  const double cpu = cpuSeconds();
  const double wall = wallSeconds();
  EXPECT_GT(cpu, 0.0);
  EXPECT_GE(wall, 0.0);
  EXPECT_LT(wall, 3600.0);  // the test process started moments ago
  char host[256] = {0};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(machineName(), std::string(host).substr(0, 40));
}

TEST(TorsifindServices, NumbersInTheCLocale) {
  // The process locale, not a newlocale one: under LOCPATH glibc's newlocale
  // keeps its copy of the path list, which LeakSanitizer reports.
  const char* name = ov::testing::comma_locale();
  // Copied into a string because the next setlocale call may overwrite the text that the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!name || !std::setlocale(LC_ALL, name)) GTEST_SKIP() << "no locale with a decimal comma can be had";
  {
    CLocaleScope c;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2.5");
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace ov::torsifind
