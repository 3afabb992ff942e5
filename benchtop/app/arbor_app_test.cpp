// The application as far as the document needs it: its resources, the 3-D
// template, the free document names and the activation after a close.
#include "benchtop/app/arbor_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "benchtop/app/resources.h"
#include "benchtop/app/testing/benchtop_test_support.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;

namespace {

class Application : public benchtop_test::Application {
 protected:
  // A compound document at path, made by orvdoc from a folder of one file.
  void pack_document(const std::string& path) {
    const std::string folder = t.path + "/pack";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/Document") << "x";
    const auto [status, out] = ov::testing::shell_output(std::string(ORVDOC_PATH) + " pack '" + folder + "' '" + path + "' 2>&1");
    ASSERT_EQ(status, 0) << out;
  }
};

}  // namespace

TEST_F(Application, StartsWithItsTitlesAndTheThreeDTemplate) {
  EXPECT_EQ(app->GetTitle(), "Orvane Lumen");
  EXPECT_EQ(bt::LoadString(bt::IDR_MAINFRAME), "Orvane Lumen");
  EXPECT_EQ(bt::LoadString(bt::IDS_PRODUCT_NAME), "Orvane");
  EXPECT_EQ(dz::miscPrefs.m_productName, "Orvane");
  ASSERT_EQ(app->GetDocTemplates().size(), 1u);
  EXPECT_EQ(app->GetDocTemplates()[0]->GetResourceID(), 129);
  EXPECT_EQ(app->GetDocTemplates()[0], app->Get3DTemplate());
  EXPECT_EQ(bt::GetArborApp(), app.get());
  EXPECT_EQ(bt::GetMainWnd(), app->GetMainWnd());
  EXPECT_TRUE(app->GetMainWnd()->isVisible());  // shown at the end of start-up
}

TEST_F(Application, UniqueDocumentNames) {
  struct Case {
    const char* what;
    std::string name;
    std::string unique;
  };
  EXPECT_EQ(app->MakeUniqueDocumentName(""), "Orvane") << "nothing there";
  bt::CArborDoc* open = dynamic_cast<bt::CArborDoc*>(app->OnFileNew());
  ASSERT_NE(open, nullptr);
  open->m_name = "orvane";
  EXPECT_EQ(app->MakeUniqueDocumentName(""), "Orvane1") << "an open document named orvane";
  pack_document(D + "/Orvane1.orvane");
  EXPECT_EQ(app->MakeUniqueDocumentName(""), "Orvane2") << "and D/Orvane1.orvane a document file";
  open->OnCloseDocument();
  std::ofstream(D + "/Orvane.orvane") << "just text\n";
  EXPECT_EQ(app->MakeUniqueDocumentName(""), "Orvane") << "D/Orvane.orvane a text file";
  pack_document(D + "/Orvane.orvane");
  EXPECT_EQ(app->MakeUniqueDocumentName(""), "Orvane2") << "both document files";
  // A name of its own, in another folder.
  pack_document(D + "/b.orvane");
  EXPECT_EQ(app->MakeUniqueDocumentName("b"), "b1");
  const std::string E = t.path + "/E";
  mkdir(E.c_str(), 0755);
  dz::miscPrefs.m_defaultFolder = E;
  EXPECT_EQ(app->MakeUniqueDocumentName("b"), "b");
}

TEST_F(Application, ClosingADocumentActivatesTheFirstOneLeft) {
  bt::CArborDoc* one = dynamic_cast<bt::CArborDoc*>(app->OnFileNew());
  bt::CArborDoc* two = dynamic_cast<bt::CArborDoc*>(app->OnFileNew());
  bt::CArborDoc* three = dynamic_cast<bt::CArborDoc*>(app->OnFileNew());
  EXPECT_EQ((std::vector<std::string>{one->GetName(), two->GetName(), three->GetName()}),
            (std::vector<std::string>{"Orvane", "Orvane1", "Orvane2"}));
  EXPECT_EQ(bt::GetActiveDoc(), three);
  one->OnCloseDocument();
  EXPECT_EQ(bt::GetActiveDoc(), two);
  EXPECT_EQ(app->GetDocuments(), (std::vector<bt::CArborDoc*>{two, three}));
  three->OnCloseDocument();
  EXPECT_EQ(bt::GetActiveDoc(), two);
  two->OnCloseDocument();
  EXPECT_EQ(bt::GetActiveDoc(), nullptr);
  EXPECT_TRUE(app->GetDocuments().empty());
  // A name comes free again once its document is closed.
  EXPECT_EQ(app->MakeUniqueDocumentName(""), "Orvane");
}
