// The document loop with a scripted Commands runner: which molecules run,
// what their results add up to, and what travels between the document and
// the job file set.
#include "jobs/jobwright/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/jobwright/commands.h"
#include "jobs/monitor/monitor_test_support.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

namespace st = ov::platform::storage;
namespace fs = std::filesystem;
using namespace ov::jobwright;

namespace {

using ov::testing::read_file;
using ov::testing::write_file;

// Tests on this fixture use a scripted runner in place of the real back ends. For each run it
// notes what it was handed in runs and labels, then puts the files named in writes next to the
// base as if a back end had made them. A test therefore fills writes before RunDocument and looks
// at runs after it.
class DocumentLoop : public ov::testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    setenv("TMPDIR", T.c_str(), 1);
    // Has to spell the folder that the document code picks under TMPDIR, because the tests compare
    // bases and leftovers with it. The trailing slash lets names be appended directly.
    temp = T + "/orvane-" + std::to_string(getuid()) + "/";
    ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
    // The script's first line: the result, the exit code, then an optional message.
    set_commands_runner([this](JobStream& commands, const std::string& base, const std::string& document,
                               std::string& message, uint32_t& exit_code, int edition) {
      char line[256];
      std::string script;
      while (commands.ReadLine(line, sizeof line)) script += line;
      std::istringstream in(script);
      int result = 0;
      in >> result >> exit_code;
      std::string text;
      // Skipping white space also eats the line end, so "64 0" leaves getline nothing and message
      // keeps the caller's value, while "128 0 m" sets it to "m".
      if (std::getline(in >> std::ws, text)) message = text;
      // The input is read during the run, since the job files are normally gone once RunDocument
      // returns, and before the writes, one of which may replace .ovinput.
      runs.push_back({base, document, edition, read_file(base + ".ovinput")});
      auto s = snapshot();
      if (!s.records.empty()) labels.push_back(std::string(ov::monitor::field_text(s.records.back().label)));
      for (const auto& [suffix, bytes] : writes) write_file(base + suffix, bytes);
      return result;
    });
  }
  void TearDown() override {
    // The runner captures this, so it must be taken out before the fixture dies; a hook left set
    // would also act on later tests.
    set_commands_runner(nullptr);
    st::hooks::set_save(nullptr);
    st::hooks::set_write_open(nullptr);
    unsetenv("TMPDIR");
    MonitorFixture::TearDown();
  }
  // Packs path -> bytes with orvdoc into T/name.
  std::string document(const std::string& name, const std::map<std::string, std::string>& streams) {
    const std::string folder = T + "/src-" + name;
    fs::create_directories(folder);
    for (const auto& [path, bytes] : streams) {
      // A key ending in a slash makes an empty folder, which gives a storage without streams, such
      // as Molecules/B/Graphics/.
      if (path.back() == '/')
        fs::create_directories(folder + "/" + path);
      else
        write_file(folder + "/" + path, bytes);
    }
    const std::string doc = T + "/" + name;
    EXPECT_EQ(ov::testing::run_command(ORVDOC_PATH " pack '" + folder + "' '" + doc + "'").status, 0);
    return doc;
  }
  // A stream's bytes as orvdoc prints them.
  std::string cat(const std::string& doc, const std::string& path) {
    // Errors are discarded, so a missing stream reads as an empty string, the same as an empty
    // one.
    FILE* p = popen((ORVDOC_PATH " cat '" + doc + "' " + path + " 2>/dev/null").c_str(), "r");
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) bytes.append(buf, n);
    pclose(p);
    return bytes;
  }
  std::vector<std::string> listing(const std::string& doc) {
    return ov::testing::run_command(ORVDOC_PATH " list '" + doc + "'").lines;
  }
  std::vector<std::string> temp_entries() {
    std::vector<std::string> v;
    if (fs::exists(temp))
      for (const auto& e : fs::directory_iterator(temp)) v.push_back(e.path().filename());
    return v;
  }
  struct RunSeen {
    std::string base, document;
    int edition;
    std::string input;
  };
  std::string temp;
  std::vector<RunSeen> runs;
  std::vector<std::string> labels;
  std::map<std::string, std::string> writes;  // files the scripted back end writes: suffix -> bytes
};

}  // namespace

// Results combine as bits: 64 with 16 gives 80, 128 with 64 gives 192, and several molecules of 64
// still give 64. The text that came with the 128 is the one reported, whether that molecule ran
// first or second.
TEST_F(DocumentLoop, ResultsOfTheMoleculesAddUp) {
  struct Case {
    std::vector<std::string> scripts;  // one molecule each, "" for none
    int result;
    std::string message;
    size_t ran;
    size_t reached;  // molecules that got a JobLog
  };
  const std::vector<Case> cases = {
      {{"64 0", "16 0", "64 0"}, 80, "", 2, 2},  // a stop ends the document
      {{"128 0 m", "64 0"}, 192, "m", 2, 2},     // the first error's text stays
      {{"64 0 first", "128 0 second"}, 192, "second", 2, 2},
      {{"", ""}, 64, "", 0, 2},                  // no Commands: nothing runs
      {{}, 64, "", 0, 0},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Note is a stream lying among the storages; the loop must pass over it, so it adds nothing to
    // the expected run count.
    std::map<std::string, std::string> streams = {{"Molecules/", ""}, {"Molecules/Note", "a stream"}};
    for (size_t i = 0; i < c.scripts.size(); ++i) {
      const std::string m = "Molecules/M" + std::to_string(i + 1) + "/";
      // A different input for each molecule lets the check below prove the order of the runs and
      // that each got its own files.
      streams[m + "Input"] = "input " + std::to_string(i + 1) + "\r\n";
      if (!c.scripts[i].empty()) streams[m + "Commands"] = c.scripts[i] + "\r\n";
    }
    const std::string doc = document("loop" + std::to_string(k++) + ".orvane", streams);
    runs.clear();
    // Starting from a stale text shows that RunDocument clears the message when there is nothing
    // to report.
    std::string message = "old";
    EXPECT_EQ(RunDocument(doc, message, 4), c.result) << k;
    EXPECT_EQ(message, c.message) << k;
    ASSERT_EQ(runs.size(), c.ran) << k;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].document, doc);
      EXPECT_EQ(runs[i].edition, 4);
      EXPECT_EQ(runs[i].input, "input " + std::to_string(i + 1) + "\r\n");
      EXPECT_EQ(runs[i].base.rfind(temp + "QV", 0), 0u) << runs[i].base;
    }
    // Every molecule that was reached has its JobLog, whether it ran or not.
    for (size_t i = 0; i < c.scripts.size(); ++i)
      EXPECT_EQ(cat(doc, "Molecules/M" + std::to_string(i + 1) + "/JobLog"),
                i < c.reached ? std::string(4, '\0') : "")
          << k << " " << i;
    EXPECT_EQ(temp_entries(), std::vector<std::string>{}) << k;
  }
  // Two runs in each of the first three cases and none in the last two make six; labels is not
  // emptied between cases.
  EXPECT_EQ(labels, std::vector<std::string>(6, "Jwr"));
  EXPECT_EQ(snapshot().header.count, 0);  // each molecule record left with its script
}

// All of these end in 128 with the path in the message; only a document that opens but lacks
// Molecules is called bad.
TEST_F(DocumentLoop, DocumentsThatCannotBeUsed) {
  const std::string no_molecules = document("flat.orvane", {{"Output", "x"}});
  const std::string text = T + "/text.orvane";
  write_file(text, "not a compound document\n");
  const std::string locked = document("locked.orvane", {{"Molecules/A/Commands", "64 0\r\n"}});
  struct Case {
    std::string doc;
    std::string message;
  };
  // Damaged documents: cut short, and with garbage in the first directory
  // sector (its number at 0x30, 512-byte sectors after the header).
  const std::string good = read_file(locked);
  const std::string truncated = T + "/truncated.orvane", scrambled = T + "/scrambled.orvane";
  // The header takes 512 of the 1000 bytes, so even the first sector is cut off after 488.
  write_file(truncated, good.substr(0, 1000));
  std::string bad = good;
  // Sector 0 starts right behind the header, hence the plus one: sector 1 lies at 1024. Only the
  // low byte of the number is read, which is enough while the directory starts below sector 256.
  const size_t dir = (static_cast<uint8_t>(good[0x30]) + 1u) * 512u;
  for (size_t i = 0; i < 512; ++i) bad[dir + i] = static_cast<char>(0x5A ^ (i * 13));
  write_file(scrambled, bad);
  // Holding the document open for writing is what makes RunDocument fail to open it in the loop
  // below.
  st::Storage held = st::open_document(locked, st::Access::ReadWrite, false);
  ASSERT_TRUE(held);
  for (const Case& c : std::vector<Case>{{no_molecules, "Bad Document: " + no_molecules},
                                         {truncated, "Unable to open " + truncated},
                                         {scrambled, "Unable to open " + scrambled},
                                         {text, "Unable to open " + text},
                                         {T + "/none.orvane", "Unable to open " + T + "/none.orvane"},
                                         {locked, "Unable to open " + locked}}) {
    std::string message;
    EXPECT_EQ(RunDocument(c.doc, message, 0), 128) << c.doc;
    EXPECT_EQ(message, c.message);
  }
  // Without this release the same message would come from the held document, and the hook below
  // would prove nothing.
  held.release();
  // A document that opens only read-only cannot take results: nothing runs.
  const std::string before = read_file(locked);
  st::hooks::set_write_open([](const std::string&) { return false; });
  std::string message;
  EXPECT_EQ(RunDocument(locked, message, 0), 128);
  EXPECT_EQ(message, "Unable to open " + locked);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(read_file(locked), before);
}

TEST_F(DocumentLoop, JobFilesTravelBothWays) {
  const std::string doc = document("one.orvane", {{"Molecules/A/Input", "in\r\n"},
                                                  {"Molecules/A/Output", "old out"},
                                                  {"Molecules/A/Archive", "old arc"},
                                                  {"Molecules/A/Commands", "64 2734686213\r\n"},
                                                  {"Molecules/A/Graphics/graphic3", "request"},
                                                  {"Molecules/A/Graphics/Picture", "not a graphic"},
                                                  {"Molecules/B/Output", "b out"},
                                                  {"Molecules/B/Graphics/", ""},
                                                  {"Molecules/B/Commands", "64 0\r\n"}});
  // Files with a stream of their own come back (.txt, .verbose, _12.ovgraphic); the others appear
  // in no listing and still have to be cleaned up.
  writes = {{".txt", "new out"},      {".verbose", "verbose"}, {".ovinput", "changed input"},
            {".ovprevarc", "prev"},   {".ovoldprop", "old"},   {"_12.ovgraphic", "surface"},
            {".temp.ovinput", "tmp"}, {"-temp.x", "tmp"},      {"/inside", "file in the base folder"}};
  std::string message;
  EXPECT_EQ(RunDocument(doc, message, 0), 64);
  EXPECT_EQ(cat(doc, "Molecules/A/Output"), "new out");
  EXPECT_EQ(cat(doc, "Molecules/A/Output2"), "verbose");
  EXPECT_EQ(cat(doc, "Molecules/A/Input"), "in\r\n");        // not written back
  EXPECT_EQ(cat(doc, "Molecules/A/Archive"), "old arc");       // no file came back
  // The length is spelled out because the zero bytes would end a C string early. The code is above
  // 2147483647, so it has to travel unsigned.
  EXPECT_EQ(cat(doc, "Molecules/A/JobLog"), std::string("\x05\x00\x00\xA3", 4));  // 0xA3000005, little-endian
  EXPECT_EQ(cat(doc, "Molecules/A/Graphics/Graphic3"), "request");
  // Sizes follow the tab: Commands of A is 15, from "64 2734686213" plus CR LF. Compound documents
  // order siblings by name length first, so Output2 comes before Commands. The stream put in as
  // graphic3 is listed as Graphic3.
  EXPECT_EQ(listing(doc), (std::vector<std::string>{
                              "Molecules/",           "Molecules/A/",           "Molecules/A/Input\t4",
                              "Molecules/A/JobLog\t4", "Molecules/A/Output\t7",  "Molecules/A/Archive\t7",
                              "Molecules/A/Output2\t7", "Molecules/A/Commands\t15", "Molecules/A/Graphics/",
                              "Molecules/A/Graphics/Picture\t13", "Molecules/A/Graphics/Graphic3\t7",
                              "Molecules/A/Graphics/Graphic12\t7", "Molecules/B/", "Molecules/B/JobLog\t4",
                              "Molecules/B/Output\t7", "Molecules/B/Output2\t7", "Molecules/B/Commands\t6",
                              "Molecules/B/Graphics/", "Molecules/B/Graphics/Graphic12\t7"}));
  EXPECT_EQ(temp_entries(), std::vector<std::string>{});
}

TEST_F(DocumentLoop, WithoutGraphicsStorageTheResultsStillComeBack) {
  const std::string doc =
      document("nographics.orvane", {{"Molecules/A/Output", "old"}, {"Molecules/A/Commands", "64 0\r\n"}});
  writes = {{".txt", "new"}, {"_2.ovgraphic", "surface"}, {".ovproparc", "props"}};
  std::string message;
  EXPECT_EQ(RunDocument(doc, message, 0), 64);
  EXPECT_EQ(cat(doc, "Molecules/A/Output"), "new");
  EXPECT_EQ(cat(doc, "Molecules/A/PropertyArchive"), "props");
  // No storage Graphics is created: the graphics file stays, the rest of the set is gone.
  const auto left = temp_entries();
  ASSERT_EQ(left.size(), 1u);
  // The test does not know the base part of the name, so it compares from the underscore.
  EXPECT_EQ(left[0].substr(left[0].find('_')), "_2.ovgraphic");
}

TEST_F(DocumentLoop, AFailedSaveKeepsTheDocumentAndTheJobFiles) {
  const std::string doc = document("save.orvane", {{"Molecules/A/Output", "old"},
                                                   {"Molecules/A/Commands", "64 0\r\n"},
                                                   {"Molecules/B/Commands", "64 0\r\n"}});
  const std::string before = read_file(doc);
  writes = {{".txt", "new"}};
  // The hook refuses BeforeRename alone; the other save stages pass.
  st::hooks::set_save([](st::hooks::SaveStage stage, uint64_t) { return stage != st::hooks::SaveStage::BeforeRename; });
  std::string message;
  // 64 from the molecule's own run combined with 128 for the failed save.
  EXPECT_EQ(RunDocument(doc, message, 0), 192);
  EXPECT_EQ(message, "Unable to save " + doc);
  EXPECT_EQ(read_file(doc), before);
  ASSERT_EQ(runs.size(), 1u);  // the next molecule's save would carry this one's half
  // The document did not take the new output, so the job file is its only copy and must survive.
  EXPECT_EQ(read_file(runs[0].base + ".txt"), "new");
}

TEST_F(DocumentLoop, WithoutAPrivateTemporaryFolderNothingRuns) {
  const std::string doc = document("temp.orvane", {{"Molecules/A/Commands", "64 0\r\n"}});
  const std::string before = read_file(doc);
  ASSERT_EQ(mkdir(temp.c_str(), 0777), 0);
  // The mode given to mkdir is reduced by the umask, for example to 0755 with 022; chmod makes the
  // folder really open to everyone, which is what gets it refused.
  ASSERT_EQ(chmod(temp.c_str(), 0777), 0);
  std::string message;
  // The temporary storages live until the end of the whole statement, so the document and
  // Molecules stay open while RunMolecule works on A.
  EXPECT_EQ(RunMolecule(doc, st::open_document(doc, st::Access::ReadWrite, false)
                                 .open_storage("Molecules", st::Access::ReadWrite)
                                 .open_storage("A", st::Access::ReadWrite),
                        message, 0),
            128);
  EXPECT_EQ(message, "Cannot get temp path: " + doc);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(read_file(doc), before);
}

// What goes is the folder named exactly like the base and the files whose name is the whole base
// followed by a dot or by -temp. QV70.txt has a longer base, qv7.txt differs in case, QV7txt lacks
// the dot, and graphics files are not part of this clean-up.
TEST(JobFileNames, GraphicsFilesAndCleanUpMatchExactly) {
  char tmpl[] = "/tmp/ovjfXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string t = std::string(tmpl) + "/";
  const std::string base = t + "QV7";
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  for (const char* name : {"QV7.txt", "QV7.temp.ovinput", "QV7-temp.1", "QV7/in", "QV70.txt", "qv7.txt", "QV7_1.ovgraphic",
                           "QV7txt"})
    write_file(t + name, "x");
  RemoveJobFiles(base);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(t)) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"QV70.txt", "qv7.txt", "QV7_1.ovgraphic", "QV7txt"}));
  fs::remove_all(t);
}
