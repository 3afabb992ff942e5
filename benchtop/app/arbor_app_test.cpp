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

// Each case in a default folder of its own: the open documents' names, the
// document files and the plain files there, the name asked for.
TEST_F(Application, UniqueDocumentNames) {
  struct Case {
    const char* what;
    std::vector<std::string> open, documents, plain;
    std::string name, unique;
  };
  const Case cases[] = {
      {"nothing there", {}, {}, {}, "", "Orvane"},
      {"an open document orvane", {"orvane"}, {}, {}, "", "Orvane1"},
      {"and a document file Orvane1.orvane", {"orvane"}, {"Orvane1"}, {}, "", "Orvane2"},
      {"a plain file Orvane.orvane", {}, {}, {"Orvane"}, "", "Orvane"},
      {"a document file Orvane.orvane", {}, {"Orvane"}, {}, "", "Orvane1"},
      {"a document file and a plain one", {}, {"Orvane"}, {"Orvane1"}, "", "Orvane1"},
      {"a name of its own", {}, {"b"}, {}, "b", "b1"},
      {"open names compare without case", {"B1"}, {"b"}, {}, "b", "b2"},
      {"file names as the file system compares them", {}, {"orvane"}, {}, "", "Orvane"},
      {"b.orvane only in another case's folder", {}, {}, {}, "b", "b"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = t.path + "/case" + std::to_string(n++);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    dz::miscPrefs.m_defaultFolder = folder;
    for (const std::string& name : c.documents) pack_document(folder + "/" + name + ".orvane");
    for (const std::string& name : c.plain) std::ofstream(folder + "/" + name + ".orvane") << "just text\n";
    for (const std::string& name : c.open) {
      bt::CArborDoc* doc = dynamic_cast<bt::CArborDoc*>(app->OnFileNew());
      ASSERT_NE(doc, nullptr);
      doc->m_name = name;
    }
    EXPECT_EQ(app->MakeUniqueDocumentName(c.name), c.unique) << c.what;
    for (bt::CArborDoc* doc : app->GetDocuments()) doc->OnCloseDocument();
  }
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
