// The built program, started as Benchtop and Torsifind start it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jobs/monitor/monitor_test_support.h"
#include "outside/qvaux/profile_test_support.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

using ov::testing::MonitorFixture;

namespace {
// Starts the built program through the shell and gathers what a caller can see of it: the exit
// status, the 32-bit code in T/status and the standard error. What a run leaves in the monitor
// table is read by list() through a separate client program, so the checks see the table as
// another process does.
class Jobwright : public MonitorFixture {
 protected:
  struct Run {
    int status;
    // The full 32-bit code from the status file. The exit status carries only its low part:
    // 0xA3000016 ends the process with 22, and the high byte, the tag of the program that failed,
    // is found only here.
    std::optional<uint32_t> record;
    std::string err;
  };
  // Runs jobwright with the arguments (already quoted for the shell).
  Run run(const std::string& args) {
    // Tests call run() several times; without this, a run that wrote no status file would be
    // credited with the code of the run before it.
    std::remove((T + "/status").c_str());
    // The arguments go through a shell, where '*' and '?' are wildcards; that is why callers put
    // single quotes around them.
    const auto r = ov::testing::run_command(std::string(JOBWRIGHT_PATH) + " " + args + " </dev/null 2>" + T + "/err");
    std::ifstream in(T + "/err");
    std::stringstream err;
    err << in.rdbuf();
    return {r.status, ov::platform::read_status_file(T + "/status"), err.str()};
  }
  // A listed record's tab-separated fields, its pid (a positive number) as "pid".
  static std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      // At the last field tab is npos, and substr cuts the huge length tab - at down to the end of
      // the line. Two tabs in a row give an empty field, so the column positions hold.
      f.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    // A live pid differs from run to run, so it becomes a fixed word. A 0, which finished records
    // carry, stays "0" and can still be told apart. The digit test comes first because std::stol
    // throws on text that holds no number.
    if (f.size() > 1 && !f[1].empty() && f[1].find_first_not_of("0123456789") == std::string::npos &&
        std::stol(f[1]) > 0)
      f[1] = "pid";
    return f;
  }
  // The client prints "changed N" and "count N", then one line per record: index, pid, state in
  // hex, label, document, job file base (empty for a finished record) and CPU milliseconds. Record
  // i is therefore element i + 2.
  std::vector<std::string> list() {
    const auto r = ov::testing::run_command(std::string(MONITOR_CLIENT_PATH) + " list");
    EXPECT_EQ(r.status, 0);
    return r.lines;
  }
};
}  // namespace

TEST_F(Jobwright, WithoutPathItEndsWith1AndNoRecord) {
  // Three ways to have no path: no arguments, a *PATH* key with nothing before the next key, and a
  // line without that key.
  for (const std::string args : {"", "'*PATH*?NAME?x'", "'?PROD?4'"}) {
    const Run r = run(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.record, 1u) << args;
    EXPECT_EQ(r.err, "jobwright: no *PATH* value on the command line; nothing to run\n") << args;
  }
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 0", "count 0"}));
}

TEST_F(Jobwright, ValuesThatCannotBeReadWholeAreRefused) {
  // The slash counts too: 1 + 1023 makes 1024, one past the limit. The ?NAME? value further down
  // is 1 + 1100 = 1101.
  Run r = run("'*PATH*/" + std::string(1023, 'p') + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record, 1u);
  EXPECT_EQ(r.err, "jobwright: the *PATH* value is 1024 characters long; at most 1023 are allowed\n");
  r = run("'*PATH*/a?NAME?/" + std::string(1100, 'n') + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "jobwright: the ?NAME? value is 1101 characters long; at most 1023 are allowed\n");
  // The joined line keeps 2998 characters: a value running past them is incomplete.
  r = run("'*PATH*/a' " + std::string(2000, 'x') + " " + std::string(1000, 'y'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "jobwright: the command line is longer than 2998 characters; its *PATH* value is incomplete\n");
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 0", "count 0"}));
}

TEST_F(Jobwright, DirectModeWithoutAnInputStartsNothing) {
  // A ?NAME? value selects direct mode: *PATH* is then the job file base, to which ".ovinput" is
  // added, and ?NAME? is the document shown in the table. No QV12.ovinput was written here.
  const Run r = run("'*PATH*" + T + "/QV12?NAME?" + T + "/a.orvane?PROD?4'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0u);
  EXPECT_EQ(r.err, "");
  // Its own record stays for the starting program; no finished record.
  const auto l = list();
  // An ASSERT, because the lines below index the list and would read past its end if the record
  // were absent.
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1], "count 1");
  EXPECT_EQ(fields(l[2]), (std::vector<std::string>{"0", "pid", "0x0", "Jwr", T + "/a.orvane", T + "/QV12", "0"}));
  EXPECT_FALSE(std::filesystem::exists(T + "/QV12"));
}

TEST_F(Jobwright, DirectModeEndsWithTheEngineCode) {
  const std::string water = ov::testing::read_file(EXAMPLES_DIR "/water.ovinput");
  // Drops the example's keyword line and keeps the rest, so each run below can put its own
  // keywords in front of the same molecule.
  const std::string geometry = water.substr(water.find('\n') + 1);
  // psi4 1.3.2's RHF/6-31G* energy of this geometry (abinitio/testdata/hf_energies.txt).
  ov::testing::write_file(T + "/QV5.ovinput", "INCORE 6-31G*\n" + geometry);
  Run r = run("'*PATH*" + T + "/QV5?NAME?" + T + "/mol.orvane?PROD?8'");
  EXPECT_EQ(r.status, 0);
  // The engine's tag 0xA3 with a zero code: success is not a zero record in direct mode, although
  // the exit status is 0.
  EXPECT_EQ(r.record, 0xA3000000u);
  const std::string out = ov::testing::read_file(T + "/QV5.txt");
  EXPECT_NE(out.find("  Reason for exit: Successful completion"), std::string::npos);
  const std::string archive = ov::testing::read_file(T + "/QV5.ovarchive");
  const size_t at = archive.find("ENERGY");
  ASSERT_NE(at, std::string::npos);
  // The energy is the 19 characters at the start of the line after the ENERGY heading. Its
  // exponent is written with a Fortran 'D', at which std::stod would stop: -0.76D+02 would read as
  // -0.76 instead of -76.
  std::string value = archive.substr(archive.find('\n', at) + 1, 19);
  for (char& c : value)
    if (c == 'D') c = 'E';
  EXPECT_NEAR(std::stod(value), -76.0104961725, 1e-6);
  const auto l = list();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1], "count 1");
  const auto f = fields(l[2]);
  ASSERT_EQ(f.size(), 7u);
  // The last field is left out of the comparison, since CPU time varies; it is only required to be
  // positive below.
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.end() - 1),
            (std::vector<std::string>{"0", "pid", "0x0", "Jwr", T + "/mol.orvane", T + "/QV5"}));
  EXPECT_GT(std::stol(f[6]), 0);  // the engine's CPU milliseconds

  // Two cycles do not converge: the engine's code travels unchanged.
  ov::testing::write_file(T + "/QV6.ovinput", "INCORE 3-21G MAXCYCLE=2\n" + geometry);
  r = run("'*PATH*" + T + "/QV6?NAME?" + T + "/mol.orvane?PROD?8'");
  EXPECT_EQ(r.status, 22);
  // 0xA3000016 is the tag 0xA3 over the code 0x16 = 22. The low 24 bits become the exit status and
  // the tag goes to the status file alone.
  EXPECT_EQ(r.record, 0xA3000016u);
}

TEST_F(Jobwright, DocumentModeLeavesAFinishedRecord) {
  // Without ?NAME? the *PATH* value is the document itself. A document that cannot be opened still
  // ends the program with 0; the failure is told only by the finished record, with pid 0, state
  // 0x80 and the message as its label.
  const Run r = run("'*PATH*" + T + "/a.orvane?PROD?4'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list(), (std::vector<std::string>{
                        "changed 1", "count 1",
                        "0\t0\t0x80\tUnable to open " + T + "/a.orvane\t" + T + "/a.orvane\t\t0"}));
  // Blanks travel as '*'.
  const Run b = run("'*PATH*" + T + "/My*Docs/b.orvane'");
  EXPECT_EQ(b.status, 0);
  const auto l = list();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[3], "1\t0\t0x80\tUnable to open " + T + "/My Docs/b.orvane\t" + T + "/My Docs/b.orvane\t\t0");
}

TEST_F(Jobwright, WithoutTheTableADocumentStillRuns) {
  setenv("ORVANE_MONITOR_TAG", "bad/tag", 1);
  const Run r = run("'*PATH*" + T + "/a.orvane'");
  // The tag is put back before list(), whose client inherits this environment and has to look at
  // this test's own table. The run itself could not use a table, so nothing may have been added
  // there.
  setenv("ORVANE_MONITOR_TAG", ("test" + std::to_string(getpid())).c_str(), 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0u);
  EXPECT_EQ(r.err, "Monitor table not used: ORVANE_MONITOR_TAG holds '/'\n");
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 0", "count 0"}));
}

TEST_F(Jobwright, DocumentWaitsInTheQueueForItsSlot) {
  // With one slot in total, the job started second has to wait for as long as the first client
  // holds it.
  ASSERT_TRUE(ov::platform::registry::write_dword(ov::monitor::kParametersKey, "MaxJobs", 1));
  ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
  ov::testing::Child first({MONITOR_CLIENT_PATH, "queue", T + "/first.orvane"});
  // Waiting for this line makes the order certain: the slot is taken before the job starts, so the
  // job's record is the second one.
  ASSERT_EQ(first.line(5000), "slot");
  // Started from an argument vector with no shell between, so the '*' and '?' need no quotes.
  ov::testing::Child job({JOBWRIGHT_PATH, "*PATH*" + T + "/a.orvane?PROD?4"});
  ov::monitor::MonitorSnapshot s;
  // Polls for up to 500 * 20 ms = 10 seconds. The snapshot is assigned inside the condition, so s
  // holds the latest one when the loop ends, and the ASSERT below catches a timeout.
  for (int i = 0; i < 500 && (s = snapshot()).header.count < 2; ++i) usleep(20000);
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.records[1].pid, job.pid());
  EXPECT_EQ(ov::monitor::field_text(s.records[1].label), "Queued");
  EXPECT_EQ(ov::monitor::field_text(s.records[1].path), T + "/a.orvane");
  // The end of its input makes the first client finish and give up the slot.
  first.close_input();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(job.wait(), 0);  // at its next poll
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0u);
  s = snapshot();
  ASSERT_EQ(s.header.count, 1);  // its queue record is gone, the finished record stands
  EXPECT_EQ(s.records[0].pid, 0);
  EXPECT_EQ(s.records[0].state, ov::monitor::StepFailed);
  EXPECT_EQ(s.header.changed, 1);
}

namespace {
// Documents built with orvdoc in T, job files in T's private temporary folder.
class JobwrightDocument : public Jobwright {
 protected:
  void SetUp() override {
    Jobwright::SetUp();
    // Programs started by run() inherit this, which moves their work folder under T. It is set
    // after the base SetUp, which provides T.
    setenv("TMPDIR", T.c_str(), 1);
    temp = T + "/orvane-" + std::to_string(getuid());
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    Jobwright::TearDown();
  }
  static std::string bytes(const std::string& path) { return ov::testing::read_file(path); }
  // Molecules A and B with every job stream and Graphics/graphic3, no Commands.
  std::string two_molecules() {
    for (const char* m : {"A", "B"}) {
      const std::string dir = T + "/src/Molecules/" + m;
      std::filesystem::create_directories(dir + "/Graphics");
      // A stream is its name, " of ", the letter, CR LF and 5000 letters: Input has 5 + 4 + 1 + 2
      // + 5000 = 5012 bytes. Each name has another length, so swapped streams show in the sizes.
      // They all exceed 4096 bytes, below which a compound file stores streams in its mini stream.
      for (const char* s : {"Input", "Output", "Archive", "PropertyArchive", "Graphics/graphic3"})
        std::ofstream(dir + "/" + s, std::ios::binary) << s << " of " << m << "\r\n" << std::string(5000, *m);
    }
    const std::string doc = T + "/two.orvane";
    EXPECT_EQ(ov::testing::run_command(std::string(ORVDOC_PATH) + " pack " + T + "/src " + doc).status, 0);
    return doc;
  }
  std::string temp;
};
}  // namespace

TEST_F(JobwrightDocument, MoleculesWithoutCommandsComeBackUnchanged) {
  const std::string doc = two_molecules();
  const Run r = run("'*PATH*" + doc + "?PROD?4'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // State 0x40 (64) is a completed document, with no message in its label.
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 1", "count 1", "0\t0\t0x40\t\t" + doc + "\t\t0"}));
  // olefile reads every stream as it was packed, the JobLog as 0.
  const auto ole = ov::testing::run_command("/usr/bin/python3 " OLEFILE_DUMP " " + doc + " " + T + "/ole");
  ASSERT_EQ(ole.status, 0);
  // The listing is compared whole, so a stream too many fails the test as surely as a missing one.
  // The 32 zeros are an empty class id.
  std::vector<std::string> expected = {"clsid " + std::string(32, '0'), "D Molecules"};
  for (const std::string m : {"A", "B"}) {
    const std::string p = "Molecules/" + m;
    for (const std::string s : {"Archive", "Input", "Output", "PropertyArchive", "Graphics/graphic3"}) {
      const std::string packed = bytes(T + "/src/" + p + "/" + s);
      // The run writes this stream back as "Graphic3" with a capital G; the content has to be the
      // same.
      const std::string back = s == "Graphics/graphic3" ? "Graphics/Graphic3" : s;
      // Compared with == inside EXPECT_TRUE, so a failure prints the stream's path and not two
      // blocks of 5000 characters.
      EXPECT_TRUE(bytes(T + "/ole/" + p + "/" + back) == packed) << p << "/" << back;
    }
    EXPECT_EQ(bytes(T + "/ole/" + p + "/JobLog"), std::string(4, '\0'));
    for (const std::string& line : {"D " + p, "S " + p + "/Archive 5014", "D " + p + "/Graphics",
                                    "S " + p + "/Graphics/Graphic3 5024", "S " + p + "/Input 5012",
                                    "S " + p + "/JobLog 4", "S " + p + "/Output 5013",
                                    "S " + p + "/PropertyArchive 5022"})
      expected.push_back(line);
  }
  EXPECT_EQ(ole.lines, expected);
  // is_empty throws for a missing path, so this also requires that the run made its work folder
  // and left it standing.
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(JobwrightDocument, ADocumentHeldOpenIsNotRun) {
  const std::string doc = two_molecules();
  const std::string before = bytes(doc);
  // This process keeps the document open for writing during the run, which therefore reports it as
  // one it cannot open.
  ov::platform::storage::Storage held =
      ov::platform::storage::open_document(doc, ov::platform::storage::Access::ReadWrite, false);
  ASSERT_TRUE(held);
  const Run r = run("'*PATH*" + doc + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 1", "count 1",
                                              "0\t0\t0x80\tUnable to open " + doc + "\t" + doc + "\t\t0"}));
  // Released before the comparison, so a change made by closing the document would be seen as
  // well.
  held.release();
  EXPECT_TRUE(bytes(doc) == before);
}

TEST_F(JobwrightDocument, AnUnsafeTemporaryFolderStopsTheJob) {
  const std::string doc = two_molecules();
  const std::string before = bytes(doc);
  std::filesystem::create_directories(T + "/elsewhere");
  // First a real folder that everyone may write to, then a symbolic link to another folder.
  for (const bool link : {false, true}) {
    // On the second pass this clears the folder of the first; a link would be removed itself and
    // not followed.
    std::filesystem::remove_all(temp);
    if (link) {
      ASSERT_EQ(symlink((T + "/elsewhere").c_str(), temp.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
      // mkdir's mode is cut by the umask, chmod's is not, so only this call is sure to give 0777.
      ASSERT_EQ(chmod(temp.c_str(), 0777), 0);
    }
    const Run r = run("'*PATH*" + doc + "'");
    EXPECT_EQ(r.status, 0);
    const auto l = list();
    // The bool counts as 0 or 1: the two header lines and one record on the first pass, one record
    // more on the second, whose index is 1.
    ASSERT_EQ(l.size(), 3u + link);
    // Each molecule fails (128) and the document ORs them with 64.
    EXPECT_EQ(l.back(), std::to_string(link) + "\t0\t0xC0\tCannot get temp path: " + doc + "\t" + doc + "\t\t0");
    EXPECT_TRUE(bytes(doc) == before);
  }
  // Nothing was written through the link.
  EXPECT_TRUE(std::filesystem::is_empty(T + "/elsewhere"));
}

// The water example with its Commands entry's size set far beyond the file
// (testdata/water-commands-size.orvane, made by damage_document.py): libgsf
// alone would open it without the script, and the run would save it back
// without it.  It is refused whole and keeps every byte.
TEST_F(JobwrightDocument, ADamagedDocumentIsRefusedAndKeepsItsBytes) {
  const std::string fixture = JOBWRIGHT_TESTDATA "/water-commands-size.orvane";
  // The fixture is what the script makes of the example as it stands.
  ASSERT_EQ(ov::testing::run_command(std::string(ORVDOC_PATH) + " pack " EXAMPLES_DIR "/water-doc " + T + "/w.orvane")
                .status,
            0);
  ASSERT_EQ(ov::testing::run_command("/usr/bin/python3 " DAMAGE_DOCUMENT " " + T + "/w.orvane " + T +
                                     "/again.orvane Molecules/Water/Commands size 0x86000000")
                .status,
            0);
  EXPECT_TRUE(bytes(T + "/again.orvane") == bytes(fixture));

  const std::string doc = T + "/water.orvane";
  // The run works on a copy, because it opens its document for writing and the fixture is shared
  // test data.
  std::filesystem::copy_file(fixture, doc);
  const std::string before = bytes(doc);
  const Run r = run("'*PATH*" + doc + "?PROD?4'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 1", "count 1",
                                              "0\t0\t0x80\tUnable to open " + doc + "\t" + doc + "\t\t0"}));
  EXPECT_TRUE(bytes(doc) == before);
  // The refusal may come before the work folder is made. The existence test has to stand first, as
  // is_empty throws for a missing path.
  EXPECT_TRUE(!std::filesystem::exists(temp) || std::filesystem::is_empty(temp));
  // The message goes to standard error; the redirection brings it into the captured lines.
  const auto listed = ov::testing::run_command(std::string(ORVDOC_PATH) + " list " + doc + " 2>&1");
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.lines, (std::vector<std::string>{"orvdoc: cannot open " + doc + ": damaged compound document"}));
}

// Each run ends by taking out its own queue record: the finished record an
// earlier run left before it stays, and no "Running" record of an ended job
// is left behind.
TEST_F(JobwrightDocument, ADocumentRunThreeTimesLeavesOneFinishedRecordPerRun) {
  const std::string doc = two_molecules();
  for (int run_number = 1; run_number <= 3; ++run_number) EXPECT_EQ(run("'*PATH*" + doc + "'").status, 0);
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 1", "count 3", "0\t0\t0x40\t\t" + doc + "\t\t0",
                                              "1\t0\t0x40\t\t" + doc + "\t\t0", "2\t0\t0x40\t\t" + doc + "\t\t0"}));
}

// With no reader of finished records the table fills with them; each later
// run keeps its own by giving up the oldest, and its standard error says so.
TEST_F(JobwrightDocument, FortyRunsKeepTheLastRunsFinishedRecord) {
  const std::string packed = two_molecules();
  const auto doc = [&](int k) { return T + "/d" + std::to_string(k) + ".orvane"; };
  for (int k = 1; k <= 40; ++k) {
    std::filesystem::copy_file(packed, doc(k));
    const Run r = run("'*PATH*" + doc(k) + "'");
    EXPECT_EQ(r.status, 0) << k;
    // The table holds 30 records, so runs 1 to 30 are silent. Run 31 pushes out the record of d1,
    // and run 40 that of d10.
    EXPECT_EQ(r.err, k <= 30 ? std::string() : "Monitor table full: the finished record of " + doc(k - 30) +
                                                   " was dropped to keep the one of " + doc(k) + "\n")
        << k;
  }
  ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
  const ov::monitor::MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 30);
  for (int i = 0; i < 30; ++i) {
    // The survivors are d11 to d40, still in the order of the runs: index 0 is d11 and index 29 is
    // d40.
    EXPECT_EQ(ov::monitor::field_text(s.records[i].path), doc(11 + i));
    EXPECT_EQ(s.records[i].state, 64);
  }
}

namespace {
// Molecule A with the given Commands script and Input.
class JobwrightProfile : public JobwrightDocument {
 protected:
  // Water with its first O-H stepped from 0.95 to 1.05 Angstrom in 3 points.
  static constexpr const char* kWater = "DYNCON RHF STO-3G\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\n"
                                        "ENDCART\nDYNCON\n1 2 0 0 0.95 0 1.05 3\nENDDYNCON\n";
  // Packs a document whose only molecule, A, has the two streams a scripted job needs. The script
  // decides which back end runs and what is done with its files.
  std::string profile_document(const std::string& commands, const std::string& input = kWater) {
    const std::string dir = T + "/src/Molecules/A";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Input", std::ios::binary) << input;
    std::ofstream(dir + "/Commands", std::ios::binary) << commands;
    const std::string doc = T + "/mol.orvane";
    EXPECT_EQ(ov::testing::run_command(std::string(ORVDOC_PATH) + " pack " + T + "/src " + doc).status, 0);
    return doc;
  }
  std::vector<std::string> ole(const std::string& doc) {
    // Tests dump several documents into the same folder in turn. Without this, a stream of the one
    // before could be taken for one of this document, and a check for a missing stream would fail.
    std::filesystem::remove_all(T + "/ole");
    const auto r = ov::testing::run_command("/usr/bin/python3 " OLEFILE_DUMP " " + doc + " " + T + "/ole");
    EXPECT_EQ(r.status, 0);
    return r.lines;
  }
};
}  // namespace

// Each point of the profile is a file set (input, engine output, archive; the
// engine writes no property archive) packed as a molecule of a new document.
TEST_F(JobwrightProfile, ProfileSetsBecomeANumberedDocument) {
  const std::string doc = profile_document("RunDyncon\nDYNCON RHF STO-3G\nEndStep\nPackDynconResults\n");
  // The second run finds mol.Profile1.orvane in place and has to write mol.Profile2.orvane, while
  // the finished records add up in the table.
  for (int run_number = 1; run_number <= 2; ++run_number) {
    const Run r = run("'*PATH*" + doc + "?PROD?4'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto l = list();
    ASSERT_EQ(l.size(), 2u + run_number);
    EXPECT_EQ(l.back(), std::to_string(run_number - 1) + "\t0\t0x40\t\t" + doc + "\t\t0");
    const std::string result = T + "/mol.Profile" + std::to_string(run_number) + ".orvane";
    const auto lines = ole(result);
    // The class id and "D Molecules", then for each of 3 molecules its own line and those of
    // Input, Output and Archive: 2 + 3 * 4 = 14.
    ASSERT_EQ(lines.size(), 2u + 3u * 4u) << result;
    int n = 0;
    for (const char* m : {"Molecule001", "Molecule002", "Molecule003"}) {
      const std::string p = T + "/ole/Molecules/" + m;
      char value[32];
      // n counts the points from 0, giving 0.950000, 1.000000 and 1.050000 in the constraint line
      // of the three inputs.
      std::snprintf(value, sizeof value, "   1    2    0    0   %.6f\n", 0.95 + 0.05 * n++);
      EXPECT_NE(bytes(p + "/Input").find(std::string("CONSTRAINT\n") + value), std::string::npos) << bytes(p + "/Input");
      EXPECT_NE(bytes(p + "/Output").find("  Reason for exit: Successful completion\n"), std::string::npos);
      EXPECT_NE(bytes(p + "/Archive").find("\nENERGY"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(p + "/PropertyArchive"));
    }
    // Dumps the submitted document over the result, so the paths from here on belong to molecule
    // A.
    ole(doc);
    const std::string out = bytes(T + "/ole/Molecules/A/Output");
    EXPECT_NE(out.find("    distance 1-2 from 0.9500 to 1.0500 Angstrom in 3 points\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Profile list written to: " + result + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Wall Time: 000:00:"), std::string::npos);
    EXPECT_NE(out.find(" CPU Time:  000:00:"), std::string::npos);
    // The code 0xAB000000 in little-endian order, tag byte last. The explicit length is needed
    // because the literal begins with NUL bytes.
    EXPECT_EQ(bytes(T + "/ole/Molecules/A/JobLog"), std::string("\0\0\0\xAB", 4));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
  }
  // A plain file of the next name is skipped and left as it is.
  ov::testing::write_file(T + "/mol.Profile3.orvane", "plain");
  EXPECT_EQ(run("'*PATH*" + doc + "?PROD?4'").status, 0);
  EXPECT_EQ(bytes(T + "/mol.Profile3.orvane"), "plain");
  EXPECT_EQ(ole(T + "/mol.Profile4.orvane").size(), 2u + 3u * 4u);
}

// The H-O-O-H dihedral of hydrogen peroxide at HF/STO-3G, 0 to 180 degrees in
// 7 points, through the document: 7 molecules, each holding its dihedral
// and psi4's energy of it; in the printed profile cis is the highest point.
TEST_F(JobwrightProfile, TheHydrogenPeroxideProfileDocument) {
  const std::string doc = profile_document("RunDyncon\nDYNCON RHF STO-3G\nEndStep\nPackDynconResults\n",
                                           ov::testing::read_file(PROFILE_TESTDATA "/h2o2_profile.ovinput"));
  EXPECT_EQ(run("'*PATH*" + doc + "?PROD?4'").status, 0);
  EXPECT_EQ(list().back(), "0\t0\t0x40\t\t" + doc + "\t\t0");
  const auto lines = ole(T + "/mol.Profile1.orvane");
  ASSERT_EQ(lines.size(), 2u + 7u * 4u);
  for (int n = 1; n <= 7; ++n) {
    const std::string archive = bytes(T + "/ole/Molecules/Molecule00" + std::to_string(n) + "/Archive");
    // 180 degrees over 6 intervals is 30 per step: point 1 is at 0 and point 7 at 180.
    EXPECT_NEAR(ov::testing::archive_dihedral(archive), 30.0 * (n - 1), 0.1) << n;
    EXPECT_NEAR(ov::testing::archive_energy(archive), ov::testing::kPsi4H2o2Profile[n - 1], 1e-6) << n;
  }
  ole(doc);
  const std::string out = bytes(T + "/ole/Molecules/A/Output");
  // The table's energies: the first (cis) is the highest.
  std::istringstream table(out.substr(out.find("Exit status\n") + 12));
  double highest = -1e9;
  int at = 0;
  for (int n = 1; n <= 7; ++n) {
    int point = 0;
    double value = 0, energy = 0;
    std::string status;
    ASSERT_TRUE(table >> point >> value >> energy >> status) << out;
    EXPECT_EQ(point, n);
    EXPECT_EQ(status, "0xA3000000");
    // The comparison is strict, so of equal energies the earlier point is kept.
    if (energy > highest) highest = energy, at = n;
  }
  EXPECT_EQ(at, 1) << out;
}

TEST_F(JobwrightProfile, AFailedProfileIsReportedWithItsCode) {
  // The input has no DYNCON block, so the first step fails and the PackDynconResults after it must
  // not run.
  const std::string doc = profile_document("RunDyncon\nOPT\nEndStep\nPackDynconResults\n",
                                           "OPT\nWater\n0 1\n8 0 0 0\n1 0 0 1\n1 0 1 0\nENDCART\n");
  const Run r = run("'*PATH*" + doc + "?PROD?4'");
  EXPECT_EQ(r.status, 0);
  // The label names the back end by its full path, in the folder of jobwright itself.
  const std::string kinetra = std::filesystem::path(JOBWRIGHT_PATH).parent_path().string() + "/kinetra";
  // State 0xC0 is the molecule's failure, 128, combined with the document's 64: the document was
  // processed and saved although its job failed.
  EXPECT_EQ(list(), (std::vector<std::string>{"changed 1", "count 1",
                                              "0\t0\t0xC0\tReturn code 0xab000001 from: " + kinetra + "\t" + doc +
                                                  "\t\t0"}));
  ole(doc);
  // 0xAB000001 in little-endian order: the failure code 1 first, the tag 0xAB last.
  EXPECT_EQ(bytes(T + "/ole/Molecules/A/JobLog"), std::string("\1\0\0\xAB", 4));
  const std::string out = bytes(T + "/ole/Molecules/A/Output");
  EXPECT_NE(out.find("  Energy profile: the job input has no DYNCON block: there is no coordinate to step\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" Wall Time: 000:00:0"), std::string::npos) << out;
  EXPECT_NE(out.find(" CPU Time:  000:00:0"), std::string::npos);
  // No notice and no result document: the script ended at the failed step.
  EXPECT_EQ(out.find("Profile list written to"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(T + "/mol.Profile1.orvane"));
}
