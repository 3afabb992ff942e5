// The built isosurf run as the job driver runs it, on the engine's archive.
#include "graphics/isosurf/isosurf.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "graphics/isosurf/test_job.h"
#include "platform/process/process.h"

namespace ov::graphics {
namespace {

using testing::read_file;
using testing::TestJob;
using testing::write_file;

// How one run of a program ended: status is -1 when it did not exit normally, and record is empty
// when no status could be read.
struct ProgramRun {
  int status;                      // exit status
  std::optional<uint32_t> record;  // the status record
};

// Runs a program through the shell on the given base path, with its stderr kept in the job's
// folder. The old status file is removed first, so that a record read afterwards cannot stem from
// an earlier run.
ProgramRun run_program(const char* program, const TestJob& job, const std::string& base) {
  const std::string record = job.dir() + "/status";
  std::remove(record.c_str());
  const std::string command = "ORVANE_STATUS_FILE='" + record + "' '" + program + "' '*PATH*" + base +
                              "' > /dev/null 2> '" + job.dir() + "/stderr'";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so it has to be decoded before it can be
  // compared.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ov::platform::read_status_file(record)};
}

ProgramRun run_isosurf(const TestJob& job) { return run_program(ISOSURF_PATH, job, job.base()); }

// A request file that holds only its 150-byte header: 10 characters of signature, 20 zero bytes,
// then the title from offset 30. The title has room for 120 characters; the resize pads a shorter
// one with zeros and cuts a longer one.
std::string graphic(const std::string& title) {
  std::string bytes = "Quorvel PC" + std::string(20, '\0') + title;
  bytes.resize(150, '\0');
  return bytes;
}

// The search resumes one character after each hit, so overlapping hits count too.
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Isosurf, AfterTheEngineWithoutRequests) {
  TestJob job;
  std::filesystem::copy_file(std::string(TESTDATA) + "/../../../examples/water.ovinput", job.base() + ".ovinput");
  ASSERT_EQ(run_program(ORBITALIS_PATH, job, job.base()).record, 0xA3000000u);
  const std::string engine_text = read_file(job.base() + ".txt");
  ASSERT_FALSE(engine_text.empty());
  const ProgramRun r = run_isosurf(job);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0xA5000000u);
  const std::string text = read_file(job.base() + ".txt");
  // rfind with position 0 tests for a prefix: the run must add to the engine's text and not
  // replace it.
  ASSERT_EQ(text.rfind(engine_text, 0), 0u) << "the engine's text is kept";
  const std::string added = text.substr(engine_text.size());
  EXPECT_EQ(added.rfind("Orvane Isosurf ", 0), 0u) << added;
  // The release text ends the banner at column 77. With a five-character release, "Release " (8
  // characters) would start at 77 - 8 - 5 = 64.
  EXPECT_EQ(added.find("Release "), 77u - 8 - std::string(ORVANE_RELEASE_TEXT_FOR_TEST).size()) << added;
  const std::string rest = added.substr(77);
  EXPECT_EQ(rest.rfind("\n\nGraphics requests:\n  Reason for exit: Successful completion\n"
                       "  Graphics Program CPU Time : 000:00:",
                       0),
            0u)
      << rest;
  EXPECT_NE(rest.find("\n  Graphics Program Wall Time: 000:00:"), std::string::npos);
}

// The engine's water archive, then two requests: an ambiguous word that is
// not created, and a point-charge potential whose charge set (NPA) the
// archive does not hold.
TEST(Isosurf, RequestsAfterTheEngine) {
  TestJob job;
  std::filesystem::copy_file(std::string(TESTDATA) + "/../../../examples/water.ovinput", job.base() + ".ovinput");
  ASSERT_EQ(run_program(ORBITALIS_PATH, job, job.base()).record, 0xA3000000u);
  write_file(job.base() + "_1.ovgraphic", graphic("s=density pending"));
  write_file(job.base() + "_2.ovgraphic", graphic("Pot: property=elpot_nbo surface=density pending"));
  ProgramRun r = run_isosurf(job);
  // The code 5 comes from request 1, which was never created; the processing failure of request 2
  // adds nothing to it.
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.record, 0xA5000005u);
  std::string text = read_file(job.base() + ".txt");
  const size_t echo = text.find("\n   s=density pending\n");
  ASSERT_NE(echo, std::string::npos) << text;
  // The echo found above is 22 characters long with both its newlines, so a hit at echo + 22
  // proves that the message follows it directly.
  EXPECT_EQ(text.find("\nInvalid or ambiguous command (s=density)\nUnable to create Request # 1\n\n", echo), echo + 22)
      << text;
  EXPECT_NE(text.find("\n   Pot: property=elpot_nbo surface=density pending\n"), std::string::npos);
  // The surface's density is made; the potential driver finds no NPA
  // charges and the request fails with 7.
  EXPECT_EQ(text.find("Density calculation failed"), std::string::npos) << text;
  EXPECT_NE(text.find("\nElectrostatic calculation failed\nUnable to process Request # 2, err=7\n"), std::string::npos)
      << text;

  // The created request alone: its processing failure leaves the exit code 0.
  std::remove((job.base() + "_1.ovgraphic").c_str());
  r = run_isosurf(job);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0xA5000000u);
}

// An input file alone is not enough: the run ends with the archive reader's code 1, before any
// request is read.
TEST(Isosurf, WithoutArchive) {
  TestJob job;
  job.write(".ovinput", "RHF\n");
  const ProgramRun r = run_isosurf(job);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record, 0xA5000001u);
  const std::string text = read_file(job.base() + ".txt");
  EXPECT_NE(text.find("Graphics requests:\n  Unable to find archive file\n"
                      "  Reason for exit: Unable to load structural information (1)\n"),
            std::string::npos)
      << text;
}

// Covers both sides of the limit on request files: 66 end the run with code 17 before one is
// parsed, while 65 are read and refused one by one. The low digits of the record hold the exit
// code, 17 being hexadecimal 11.
TEST(Isosurf, TooManyRequestFiles) {
  TestJob job;
  job.use_fixture("water");
  // 120 characters fill the header's title field exactly, leaving no zero byte after it.
  const std::string title(120, 't');
  for (int i = 1; i <= 66; ++i) write_file(job.base() + "_" + std::to_string(i) + ".ovgraphic", graphic(title));
  ProgramRun r = run_isosurf(job);
  EXPECT_EQ(r.status, 17);
  EXPECT_EQ(r.record, 0xA5000011u);
  EXPECT_NE(read_file(job.base() + ".txt").find("  Reason for exit: Error reading commands\n"), std::string::npos);

  // 65: every text echoed (its first 80 characters) and refused as an
  // unknown word, which the message shows whole.
  std::remove((job.base() + "_66.ovgraphic").c_str());
  // The program appends to this file, so it is removed to make the counts below cover the second
  // run only.
  std::remove((job.base() + ".txt").c_str());
  r = run_isosurf(job);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.record, 0xA5000005u);
  const std::string text = read_file(job.base() + ".txt");
  EXPECT_EQ(occurrences(text, "\n   " + std::string(80, 't') + "\n"), 65u);
  EXPECT_EQ(occurrences(text, "\n   " + std::string(81, 't')), 0u);
  EXPECT_EQ(occurrences(text, "\nInvalid or ambiguous command (" + title + ")\nUnable to create Request # "), 65u);
  EXPECT_NE(text.find("Unable to create Request # 65\n\n"), std::string::npos);
  EXPECT_NE(text.find("  Reason for exit: Unable to complete all graphics, see output.\n\n"), std::string::npos);
}

// The last of the 80 characters differs from the rest, so an echo cut one character early would
// lose the b and fail the test.
TEST(Isosurf, EchoOfEightyCharacters) {
  TestJob job;
  job.use_fixture("water");
  write_file(job.base() + "_1.ovgraphic", graphic(std::string(79, 'a') + "b"));
  run_isosurf(job);
  EXPECT_NE(read_file(job.base() + ".txt").find("\n   " + std::string(79, 'a') + "b\n"), std::string::npos);
}

// The folder "missing" does not exist, so the text file cannot be created and the message has to
// be looked for on stderr.
TEST(Isosurf, OutputFileThatCannotBeOpened) {
  TestJob job;
  const ProgramRun r = run_program(ISOSURF_PATH, job, job.dir() + "/missing/job");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(read_file(job.dir() + "/stderr").find("unable to open the output file"), std::string::npos);
}

// Raises the signal before graphics_main starts, so the test also needs the stop flag to survive
// the second installation of the handlers. The job has no requests, hence the code comes from the
// check after the loop. Exit code 99 would mean that the signal never set the flag.
TEST(IsosurfDeathTest, StopRequestEndsWithCode14) {
  TestJob job;
  job.use_fixture("water");
  const std::string arg = "*PATH*" + job.base();
  char program[] = "isosurf";
  // argv takes writable characters, so the argument is copied into a vector with its own
  // terminating zero.
  std::vector<char> path(arg.begin(), arg.end());
  path.push_back('\0');
  char* argv[] = {program, path.data(), nullptr};
  EXPECT_EXIT(
      {
        install_stop_handlers();
        std::raise(SIGTERM);
        if (!stop_requested()) std::_Exit(99);
        graphics_main(2, argv);
      },
      ::testing::ExitedWithCode(14), "");
  const std::string text = read_file(job.base() + ".txt");
  EXPECT_NE(text.find("  Reason for exit: No Message Returned\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace ov::graphics
