// Documents run by the built job driver from an installation folder whose
// path holds a blank, with the engine and the outside stand-ins beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/jobwright/jobwright_test_support.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"

using ov::testing::read_file;

namespace {
using ov::testing::Streams;
// These lines end in CR LF, while the RunMechanics documents below use a bare LF, so between them
// the tests put both line ends through the driver.
constexpr const char* kWaterSteps = "RunAbinitio\r\nINCORE STO-3G\r\nEndStep\r\n";

// Each test gets a folder with the driver and both back ends installed together, writes a
// document, runs the driver on it as a child process, then reads the outcome back from the
// document's streams and the monitor's records.
class Backends : public ov::testing::JobwrightFixture {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so a test starts only once the
  // monitor is open in this process; snapshot() and the direct monitor calls below work on it.
  void SetUp() override {
    JobwrightFixture::SetUp();
    I = T + "/inst dir";
    install(I, {JOBWRIGHT_PATH, ORBITALIS_PATH, QVMECH_PATH});
    ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
  }
  // Blocks until the driver has ended. The result is the driver's own exit status, which is 0 even
  // when a step fails or its program is missing; how the job went must be read from finished() and
  // the JobLog stream.
  int run(const std::string& doc, const std::string& dir = "") {
    ov::testing::Child job(job_argv(dir.empty() ? I : dir, doc));
    return job.wait();
  }
  // The blank in this path shows up unchanged in the labels and in the back end's command line,
  // where the tests compare it.
  std::string I;
};
}  // namespace

TEST_F(Backends, TheWaterDocumentGivesItsEnergy) {
  const std::string water = read_file(EXAMPLES_DIR "/water-doc/Molecules/Water/Input");
  // The two example copies must agree byte for byte, or the energy checked below would hold for
  // only one of them.
  EXPECT_EQ(water, read_file(EXAMPLES_DIR "/water.ovinput"));
  const std::string doc =
      document(T + "/water.orvane", {{"Water", {{"Input", water}, {"Commands", kWaterSteps}}}});
  EXPECT_EQ(run(doc), 0);
  const std::string out = stream(doc, "Water", "Output").value_or("");
  EXPECT_NE(out.find("\n  E(HF)  =     -74.9630631 a.u.\n"), std::string::npos);
  EXPECT_NE(out.find("\n  Reason for exit: Successful completion\n"), std::string::npos);
  // The archive's energy against psi4 1.3.2 (abinitio/testdata/hf_energies.txt).
  const std::string archive = stream(doc, "Water", "Archive").value_or("");
  const size_t at = archive.find("ENERGY");
  ASSERT_NE(at, std::string::npos);
  // The number is taken by position: the 19 characters that start the line after the one holding
  // ENERGY.
  std::string value = archive.substr(archive.find('\n', at) + 1, 19);
  // The exponent may be written with a D, where std::stod would stop and drop it without an error:
  // -0.7496D+02 would read as -0.7496 instead of -74.96.
  for (char& c : value)
    if (c == 'D') c = 'E';
  EXPECT_NEAR(std::stod(value), -74.96306312, 1e-6);
  EXPECT_EQ(stream(doc, "Water", "JobLog"), joblog(0xA3000000));
  EXPECT_EQ(stream(doc, "Water", "Input"), water);
  EXPECT_EQ(finished(doc), std::make_pair(64, std::string()));
  // A finished run must leave none of its QV work files in the temporary folder.
  for (const auto& e : std::filesystem::directory_iterator(temp))
    EXPECT_NE(e.path().filename().string().substr(0, 2), "QV") << e.path();
}

// Two hydrogens 0.1 apart make the engine give up. The driver still exits with 0; the engine's
// code goes to JobLog, and the document ends in state 192 with the code in lower-case hex and the
// program's path.
TEST_F(Backends, AFailedEngineRunGivesItsCode) {
  const std::string doc = document(
      T + "/h2.orvane",
      {{"H2", {{"Input", "INCORE STO-3G\nH2\n0 1\nH 0 0 0\nH 0 0 0.1\nENDCART\n"}, {"Commands", kWaterSteps}}}});
  EXPECT_EQ(run(doc), 0);
  EXPECT_EQ(stream(doc, "H2", "JobLog"), joblog(0xA300000C));
  EXPECT_EQ(finished(doc), std::make_pair(192, "Return code 0xa300000c from: " + I + "/orbitalis"));
  EXPECT_NE(stream(doc, "H2", "Output").value_or("").find("  Reason for exit: Atoms found too close together"),
            std::string::npos);
}

// Only the driver is installed here, so starting the engine fails. No exit code exists then and
// JobLog holds 0, which means that a 0 there does not prove success; state 192 tells the two
// apart. The error is added after the Output text the document already had.
TEST_F(Backends, AProgramThatIsNotInstalledCannotBeExecuted) {
  const std::string D = T + "/lone dir";
  install(D, {JOBWRIGHT_PATH});
  const std::string doc = document(T + "/w.orvane", {{"W", {{"Input", input("INCORE")}, {"Output", "before"},
                                                            {"Commands", kWaterSteps}}}});
  EXPECT_EQ(run(doc, D), 0);
  EXPECT_EQ(stream(doc, "W", "Output"),
            "before\n\n*ERROR* Cannot execute " + D + "/orbitalis.\n*ERROR* No such file or directory\n");
  EXPECT_EQ(stream(doc, "W", "JobLog"), joblog(0));
  EXPECT_EQ(finished(doc),
            std::make_pair(192, "Cannot execute: " + D + "/orbitalis.\nNo such file or directory"));
}

// Runs one document for each way a back end can end and checks the code in JobLog, the final state
// and the label. State 64 goes with success, 192 with failure and 80 with a stop.
TEST_F(Backends, ExitCodesBecomeStepResults) {
  struct Case {
    const char* words;
    uint32_t code;
    int32_t state;
    const char* label;  // followed by the program path when not empty
  };
  // SIGNAL=9 becomes 0x89, that is 0x80 + 9. Hex 3039 is 12345, the code the stop test passes to
  // terminate(), and it gives state 80 with or without AB in the top byte. An exit status carries
  // only eight bits on Linux, so a code like 0xA3000009 cannot arrive through it whole.
  const Case cases[] = {
      {"EXIT=A3000000", 0xA3000000, 64, ""},
      {"EXIT=FF000000", 0xFF000000, 64, ""},
      {"EXIT=5", 0x5, 192, "Return code 0x5 from: "},
      {"EXIT=A3000009", 0xA3000009, 192, "Return code 0xa3000009 from: "},
      {"EXIT=AB003039", 0xAB003039, 80, ""},
      {"EXIT=3039", 0x3039, 80, ""},
      {"SIGNAL=9", 0x89, 192, "Return code 0x89 from: "},
      {"RAW=0", 0, 64, ""},
      {"RAW=7", 7, 192, "Return code 0x7 from: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case its own document, c1.orvane, c2.orvane and so on, so no case
    // finds the streams of the one before.
    const std::string doc = document(T + "/c" + std::to_string(++n) + ".orvane",
                                     {{"M", {{"Input", input("MM2")},
                                             {"Commands", std::string("RunMechanics\nSTANDIN ") + c.words +
                                                              "\nEndStep\n"}}}});
    EXPECT_EQ(run(doc), 0) << c.words;
    EXPECT_EQ(stream(doc, "M", "JobLog"), joblog(c.code)) << c.words;
    // The table can hold only the fixed part of the label, because the installation path is known
    // only at run time.
    const std::string label = *c.label ? c.label + I + "/qvmech" : "";
    EXPECT_EQ(finished(doc), std::make_pair(c.state, label)) << c.words;
    const std::string out = stream(doc, "M", "Output").value_or("");
    EXPECT_NE(out.find("  STANDIN " + std::string(c.words) + "\n"), std::string::npos) << out;
    // Compares two truth values, so the signal message must be present for SIGNAL=9 and absent in
    // the other cases.
    EXPECT_EQ(out.find("ended by signal") != std::string::npos, c.code == 0x89) << out;
  }
  // Without its word the stand-in does not pretend to be the program.
  const std::string doc = document(T + "/plain.orvane", {{"M", {{"Input", input("MM2")},
                                                                {"Commands", "RunMechanics\nMM2\nEndStep\n"}}}});
  EXPECT_EQ(run(doc), 0);
  EXPECT_EQ(finished(doc), std::make_pair(192, "Return code 0x1 from: " + I + "/qvmech"));
  EXPECT_NE(stream(doc, "M", "Output").value_or("").find("  qvmech: outside program, not part of this build\n"),
            std::string::npos);
}

// Looks at a live back end through /proc, so the reads up to the descriptor check must fit into
// the second step's sleep of 3 s.
TEST_F(Backends, TheStartedProcessAndItsCpuTime) {
  const std::string doc =
      document(T + "/My Docs/a.orvane",
               {{"A", {{"Input", input("MM2")},
                       {"Commands", "RunMechanics\nSTANDIN SPIN=300\nEndStep\nRunMechanics\nSTANDIN SLEEP=3\nEndStep\n"}}}});
  ov::testing::Child job(job_argv(I, doc));
  std::optional<ov::monitor::MonitorRecord> r;
  // The second step: the first one's CPU time is in the record.
  for (int i = 0; i < 500; ++i, usleep(20000))
    if ((r = back_end_record(doc, "Mechanics", 100)) && r->counterB > 0) break;
  ASSERT_TRUE(r);
  // The first step spins for 300; the lower bound of 250 leaves room for coarse accounting of CPU
  // time.
  EXPECT_GE(r->counterB, 250);
  const std::string pid = std::to_string(r->pid);
  const std::string cmdline = read_file("/proc/" + pid + "/cmdline");
  const std::string base(ov::monitor::field_text(r->key));
  EXPECT_EQ(base.substr(0, temp.size() + 3), temp + "/QV");
  // Blanks in the document's path reach the back end as asterisks, so "My Docs" arrives as
  // "My*Docs". The program's own path keeps its blank.
  std::string docarg = doc;
  for (char& c : docarg)
    if (c == ' ') c = '*';
  // The kernel ends each argument in cmdline with a NUL, so this expects exactly two: the program
  // and one packed argument. The NUL is added as a char, since a "\0" literal would append
  // nothing.
  EXPECT_EQ(cmdline, I + "/qvmech" + '\0' + "*PATH*" + base + "?NAME?" + docarg + "?PROD?4" + '\0');
  const std::string stat = read_file("/proc/" + pid + "/stat");
  // The second field of stat is the command name in parentheses and may itself hold blanks or
  // parentheses, so the split starts after the last ')'. The 2 skips that character and the blank
  // behind it.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  // The empty first element shifts the index, so f[n] is field n + 2: f[4] is field 6 and f[17] is
  // field 19.
  std::vector<std::string> f(1, "");
  for (std::string w; fields >> w;) f.push_back(w);  // f[1] is field 3
  // A session id equal to the pid means the back end leads a session of its own, apart from the
  // driver's.
  EXPECT_EQ(f[4], pid);   // session id
  EXPECT_EQ(f[17], "19");  // nice
  // The stand-in opens its input for a moment after it starts; a descriptor
  // handed down by the starter would stay open through its 3 s sleep.
  std::vector<std::string> fds;
  // Looks for at most about a second, well inside the sleep. If the extra descriptor never closes,
  // the last list read fails the comparison after the loop.
  for (int i = 0; i < 50; ++i, usleep(20000)) {
    fds.clear();
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + pid + "/fd")) fds.push_back(e.path().filename());
    // Directory entries come in no fixed order, so they are sorted before the comparison.
    std::sort(fds.begin(), fds.end());
    if (fds == std::vector<std::string>{"0", "1", "2"}) break;
  }
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(job.wait(), 0);
  EXPECT_EQ(finished(doc), std::make_pair(64, std::string()));
}

// Molecule A is stopped while its back end sleeps. The document must end there: B keeps its
// streams byte for byte and gets neither JobLog nor Output.
TEST_F(Backends, AStopFromTheMonitorEndsTheDocument) {
  const Streams b = {{"Input", input("MM2")}, {"Commands", "RunMechanics\nSTANDIN\nEndStep\n"}};
  const std::string doc = document(
      T + "/ab.orvane", {{"A", {{"Input", input("MM2")}, {"Commands", "RunMechanics\nSTANDIN SLEEP=60\nEndStep\n"}}},
                         {"B", b}});
  ov::testing::Child job(job_argv(I, doc));
  const auto r = back_end_record(doc, "Mechanics");
  ASSERT_TRUE(r);
  // What Joblook's kill does.
  EXPECT_TRUE(ov::platform::terminate(r->pid, 12345));
  ov::monitor::RemoveMonitorRecord(doc, std::string(ov::monitor::field_text(r->key)));
  EXPECT_EQ(job.wait(), 0);
  EXPECT_EQ(finished(doc), std::make_pair(80, std::string()));
  EXPECT_EQ(stream(doc, "A", "JobLog"), joblog(12345));
  for (const auto& [name, bytes] : b) EXPECT_EQ(stream(doc, "B", name), bytes) << name;
  EXPECT_FALSE(stream(doc, "B", "JobLog"));
  EXPECT_FALSE(stream(doc, "B", "Output"));
}

// A Jobwright killed while its back end runs leaves its queue record and its
// molecule record; once the back end has ended too, the next run's queue
// walk takes both out and removes the killed run's job files.
TEST_F(Backends, AJobDriverKilledDuringABackEndLeavesNoRecordAfterTheNextRun) {
  const std::string doc = document(
      T + "/k.orvane", {{"A", {{"Input", input("MM2")}, {"Commands", "RunMechanics\nSTANDIN SLEEP=1\nEndStep\n"}}}});
  ov::testing::Child job(job_argv(I, doc));
  const auto r = back_end_record(doc, "Mechanics");
  ASSERT_TRUE(r);
  const std::string base(ov::monitor::field_text(r->key));
  job.signal(SIGKILL);
  // Child reports death by a signal as 100 plus its number, here 109.
  EXPECT_EQ(job.wait(), 100 + SIGKILL);
  // The back end outlives its driver and ends by itself after its sleep of 1 s. The next run must
  // not start before that, so this waits up to about 10 s.
  for (int i = 0; i < 500 && ov::platform::process_alive(r->pid); ++i) usleep(20000);
  ASSERT_FALSE(ov::platform::process_alive(r->pid));
  ov::monitor::MonitorSnapshot s = snapshot();
  // Nobody has tidied up yet: the dead driver's record still says running, its back end's record
  // follows it, and the job files remain.
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.records[0].state, ov::monitor::StateRunning);
  EXPECT_EQ(s.records[1].pid, r->pid);
  EXPECT_TRUE(std::filesystem::exists(base));
  EXPECT_TRUE(std::filesystem::exists(base + ".ovinput"));

  EXPECT_EQ(run(doc), 0);
  s = snapshot();
  // The one record left belongs to the new run; both stale ones are gone.
  ASSERT_EQ(s.header.count, 1);
  EXPECT_EQ(finished(doc), std::make_pair(64, std::string()));
  for (const auto& e : std::filesystem::directory_iterator(temp))
    EXPECT_NE(e.path().filename().string().substr(0, 2), "QV") << e.path();
}

namespace {
// MaxJobs 1: J1 runs s.orvane, whose stand-in sleeps, and J2 waits with the
// water document behind it.
class BackendQueue : public Backends {
 protected:
  // The order matters: MaxJobs is written before a driver starts, and J2 starts only once J1's
  // back end is seen, so J1 surely holds the single slot. The loop then waits for three records:
  // J1, its back end and J2.
  void SetUp() override {
    Backends::SetUp();
    ASSERT_TRUE(ov::platform::registry::write_dword(ov::monitor::kParametersKey, "MaxJobs", 1));
    s = document(T + "/s.orvane",
                 {{"S", {{"Input", input("MM2")}, {"Commands", "RunMechanics\nSTANDIN SLEEP=60\nEndStep\n"}}}});
    water = document(T + "/water.orvane", {{"Water", {{"Input", input("RHF STO-3G")}, {"Commands", kWaterSteps}}}});
    j1 = std::make_unique<ov::testing::Child>(job_argv(I, s));
    const auto r = back_end_record(s, "Mechanics");
    ASSERT_TRUE(r);
    standin = r->pid;
    j2 = std::make_unique<ov::testing::Child>(job_argv(I, water));
    for (int i = 0; i < 500 && (queued = snapshot()).header.count < 3; ++i) usleep(20000);
    ASSERT_EQ(queued.header.count, 3);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed early, and standin is then still 0. kill() with pid 0
    // would signal the test's own process group, hence the guard.
    if (standin > 0) kill(standin, SIGKILL);  // an orphan when J1 was killed
    j1.reset();
    j2.reset();
    Backends::TearDown();
  }
  // J2 finishes with the water energy.
  void water_runs() {
    // Waits with no limit of its own, so call it only after J1 or its back end has been killed;
    // otherwise J2 stays queued behind the 60 s sleep.
    EXPECT_EQ(j2->wait(), 0);
    EXPECT_EQ(finished(water), std::make_pair(64, std::string()));
    EXPECT_NE(stream(water, "Water", "Output").value_or("").find("  E(HF)  =     -74.9630631 a.u."),
              std::string::npos);
  }
  std::string s, water;
  // Held by pointer so the jobs can start late in SetUp and be released in TearDown before the
  // base class cleans up.
  std::unique_ptr<ov::testing::Child> j1, j2;
  int32_t standin = 0;
  ov::monitor::MonitorSnapshot queued;
};
}  // namespace

TEST_F(BackendQueue, AKilledBackEndFreesTheQueue) {
  using ov::monitor::field_text;
  // Records stand in queue order, with a back end's record right behind its driver's. State 0x200
  // goes with Running and 0x100 with Queued.
  EXPECT_EQ(queued.records[0].pid, j1->pid());
  EXPECT_EQ(field_text(queued.records[0].label), "Running");
  EXPECT_EQ(queued.records[0].state, 0x200);
  EXPECT_EQ(queued.records[1].pid, standin);
  EXPECT_EQ(field_text(queued.records[1].label), "Mechanics");
  EXPECT_EQ(queued.records[2].pid, j2->pid());
  EXPECT_EQ(field_text(queued.records[2].label), "Queued");
  EXPECT_EQ(queued.records[2].state, 0x100);
  // Only the back end dies here. J1 must notice, report 0x89 (0x80 + 9) and end by itself, which
  // frees the slot.
  kill(standin, SIGKILL);
  EXPECT_EQ(j1->wait(), 0);
  EXPECT_EQ(finished(s), std::make_pair(192, "Return code 0x89 from: " + I + "/qvmech"));
  // J2 starts at its next poll, 3 s apart; the wait allows a second poll, since
  // the poll that sees the free slot may come just before J1's record goes.
  // The water job is short enough to start and end between two looks here.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(6500);
  bool started = false;
  while (!started && std::chrono::steady_clock::now() < until) {
    for (const ov::monitor::MonitorRecord& rec : snapshot().records)
      started = started || (rec.pid == j2->pid() && field_text(rec.label) == "Running");
    // A J2 that has already ended counts as started, since its Running record may have come and
    // gone between two looks.
    started = started || j2->ended();
    usleep(20000);
  }
  EXPECT_TRUE(started);
  water_runs();
}

TEST_F(BackendQueue, AKilledJobDriverFreesTheQueue) {
  j1->signal(SIGKILL);
  EXPECT_EQ(j1->wait(), 100 + SIGKILL);
  water_runs();
}

TEST_F(Backends, ABackEndIsWaitedForEvenWhenTheStarterIgnoresChildren) {
  // An ignored SIGCHLD survives exec; it would make every child vanish unwaited.
  const std::string doc = document(
      T + "/ign.orvane", {{"M", {{"Input", input("MM2")}, {"Commands", "RunMechanics\nSTANDIN EXIT=A3000009\nEndStep\n"}}}});
  // Python sets the signal to ignored and then replaces itself with the driver. With -c,
  // sys.argv[0] is "-c", so sys.argv[1:] is the driver's complete argument list, program path
  // included.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   "import os, signal, sys\n"
                                   "signal.signal(signal.SIGCHLD, signal.SIG_IGN)\n"
                                   "os.execv(sys.argv[1], sys.argv[1:])\n"};
  for (const std::string& a : job_argv(I, doc)) argv.push_back(a);
  ov::testing::Child job(argv);
  EXPECT_EQ(job.wait(), 0);
  // With SIGCHLD still ignored, the kernel would discard the child's status and waiting would fail
  // with ECHILD; the exact code here shows that the driver did collect it.
  EXPECT_EQ(finished(doc), std::make_pair(192, "Return code 0xa3000009 from: " + I + "/qvmech"));
  EXPECT_EQ(stream(doc, "M", "JobLog"), joblog(0xA3000009));
}
