// The interpreter over a job file set, with a recording back-end start.
#include "jobs/jobwright/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jobs/monitor/monitor.h"
#include "platform/paths/paths.h"
#include "platform/storage/storage_test_support.h"

using namespace ov::jobwright;
using ov::testing::read_file;
using ov::testing::write_file;

namespace {
// The first line is the whole keyword block, so a step swaps only "RHF STO-3G" and the lines from
// "Water" on must come through unchanged.
constexpr const char* kInput = "RHF STO-3G\nWater\n0 1\nO 0 0 0\nENDCART\n";

// Gives a test its own temporary folder with one job file set and puts a recording runner in place
// of RunBackEnd, so no program is started. The fake returns result without regard to the exit code
// it reports; a test sets result to choose how steps end, then looks at calls, message and
// exit_code. These members carry over when one test calls run several times.
class Commands : public ::testing::Test {
 protected:
  // first_lines holds the whole input file as it was when the back end was started, which shows
  // the outcome of the merge.
  struct Call {
    std::string label, program, first_lines;
  };
  void SetUp() override {
    char tmpl[] = "/tmp/ovcmdXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    base = T + "/QV7";
    // The base names both a folder and the prefix of the job files beside it.
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    write_file(base + ".ovinput", kInput);
    // The lambda captures this, so TearDown has to remove it before the fixture is destroyed;
    // otherwise the global runner would refer to a dead object.
    set_back_end_runner([this](const std::string& label, const std::string& document, const std::string& b,
                               const std::string& program, std::string& message, uint32_t& exit_code, int edition) {
      EXPECT_EQ(document, "/docs/a.orvane");
      EXPECT_EQ(b, base);
      EXPECT_EQ(edition, 4);
      calls.push_back({label, program, read_file(base + ".ovinput")});
      // The low bits count the calls, so a test can tell which start set the code: the first gives
      // 0xA3000001.
      exit_code = 0xA3000000u + static_cast<uint32_t>(calls.size());
      if (result != ov::monitor::StepCompleted) message = "step failed";
      return result;
    });
  }
  void TearDown() override {
    set_back_end_runner(nullptr);
    std::filesystem::remove_all(T);
  }
  // The stream is closed before text changes, and text is a member, so the buffer given to
  // OpenMemory still exists when a test reads on from the stream after run returns.
  int run(const std::string& script) {
    stream.Close();
    text = script;
    stream.OpenMemory(text.data(), text.size());
    return RunCommands(stream, base, "/docs/a.orvane", message, exit_code, 4);
  }
  std::string program(const char* name) { return ov::platform::install_dir() + "/" + name; }

  std::string T, base, text, message;
  uint32_t exit_code = 0;
  int result = ov::monitor::StepCompleted;
  std::vector<Call> calls;
  JobStream stream;
};
}  // namespace

TEST_F(Commands, AStepReplacesTheKeywordBlockAndRunsItsProgram) {
  EXPECT_EQ(run("runabinitio\r\nINCORE STO-3G\r\nEndStep\r\n"), 64);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].label, "Abinitio");
  EXPECT_EQ(calls[0].program, program("orbitalis"));
  EXPECT_EQ(calls[0].first_lines, "INCORE STO-3G\nWater\n0 1\nO 0 0 0\nENDCART\n");
  EXPECT_EQ(exit_code, 0xA3000001u);
}

TEST_F(Commands, EveryStepCommandHasItsLabelAndProgram) {
  struct Case {
    const char* command;
    const char* label;
    const char* program;
  };
  // RunBrontel is the exception: its back end gets an empty label, although its kSteps entry says
  // "Brontel".
  const Case cases[] = {
      {"RunMechanics", "Mechanics", "qvmech"},        {"RunSemiempirical", "Semi-empirical", "qvsemi"},
      {"RunAbinitio", "Abinitio", "orbitalis"},       {"RunDensityFunctional", "DFT", "qvdft"},
      {"RunBrontel", "", "qvbrontel"},                {"RunQuantum", "Quantum Mech.", "qvqm"},
      {"RunConfanal", "Confanal", "torsifind"},       {"RunDyncon", "Dyncon", "kinetra"},
      {"RunProperty", "Properties", "qvprop"},        {"RunInitializeJob", "BACKENDSTART", "qvstrt"},
  };
  for (const Case& c : cases) {
    calls.clear();
    EXPECT_EQ(run(std::string(c.command) + "\nOPT\nENDSTEP\n"), 64) << c.command;
    ASSERT_EQ(calls.size(), 1u) << c.command;
    EXPECT_EQ(calls[0].label, c.label) << c.command;
    EXPECT_EQ(calls[0].program, program(c.program)) << c.command;
  }
}

TEST_F(Commands, ScriptsThatRunNothing) {
  // In turn: an empty script, comments only, EndStep and a keyword line with no step open, and a
  // command that has no effect.
  for (const char* script : {"", "# only\r\n#comments\r\n", "EndStep\nOPT\nEndStep\n", "OPT\nPostProcessList\n"}) {
    EXPECT_EQ(run(script), 64) << script;
    EXPECT_TRUE(calls.empty()) << script;
    EXPECT_EQ(read_file(base + ".ovinput"), kInput) << script;
  }
  // RunCommands changes exit_code only through a back-end start, so the fixture's 0 remains.
  EXPECT_EQ(exit_code, 0u);
}

TEST_F(Commands, ASecondStepCommandDropsTheFirst) {
  EXPECT_EQ(run("RunMechanics\nMM2\nRunAbinitio\nOPT\nEndStep\n"), 64);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].label, "Abinitio");
  EXPECT_EQ(calls[0].first_lines.substr(0, 10), "OPT\nWater\n");
}

TEST_F(Commands, AFailedStepEndsTheScriptWithLaterLinesUnread) {
  result = ov::monitor::StepFailed;
  write_file(base + ".txt", "output");
  EXPECT_EQ(run("RunAbinitio\nOPT\nEndStep\nDeleteOutput\nRunMechanics\nEndStep\n"), 128);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(message, "step failed");
  EXPECT_TRUE(std::filesystem::exists(base + ".txt"));
  char line[100];
  // The script ended at the first EndStep, so the stream still stands at the line after it.
  ASSERT_TRUE(stream.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "DeleteOutput");
  result = ov::monitor::StepStopped;
  EXPECT_EQ(run("RunAbinitio\nEndStep\nRunMechanics\nEndStep\n"), 16);
  // The count includes the call from the first run; the stopped RunAbinitio adds one and
  // RunMechanics none.
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Commands, KeywordLinesStayLinesWhateverTheirEndOrLength) {
  // LF-only lines come without line end; each keeps its own line.
  EXPECT_EQ(run("RunAbinitio\nC PRINTLEV=2\nOPT\nEndStep"), 64);
  EXPECT_EQ(calls.back().first_lines, "C PRINTLEV=2\nOPT\nWater\n0 1\nO 0 0 0\nENDCART\n");
  // The replaced block now has two lines; CR LF text is read the same way.
  EXPECT_EQ(run("RunAbinitio\r\nINCORE\r\nEndStep\r\n"), 64);
  EXPECT_EQ(calls.back().first_lines, "INCORE\nWater\n0 1\nO 0 0 0\nENDCART\n");
  // Lines longer than any buffer, also with a CR LF that falls between two
  // parts, stay whole: no tail is taken for a command or a title.
  for (const size_t n : {4094u, 4095u, 12000u}) {
    // With 4094 letters the CR is the 4095th character, the last that fits in a part, and the LF
    // falls outside it; 4095 letters fill a part exactly; 12000 need three parts.
    const std::string longline(n, 'K');
    EXPECT_EQ(run("RunAbinitio\r\n" + longline + "\r\nEndStep\r\nOPT\r\nEndStep\r\n"), 64) << n;
    EXPECT_TRUE(calls.back().first_lines.substr(0, n + 7) == longline + "\nWater\n") << n;
  }
}

TEST_F(Commands, DebugFilesOfEveryStep) {
  write_file(base + ".txt", "out");
  write_file(base + "_2.ovgraphic", "surface");
  // Three snapshots result: 00 when SaveDebugFiles is read, 01 and 02 after the two steps.
  EXPECT_EQ(run("SaveDebugFiles\nRunAbinitio\nOPT\nEndStep\nRunMechanics\nEndStep\n"), 64);
  for (const char* n : {"00", "01", "02"}) {
    EXPECT_TRUE(std::filesystem::exists(T + "/Step" + n + ".ovinput")) << n;
    EXPECT_EQ(read_file(T + "/Step" + n + ".txt"), "out") << n;
    EXPECT_EQ(read_file(T + "/Step" + n + "_2.ovgraphic"), "surface") << n;
    EXPECT_FALSE(std::filesystem::exists(T + "/Step" + n + ".ovarchive")) << n;
  }
  // Step00 was taken before the first merge and still has the original input; Step01 was taken
  // after it.
  EXPECT_EQ(read_file(T + "/Step00.ovinput"), kInput);
  EXPECT_EQ(read_file(T + "/Step01.ovinput").substr(0, 4), "OPT\n");
  EXPECT_FALSE(std::filesystem::exists(T + "/Step03.ovinput"));
}

TEST_F(Commands, UpdateGraphicsRunsOnlyForARequest) {
  write_file(base + "_1.ovgraphic", "surface points");
  // Only 7 bytes long, so it cannot match the 10-byte signature although it starts the same.
  write_file(base + "_2.ovgraphic", "Quorvel");
  EXPECT_EQ(run("UpdateGraphics\n"), 64);
  EXPECT_TRUE(calls.empty());
  write_file(base + "_3.ovgraphic", "Quorvel PC request");
  // An open step stays open across it.
  EXPECT_EQ(run("RunMechanics\nMM\nUpdateGraphics\nEndStep\n"), 64);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].label, "Graphics");
  EXPECT_EQ(calls[0].program, program("isosurf"));
  EXPECT_EQ(calls[1].label, "Mechanics");
}

TEST_F(Commands, AMergeFailureEndsTheStepUnrun) {
  std::filesystem::remove(base + ".ovinput");
  EXPECT_EQ(run("RunAbinitio\nOPT\nEndStep\n"), 128);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(message, "Unable to merge step keywords into " + base + ".ovinput");
}

TEST_F(Commands, FileCommands) {
  write_file(base + ".txt", "out");
  write_file(base + ".ovarchive", "t1\nt2\n   3   7   4  12   0   1   7   0 RHF\n");
  write_file(base + ".ovprevarc", "old");
  // The copy comes before the mark, so the previous archive keeps status 0 and only the current
  // one shows -3.
  EXPECT_EQ(run("copyarchivetopreviousarchive\nMarkArchiveIncomplete\nDeleteOutput\n"), 64);
  EXPECT_EQ(read_file(base + ".ovprevarc"), "t1\nt2\n   3   7   4  12   0   1   7   0 RHF\n");
  EXPECT_EQ(read_file(base + ".ovarchive"), "t1\nt2\n   3   7   4  12   0   1   7  -3 RHF\n");
  EXPECT_FALSE(std::filesystem::exists(base + ".txt"));
  EXPECT_EQ(run("DeleteArchive\n"), 64);
  EXPECT_FALSE(std::filesystem::exists(base + ".ovarchive"));
  // Missing files: nothing happens.
  EXPECT_EQ(run("MarkArchiveIncomplete\nMergePreviousArchiveIntoArchive\nDeleteArchive\nCopyArchiveToPreviousArchive\n"),
            64);
  EXPECT_FALSE(std::filesystem::exists(base + ".ovarchive"));
  // The previous archive written earlier is gone too: the copy command removes it first and then
  // finds no archive to copy.
  EXPECT_FALSE(std::filesystem::exists(base + ".ovprevarc"));
}

namespace {
// Holds a lower-case label, stray data before the first label, and an empty and a negative data
// line that must not end the section.
constexpr const char* kCurrent =
    "Current title\nWater\n   3   7   4  12   0   1   7   0 RHF\n"
    "  stray data\ngeometry\n  8  0.0  0.0  0.2\n\n-1.5\nENERGY  \n -74.96\n";
// Repeats GEOMETRY with other numbers, so that a wrong choice shows, and adds sections the current
// archive lacks.
constexpr const char* kPrevious =
    "Previous title\nWater\n   3   0   4  12   0   1   7   0 RHF\n  leading data\n"
    "GEOMETRY\n  8  9.9  9.9  9.9\nBASIS   \n  prev basis\nWAVEFUNC    STO-3G\n  0.1 0.2\nPROPS\n  x\n";
}  // namespace

TEST_F(Commands, ArchiveMergeTakesWhatTheCurrentArchiveLacks) {
  write_file(base + ".ovarchive", kCurrent);
  write_file(base + ".ovprevarc", kPrevious);
  // The second number of the current job line is 7, so that line is kept, while both titles come
  // from the previous archive.
  MergePreviousArchive(base);
  // The current GEOMETRY (label in any case, with its empty and signed data
  // lines), the previous BASIS, WAVEFUNC and other sections with the data
  // before them; the current ENERGY and stray data are dropped.
  EXPECT_EQ(read_file(base + ".ovarchive"),
            "Previous title\nWater\n   3   7   4  12   0   1   7   0 RHF\n"
            "geometry\n  8  0.0  0.0  0.2\n\n-1.5\n"
            "  leading data\nBASIS   \n  prev basis\nWAVEFUNC    STO-3G\n  0.1 0.2\nPROPS\n  x\n");
  EXPECT_FALSE(std::filesystem::exists(base + ".temp"));
  // A current job line without basis functions gives way to the previous one.
  std::string current = kCurrent;
  current.replace(current.find("   7   4"), 4, "   0");
  write_file(base + ".ovarchive", current);
  MergePreviousArchive(base);
  const std::string merged = read_file(base + ".ovarchive");
  EXPECT_EQ(merged.substr(0, merged.find("RHF\n") + 4), "Previous title\nWater\n   3   0   4  12   0   1   7   0 RHF\n");
  // Either archive missing or cut before its job line: the archive stays.
  write_file(base + ".ovprevarc", "Previous title\nWater\n");
  write_file(base + ".ovarchive", kCurrent);
  MergePreviousArchive(base);
  EXPECT_EQ(read_file(base + ".ovarchive"), kCurrent);
  std::filesystem::remove(base + ".ovprevarc");
  MergePreviousArchive(base);
  EXPECT_EQ(read_file(base + ".ovarchive"), kCurrent);
}

TEST_F(Commands, IncompleteMarkOnlyOnAZeroStatus) {
  struct Case {
    const char* job;
    const char* marked;
  };
  const Case cases[] = {
      {"   3   7   4  12   0   1   7   0 RHF\n", "   3   7   4  12   0   1   7  -3 RHF\n"},
      {"   3   7   4  12   0   1   7   1 RHF\n", "   3   7   4  12   0   1   7   1 RHF\n"},
      {"   3   7   4  12   0   1   7   0\n", "   3   7   4  12   0   1   7  -3\n"},  // 32 characters
      {"   3   7   4  12   0   1   7  0\n", "   3   7   4  12   0   1   7  0\n"},   // too short
  };
  for (const Case& c : cases) {
    // The two titles take four bytes, so a mark lands on bytes 34 and 35 of the file; the label
    // after the job line shows that nothing else moved.
    write_file(base + ".ovarchive", std::string("t\nt\n") + c.job + "GEOMETRY\n");
    MarkArchiveIncomplete(base);
    EXPECT_EQ(read_file(base + ".ovarchive"), std::string("t\nt\n") + c.marked + "GEOMETRY\n") << c.job;
  }
}
