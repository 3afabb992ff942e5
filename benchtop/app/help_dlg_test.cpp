// On-Line Help: the start page the command hands to the desktop's opener
// (recorded through the "file" URL handler), the product's own page, no
// request at start-up, and the message of a failing opener.
#include "benchtop/app/help_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <string>
#include <vector>

#include "benchtop/app/resources.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "outside/davizo/prefs.h"
#include "platform/paths/paths.h"

namespace bt = ov::benchtop;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;

// Qt finds the handler's slot by its name, so "open" must stay a slot of a Q_OBJECT class and take
// one QUrl.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> requests;
 public slots:
  void open(const QUrl& url) { requests.push_back(url); }
};

namespace {

class Help : public benchtop_test::Application {
 protected:
  // The recorder is in place before start-up.
  void SetUp() override {
    // A handler for the "file" scheme is asked before the desktop is, so no browser starts during
    // the tests.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    benchtop_test::Application::SetUp();
  }
  void TearDown() override {
    // The application ends while the recorder still listens. The URL handler and the opener hook
    // are both process-wide, so they are then reset and do not reach into the next test.
    benchtop_test::Application::TearDown();
    QDesktopServices::unsetUrlHandler("file");
    bt::hooks::set_help_opener({});
  }
  UrlRecorder recorder;
};

TEST_F(Help, TheCommandOpensTheInstalledStartPageOnceAndStartUpNone) {
  EXPECT_TRUE(recorder.requests.empty());  // start-up asked for nothing
  ASSERT_TRUE(main().GetCommands().run(bt::ID_ONLINE_HELP));
  ASSERT_EQ(recorder.requests.size(), 1u);
  const QUrl& url = recorder.requests[0];
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_EQ(url.toLocalFile().toStdString(), ov::platform::install_dir() + "/Orvane Home.html");
  // The encoded form shows that the blank in the file name becomes %20.
  EXPECT_NE(url.toEncoded().toStdString().find("Orvane%20Home.html"), std::string::npos);
  EXPECT_TRUE(main().m_wndHelp.isHidden());  // the desktop's browser shows the page
}

TEST_F(Help, TheProductNamedBrontelHasItsOwnPage) {
  // The name must match exactly: lower case or one trailing blank already selects the Orvane page.
  const struct {
    const char* product;
    const char* page;
  } cases[] = {{"Brontel", "/Brontel Home.html"}, {"brontel", "/Orvane Home.html"}, {"Brontel ", "/Orvane Home.html"}};
  const std::string before = ov::davizo::miscPrefs.m_productName;
  for (const auto& c : cases) {
    ov::davizo::miscPrefs.m_productName = c.product;
    // Cleared for each product, so that the size of 1 below counts this run of the command alone.
    recorder.requests.clear();
    ASSERT_TRUE(main().GetCommands().run(bt::ID_ONLINE_HELP));
    ASSERT_EQ(recorder.requests.size(), 1u) << c.product;
    EXPECT_EQ(recorder.requests[0].toLocalFile().toStdString(), ov::platform::install_dir() + c.page) << c.product;
  }
  ov::davizo::miscPrefs.m_productName = before;
}

TEST_F(Help, AFailingOpenerShowsThePath) {
  std::vector<QUrl> asked;
  bt::hooks::set_help_opener([&](const QUrl& url) {
    asked.push_back(url);
    return false;
  });
  MessageBoxScript boxes;
  // Queues the OK that the message box would otherwise wait for.
  boxes.answer(win::IDOK);
  ASSERT_TRUE(main().GetCommands().run(bt::ID_ONLINE_HELP));
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // The last full stop belongs to the sentence, not to the file name.
  EXPECT_EQ(boxes.boxes()[0].text, "Unable to open the help page " + ov::platform::install_dir() + "/Orvane Home.html.");
  EXPECT_EQ(boxes.boxes()[0].flags, win::MB_ICONERROR);
  // The replacement opener took the request, so nothing reached the URL handler.
  EXPECT_TRUE(recorder.requests.empty());
}

TEST(HelpPage, IsInstalledBesideThePrograms) {
  // stat returns 0 only when the path exists and can be looked up.
  struct stat st {};
  EXPECT_EQ(stat(INSTALLED_HELP_PAGE, &st), 0);
}

}  // namespace

#include "help_dlg_test.moc"
