// The document file shared with the job driver: jobwright cannot open a
// document the window program holds open, runs it once the program has let
// it go, and leaves a file the program reads back with its job streams as
// they were.
#include <gtest/gtest.h>

#include <memory>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "jobs/jobwright/jobwright_test_support.h"
#include "outside/davizo/prefs.h"

namespace bt = ov::benchtop;

namespace {

class SharedWithJobwright : public ov::testing::JobwrightFixture {
 protected:
  void SetUp() override {
    JobwrightFixture::SetUp();  // settings, table and temporary folder of the test's own
    I = T + "/inst";
    install(I, {JOBWRIGHT_PATH});
    ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
    app = std::make_unique<bt::CArborApp>();
    ASSERT_TRUE(app->InitInstance());
    ov::davizo::miscPrefs.m_defaultFolder = T;
  }
  void TearDown() override {
    app.reset();
    JobwrightFixture::TearDown();
  }
  // The job driver on doc, as Submit starts it; its exit status.
  int jobwright(const std::string& doc) {
    const auto argv = job_argv(I, doc);
    return ov::testing::run_command("'" + argv[0] + "' '" + argv[1] + "'").status;
  }
  std::string I;
  std::unique_ptr<bt::CArborApp> app;
};

TEST_F(SharedWithJobwright, TheDriverRunsTheDocumentOnceTheProgramLetsItGo) {
  const std::string water = ov::testing::read_file(EXAMPLES_DIR "/water.ovinput");
  const std::string ammonia = ov::testing::read_file(EXAMPLES_DIR "/ammonia.ovinput");
  const std::string doc = document(T + "/docs/shared.orvane", {{"Water", {{"Input", water}, {"Output", "old\n"}}},
                                                                {"Ammonia", {{"Input", ammonia}}}});
  auto* d = dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(doc));
  ASSERT_NE(d, nullptr);
  d->SetColumnDefinition(0, "E=@energy");
  d->SetCellEntry(1, 0, "3.5");
  ASSERT_EQ(d->OnSaveDocument(doc), bt::kDone);

  // Open in the program: the driver cannot open it.
  EXPECT_EQ(jobwright(doc), 0);
  EXPECT_EQ(finished(doc), (std::pair<int32_t, std::string>{0x80, "Unable to open " + doc}));
  ASSERT_EQ(ov::monitor::RemoveMonitorRecord(doc, ""), ov::monitor::Acquisition::Acquired);

  // Let go (as Submit does before it starts the driver): the molecules have
  // no Commands, so the job ends at once and well.
  d->CloseStorage();
  EXPECT_EQ(jobwright(doc), 0);
  EXPECT_EQ(finished(doc), (std::pair<int32_t, std::string>{0x40, ""}));

  d->OnCloseDocument();
  auto* back = dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(doc));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_molecules.size(), 2u);
  // Storages list shorter names first.
  EXPECT_EQ(back->m_molecules[0]->GetName(), "Water");
  EXPECT_EQ(back->m_molecules[1]->GetName(), "Ammonia");
  EXPECT_EQ(back->m_molecules[0]->NumberOfAtoms(), 3);
  EXPECT_EQ(back->m_molecules[1]->NumberOfAtoms(), 4);
  std::string rule;
  EXPECT_TRUE(back->m_molecules[1]->GetCells().GetRule("E", rule));
  EXPECT_EQ(rule, "=3.5");
  back->CloseStorage();
  EXPECT_EQ(stream(doc, "Water", "Input"), water);
  EXPECT_EQ(stream(doc, "Ammonia", "Input"), ammonia);
  EXPECT_EQ(stream(doc, "Water", "Output"), "old\n");
  EXPECT_EQ(stream(doc, "Water", "JobLog"), joblog(0));
}

}  // namespace
