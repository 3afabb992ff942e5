// Result documents packed from a series of job file sets, read back with
// olefile (an independent OLE2 reader).
#include "jobs/jobwright/results.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jobs/jobwright/commands.h"
#include "jobs/monitor/monitor.h"
#include "platform/paths/paths.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

using namespace ov::jobwright;
using ov::testing::read_file;
using ov::testing::write_file;
namespace st = ov::platform::storage;

namespace {
class Results : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovresXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    base = T + "/QV5";
    document = T + "/mol.orvane";
    set_back_end_runner([](const std::string&, const std::string&, const std::string&, const std::string&,
                           std::string&, uint32_t&, int) { return ov::monitor::StepCompleted; });
  }
  void TearDown() override {
    set_back_end_runner(nullptr);
    st::hooks::set_save(nullptr);
    std::filesystem::remove_all(T);
  }
  // Set n: its four files, each naming the set and the file (different sizes).
  void write_set(int n) {
    const std::string stem = base + "." + std::to_string(n) + ".";
    for (const char* s : {"ovinput", "txt", "ovarchive", "ovproparc"})
      write_file(stem + s, "set " + std::to_string(n) + " " + s + std::string(n, '*') + "\n");
  }
  int run(const std::string& script) {
    text = script;
    JobStream stream;
    stream.OpenMemory(text.data(), text.size());
    uint32_t code = 0;
    return RunCommands(stream, base, document, message, code, 4);
  }
  // olefile's listing of a document, and its streams under T/ole.
  std::vector<std::string> ole_listing(const std::string& doc) {
    std::filesystem::remove_all(T + "/ole");
    const auto r = ov::testing::run_command("/usr/bin/python3 " OLEFILE_DUMP " " + doc + " " + T + "/ole");
    EXPECT_EQ(r.status, 0);
    return r.lines;
  }
  std::vector<std::string> series_left() {
    return ov::platform::find_files(T + "/", "QV5.", "");
  }

  std::string T, base, document, text, message;
};

TEST_F(Results, NamesSkipEveryExistingFile) {
  EXPECT_EQ(ResultDocumentName(T + "/mol.orvane", ResultKind::Conformers), T + "/mol.Conformers1.orvane");
  EXPECT_EQ(ResultDocumentName(T + "/mol.orvane", ResultKind::Profile), T + "/mol.Profile1.orvane");
  // Without the ".orvane" ending the whole name stays.
  EXPECT_EQ(ResultDocumentName(T + "/mol.doc", ResultKind::Conformers), T + "/mol.doc.Conformers1.orvane");
  EXPECT_EQ(ResultDocumentName(T + "/mol", ResultKind::Profile), T + "/mol.Profile1.orvane");
  // A plain file, a folder or a dangling link all keep their number.
  write_file(T + "/mol.Profile1.orvane", "plain");
  std::filesystem::create_directory(T + "/mol.Profile2.orvane");
  ASSERT_EQ(symlink("nowhere", (T + "/mol.Profile3.orvane").c_str()), 0);
  EXPECT_EQ(ResultDocumentName(T + "/mol.orvane", ResultKind::Profile), T + "/mol.Profile4.orvane");
}

TEST_F(Results, TwelveSetsInNameOrder) {
  for (int n = 1; n <= 12; ++n) write_set(n);
  write_file(base + ".txt", "job output\n");
  EXPECT_EQ(run("PackConfanalResults\n"), ov::monitor::StepCompleted);
  const std::string doc = T + "/mol.Conformers1.orvane";
  EXPECT_EQ(read_file(base + ".txt"), "job output\n\nConformers written to: " + doc + "\n\n");
  const auto lines = ole_listing(doc);
  ASSERT_FALSE(lines.empty());
  // Bytewise name order of the folder: 1, 10, 11, 12, 2, ... 9.
  const int order[] = {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int k = 1; k <= 12; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Molecule%03d", k);
    const std::string n = std::to_string(order[k - 1]);
    const struct {
      const char* stream;
      const char* file;
    } streams[] = {{"Input", "ovinput"}, {"Output", "txt"}, {"Archive", "ovarchive"}, {"PropertyArchive", "ovproparc"}};
    for (const auto& s : streams)
      EXPECT_EQ(read_file(T + "/ole/Molecules/" + name + "/" + s.stream),
                "set " + n + " " + s.file + std::string(order[k - 1], '*') + "\n")
          << name << "/" << s.stream;
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("D Molecules")), 1);
  EXPECT_EQ(lines.size(), 2u + 12u * 5u);  // clsid, Molecules, 12 storages of 4 streams
  EXPECT_EQ(series_left(), std::vector<std::string>{"QV5.txt"});
}

TEST_F(Results, MissingCompanionsAndEmptySeries) {
  write_file(base + ".3.ovinput", "only input\n");
  EXPECT_EQ(run("PackDynconResults\nPackDynconResults\n"), ov::monitor::StepCompleted);
  EXPECT_EQ(read_file(base + ".txt"), "\nProfile list written to: " + T + "/mol.Profile1.orvane\n\n" +
                                          "\nProfile list written to: " + T + "/mol.Profile2.orvane\n\n");
  EXPECT_EQ(ole_listing(T + "/mol.Profile1.orvane"),
            (std::vector<std::string>{"clsid " + std::string(32, '0'), "D Molecules", "D Molecules/Molecule001",
                                      "S Molecules/Molecule001/Input 11"}));
  // The second pack found no sets: an empty Molecules storage.
  EXPECT_EQ(ole_listing(T + "/mol.Profile2.orvane"),
            (std::vector<std::string>{"clsid " + std::string(32, '0'), "D Molecules"}));
}

TEST_F(Results, FailedSaveKeepsTheSeries) {
  write_set(1);
  write_set(2);
  // The creating save goes through; the commit holding the copies fails.
  int saves = 0;
  st::hooks::set_save([&saves](st::hooks::SaveStage stage, uint64_t) {
    return stage != st::hooks::SaveStage::BeforeRename || ++saves < 2;
  });
  EXPECT_EQ(run("PackConfanalResults\nEndStep\n"), ov::monitor::StepFailed);
  st::hooks::set_save(nullptr);
  EXPECT_EQ(message, "Unable to save " + T + "/mol.Conformers1.orvane");
  EXPECT_FALSE(std::filesystem::exists(base + ".txt"));  // no notice
  EXPECT_FALSE(std::filesystem::exists(T + "/mol.Conformers1.orvane"));
  EXPECT_EQ(series_left().size(), 8u);
  EXPECT_EQ(read_file(base + ".2.ovarchive"), "set 2 ovarchive**\n");
}

TEST_F(Results, UnopenableDocumentIsLeftAlone) {
  write_set(1);
  // A file of the chosen name that is no compound document is never taken over.
  write_file(T + "/plain.orvane", "not a document");
  EXPECT_EQ(PackResultDocument(base, T + "/plain.orvane"), PackResult::NoOpen);
  EXPECT_EQ(read_file(T + "/plain.orvane"), "not a document");
  EXPECT_EQ(series_left().size(), 4u);
  // A document that cannot be created ends the script.
  document = T + "/missing/mol.orvane";
  EXPECT_EQ(run("PackDynconResults\n"), ov::monitor::StepFailed);
  EXPECT_EQ(message, "Unable to open " + T + "/missing/mol.Profile1.orvane");
  EXPECT_FALSE(std::filesystem::exists(base + ".txt"));
}
}  // namespace
