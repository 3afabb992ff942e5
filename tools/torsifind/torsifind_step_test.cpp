// The job-driver roads of the conformer search as a program runs them: the
// probe sits in an installation folder whose path holds a blank, beside a
// stub jobwright (a shell script) or the real jobwright and engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/test_helpers.h"
#include "jobs/monitor/monitor_test_support.h"
#include "utils/cmdline.h"
#include "utils/test_support.h"

namespace ov::torsifind {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;


// Lays out an installation folder with a blank in its path and a copy of the probe in it, beside a
// document folder whose name also holds a blank. SetUp puts no jobwright there: a test calls
// stub() or copies the real program before it wants a child started, and
// UnstartableChildIsAFailure relies on the gap. step() and the props tests go through probe(), and
// logLines() shows which children the stub saw.
class StepRuns : public ov::testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    I = T + "/Install Dir";
    fs::create_directories(I);
    fs::create_directories(T + "/My Docs");
    fs::copy_file(STEP_PATH, I + "/torsifind_step");
    // Only a path: the tests pass it on as the document name and never write the file.
    doc = T + "/My Docs/a.orvane";
    log = T + "/stub.log";
  }
  void stub() {
    write_file(I + "/jobwright", testing::kStubJobwright);
    // The execute bits are needed because the probe starts the script as a program.
    chmod((I + "/jobwright").c_str(), 0755);
  }
  // The job argument of this program: own base T/own, the document, the edition.
  std::string jobArg(int edition = 4) const {
    // Blanks travel as '*' inside the job argument, so "My Docs" goes in as "My*Docs". Only the
    // document is converted; the own base is used as it stands and must hold no blank.
    std::string d = doc;
    for (char& c : d)
      if (c == ' ') c = '*';
    // The single quotes are part of the returned text: without them the shell would treat '*' and
    // '?' as file name patterns.
    return "'*PATH*" + T + "/own?NAME?" + d + "?PROD?" + std::to_string(edition) + "'";
  }
  // env goes in unquoted, so that the shell reads it as assignments before the command; a value
  // with a blank in it must bring its own quotes. Standard error is joined to standard output, so
  // has() finds messages from either stream.
  ov::testing::CommandRun probe(const std::string& env, const std::string& args) {
    return ov::testing::run_command("cd '" + T + "' && STUB_LOG='" + log + "' " + env + " '" + I +
                                    "/torsifind_step' " + args + " 2>&1");
  }
  ov::testing::CommandRun step(const std::string& env, const std::string& name, int mode = 2, int edition = 4) {
    return probe(env, "step " + std::to_string(mode) + " '" + name + "' " + jobArg(edition));
  }
  // One entry per logged start, in order, gathered over all runs of the test. No log file gives an
  // empty list, which the tests read as "no child was started". A last newline adds no empty
  // entry: "a\nb\n" gives "a" and "b".
  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    if (!fs::exists(log)) return lines;
    const std::string text = read_file(log);
    for (size_t start = 0; start < text.size();) {
      const size_t nl = text.find('\n', start);
      lines.push_back(text.substr(start, nl - start));
      start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
  }
  // Compares whole lines, so "result -1" would not be found in "result -10", and leading blanks in
  // a message count.
  static bool has(const ov::testing::CommandRun& run, const std::string& line) {
    for (const std::string& l : run.lines)
      if (l == line) return true;
    return false;
  }
  // The committed butane job as T/own, with another keyword line.
  void butaneJob(const std::string& keywords) {
    std::string text = read_file(std::string(CONFORMER_TESTDATA) + "/butane.ovinput");
    // The replaced range stops before the newline, so the rest of the input keeps its lines. The
    // two blanks in front let a search such as " OPT " match the first keyword too.
    text.replace(0, text.find('\n'), "  " + keywords);
    write_file(T + "/own.ovinput", text);
  }
  std::string I, doc, log;
};

// The job argument names T/own, but the child must be given the name passed to the step, with the
// document still in its '*' form. Edition 4 arrives unchanged, 31 arrives as 20 and 8 as 0. The
// three runs append to one log, hence three lines.
TEST_F(StepRuns, ArgumentCarriesNameDocumentAndEdition) {
  stub();
  const std::string name = T + "/b.Conformer.1";
  ASSERT_EQ(step("", name).status, 0);
  ASSERT_EQ(step("", name, 2, 31).status, 0);
  ASSERT_EQ(step("", name, 2, 8).status, 0);
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "*PATH*" + T + "/b.Conformer.1?NAME?" + T + "/My*Docs/a.orvane?PROD?4");
  EXPECT_EQ(lines[1], "*PATH*" + T + "/b.Conformer.1?NAME?" + T + "/My*Docs/a.orvane?PROD?20");
  EXPECT_EQ(lines[2], "*PATH*" + T + "/b.Conformer.1?NAME?" + T + "/My*Docs/a.orvane?PROD?0");
}

// Covers a child that leaves a record, one that only has an exit status, and one that ends by a
// signal. Each case comes down to 0, -33 or -10; for example exit status 2 gives -33 and exit
// status 7 gives -10.
TEST_F(StepRuns, ChildCodesMapToTrialCodes) {
  stub();
  const struct {
    const char* env;
    const char* result;
  } cases[] = {
      {"STUB_RECORD=0x00000000", "result 0"},  {"STUB_RECORD=0xA3000002", "result -33"},
      {"STUB_RECORD=0x00000014", "result -33"}, {"STUB_RECORD=0xA3000016", "result -10"},
      {"STUB_EXIT=0", "result 0"},              {"STUB_EXIT=7", "result -10"},
      {"STUB_EXIT=2", "result -33"},            {"STUB_SIGNAL=1", "result -10"},
  };
  for (const auto& c : cases) {
    const auto run = step(c.env, T + "/b.Conformer.1");
    // The probe ends with 0 even when the step fails, so a failure shows only in its "result"
    // line.
    EXPECT_EQ(run.status, 0) << c.env;
    EXPECT_TRUE(has(run, c.result)) << c.env << ": " << (run.lines.empty() ? "" : run.lines[0]);
  }
  // The whole record is what the child left.
  EXPECT_TRUE(has(step("STUB_RECORD=0xA3000016", T + "/b.Conformer.1"), "code 0xA3000016"));
}

TEST_F(StepRuns, UnstartableChildIsAFailure) {
  // No jobwright in the installation folder.
  const auto run = step("", T + "/b.Conformer.1");
  EXPECT_TRUE(has(run, "result -10"));
  EXPECT_TRUE(has(run, "Unable to start " + I + "/jobwright"));
  // Names the argument cannot carry are refused before any start.
  stub();
  // '*' stands for a blank in the argument and "?NAME?" marks a field, so either one inside a name
  // would be read back as something else.
  for (const std::string& name : {T + "/b*c", T + "/b?NAME?x"}) {
    const auto refused = step("", name);
    EXPECT_TRUE(has(refused, "result -10")) << name;
    EXPECT_TRUE(has(refused, "ERROR")) << name;
  }
  // The stub is in place by now, so an empty log means the names were refused, not that the start
  // failed.
  EXPECT_TRUE(logLines().empty());
  // So is a run without a document, which would put Jobwright in document mode.
  const auto noDoc = probe("", "step 2 '" + T + "/b.Conformer.1' '*PATH*" + T + "/own?PROD?4'");
  EXPECT_TRUE(has(noDoc, "result -10"));
  EXPECT_TRUE(logLines().empty());
}

// The test plants the monitor record that a child would leave under its own name. After the step
// one record remains, with the same document but keyed by the job's own base and labelled
// "Conform.", and the 250 has moved into its counterB.
TEST_F(StepRuns, ChildProcessorTimeMovesToTheConformRecord) {
  stub();
  ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
  const std::string name = T + "/b.Conformer.1";
  ov::monitor::UpdateMonitorRecord(4242, doc, "Jwr", name, 250, 3);
  ASSERT_TRUE(has(step("", name), "result 0"));
  const ov::monitor::MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 1);
  const ov::monitor::MonitorRecord& r = s.records[0];
  EXPECT_EQ(ov::monitor::field_text(r.path), doc);
  EXPECT_EQ(ov::monitor::field_text(r.key), T + "/own");
  EXPECT_EQ(ov::monitor::field_text(r.label), "Conform.");
  EXPECT_EQ(r.counterB, 250);
  EXPECT_EQ(r.counterA, 0);
  EXPECT_NE(r.pid, 4242);
  // A second child adds its time.
  ov::monitor::UpdateMonitorRecord(4243, doc, "Jwr", name, 100, 0);
  ASSERT_TRUE(has(step("", name), "result 0"));
  EXPECT_EQ(snapshot().records[0].counterB, 350);
  EXPECT_EQ(snapshot().header.count, 1);
}

// Runs the pass over three copies of the butane geometry, one child for each. The result is 1 only
// when no child fails; one failure or three both give 0, and the message tells them apart.
TEST_F(StepRuns, PropertyPassCountsFailures) {
  stub();
  butaneJob("RHF STO-3G");
  write_file(T + "/own-temp.ovinput", "old\n");
  write_file(T + "/own-temp.txt", "old\n");
  // Differs from the leftovers above only by the X, to show that the clean-up takes "own-temp."
  // names and not everything that begins with "own-temp".
  write_file(T + "/own-tempX.txt", "other\n");
  const auto ok = probe("", "props 3 " + jobArg());
  EXPECT_TRUE(has(ok, "Calculating properties"));
  EXPECT_TRUE(has(ok, "result 1"));
  EXPECT_FALSE(fs::exists(T + "/own-temp.ovinput"));
  EXPECT_FALSE(fs::exists(T + "/own-temp.txt"));
  EXPECT_TRUE(fs::exists(T + "/own-tempX.txt"));
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 tests for a prefix only. Conformer names count from 1, while the log
  // lines count from 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].rfind("*PATH*" + T + "/own.Conformer." + std::to_string(i + 1) + "?NAME?", 0), 0u);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(fs::exists(T + "/own.Conformer." + std::to_string(i) + ".ovinput"));

  // The stub fails for names that contain this text: "Conformer.2" hits one of the three, while
  // "Conformer." below hits all of them, and then the message carries no number.
  const auto one = probe("STUB_FAIL=Conformer.2", "props 3 " + jobArg());
  EXPECT_TRUE(has(one, "  An error occured while calculating properties for 1 molecules"));
  EXPECT_TRUE(has(one, "result 0"));
  const auto all = probe("STUB_FAIL=Conformer.", "props 3 " + jobArg());
  EXPECT_TRUE(has(all, "  An error occured while calculating properties"));
  EXPECT_TRUE(has(all, "result 0"));
}

// With a force field and SCONFANAL no child is needed: the frequencies and the Hessian go straight
// into the job's own archive. Two copies are listed, yet no input file for a conformer is written.
TEST_F(StepRuns, SingleConformerForceFieldRunWritesTheHessian) {
  stub();
  butaneJob("MMFF94 SCONFANAL");
  const auto run = probe("", "props 2 " + jobArg());
  EXPECT_TRUE(has(run, "result 1"));
  EXPECT_TRUE(logLines().empty());  // no jobwright
  const std::string archive = read_file(T + "/own.ovarchive");
  EXPECT_NE(archive.find("FREQ"), std::string::npos);
  EXPECT_NE(archive.find("\nHESSIAN  "), std::string::npos);
  EXPECT_FALSE(fs::exists(T + "/own.Conformer.1.ovinput"));
}

// Here a single child runs on T/own-temp, and the archive it leaves replaces the job's own. The
// old and the new archive hold different texts, so reading the file back tells which one is there.
TEST_F(StepRuns, SingleConformerBackEndRunRegeneratesTheArchive) {
  stub();
  butaneJob("RHF STO-3G SCONFANAL OPT PRINTLEV=4");
  write_file(T + "/own.ovarchive", "the old archive\n");
  write_file(T + "/regenerated.ovarchive", "the regenerated archive\n");
  // STUB_KEEP saves a copy of the child's input, because own-temp.ovinput is gone again by the
  // time the probe ends.
  const auto run = probe("STUB_ARCHIVE='" + T + "/regenerated.ovarchive' STUB_KEEP='" + T + "/kept.ovinput'",
                         "props 2 " + jobArg());
  EXPECT_TRUE(has(run, "  Regenerating Wavefunction"));
  EXPECT_TRUE(has(run, "result 1"));
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_EQ(logLines()[0].rfind("*PATH*" + T + "/own-temp?NAME?", 0), 0u);
  EXPECT_EQ(read_file(T + "/own.ovarchive"), "the regenerated archive\n");
  // The job it ran: search word and OPT gone, SKIPPROP added, the print level lowered.
  const std::string input = read_file(T + "/kept.ovinput");
  const std::string keywords = input.substr(0, input.find('\n'));
  EXPECT_EQ(keywords.find("SCONFANAL"), std::string::npos) << keywords;
  EXPECT_EQ(keywords.find(" OPT "), std::string::npos) << keywords;
  EXPECT_NE(keywords.find("SKIPPROP"), std::string::npos) << keywords;
  EXPECT_NE(keywords.find(" PRINTLEV=1"), std::string::npos) << keywords;
  EXPECT_FALSE(fs::exists(T + "/own-temp.ovinput"));
  // A failed regeneration leaves the job's archive as it was.
  write_file(T + "/own.ovarchive", "the old archive\n");
  // Exit status 7 is one that a step maps to -10, and no STUB_ARCHIVE is given, so there is
  // nothing to put in place of the old archive.
  probe("STUB_EXIT=7", "props 2 " + jobArg());
  EXPECT_EQ(read_file(T + "/own.ovarchive"), "the old archive\n");
}

// The real job driver runs the engine on a conformer input (direct mode over
// the command-list stand-in).  psi4 for water STO-3G at this geometry:
// -74.96306312 hartree (abinitio/scf/testdata/README.md), x 627.51 kcal/mol.
TEST_F(StepRuns, RealJobDriverGivesTheEngineEnergy) {
  fs::copy_file(JOBWRIGHT_PATH, I + "/jobwright");
  // Both programs must sit in the probe's own folder, since the installation folder is where the
  // children are looked for.
  fs::copy_file(ORBITALIS_PATH, I + "/orbitalis");
  BRMolecule* mol = readJob((std::string(TESTDATA) + "/water").c_str());
  ASSERT_NE(mol, nullptr);
  // The base name written here, without its extension, must be the one given to step() below.
  ASSERT_EQ(writeJobInput(mol, (T + "/w.Conformer.1").c_str(), nullptr), 1);
  BR_freeMolecule(mol);
  // The setting is inherited by the child processes. In a sanitizer build a leak found at exit
  // would otherwise give a process a nonzero exit status. Mode 0 is used here, not the default 2.
  const auto run = step("ASAN_OPTIONS=detect_leaks=0", T + "/w.Conformer.1", 0);
  ASSERT_TRUE(has(run, "result 0")) << (run.lines.empty() ? "" : run.lines[0]);
  EXPECT_TRUE(has(run, "code 0xA3000000"));
  // Stays 0 when the probe prints no energy line, and the comparison below then fails.
  double energy = 0;
  for (const std::string& l : run.lines)
    if (l.rfind("energy ", 0) == 0) energy = std::stod(l.substr(7));
  // The expected value is about -47040.0717 kcal/mol; the tolerance of 1e-3 is about 1.6e-6
  // hartree.
  EXPECT_NEAR(energy, -74.96306312 * 627.51, 1e-3);
}

}  // namespace
}  // namespace ov::torsifind
