// The main frame as start-up makes it: the toolbar sets and their docking,
// the status panes, the structure-search menu item, the hidden dialogs, the
// label fonts, a failed creation, the minimiser's call-back, the command
// line and the path names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QStyleOptionDockWidget>
#include <QToolButton>
#include <map>

#include "benchtop/app/arbor_app.h"
#include "benchtop/app/main_commands.h"
#include "benchtop/app/resources.h"
#include "benchtop/app/script_runner.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/model/path_names.h"
#include "outside/davizo/services.h"
#include "platform/registry/registry.h"
#include "platform/window/controls.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {

// Each test gets a started application from the base fixture and drives its main frame directly.
// The toolbar style and the database link are set through the global dz::miscPrefs, so a test must
// then call the method that applies them, LoadAndDockToolBars or UpdateCSDMenu.
class Frame : public benchtop_test::Application {
 protected:
  void TearDown() override {
    // The preferences are process-wide and outlive the application, so a style or link set by one
    // test would otherwise still be there for the next test in the same process.
    dz::miscPrefs.m_csdLink = 0;
    dz::miscPrefs.m_toolbarStyle = 0;
    benchtop_test::Application::TearDown();
  }
  // The frame laid out, as it is on the screen.
  void lay_out() {
    // Activating the layout computes the geometry and processing the events delivers what it
    // posted. Positions and widths read before both steps may still be those of the previous
    // arrangement.
    main().layout()->activate();
    QApplication::processEvents();
  }
  // The numbers come in the order File, Build, Geometry, Search, which is also the order of the
  // expected lists they are compared with.
  std::vector<int> resources() {
    std::vector<int> r;
    for (auto bar : {bt::CMainFrame::kFileBar, bt::CMainFrame::kBuildBar, bt::CMainFrame::kGeometryBar,
                     bt::CMainFrame::kSearchBar})
      r.push_back(main().GetToolBar(bar).GetResourceID());
    return r;
  }
};

TEST_F(Frame, ToolbarSetsFollowTheStyleAndTheDatabaseLink) {
  struct Case {
    int style, link;
    std::vector<int> resources;
    QSize size;
  };
  // Within one style the link changes the fourth number only, the Search bar's: 446 becomes 399
  // under style 0, and 411 becomes 401 under style 1.
  const Case cases[] = {
      {0, 0, {332, 322, 324, 446}, {48, 15}}, {0, 1, {332, 322, 324, 399}, {48, 15}},
      {1, 0, {128, 134, 136, 411}, {16, 15}}, {1, 1, {128, 134, 136, 401}, {16, 15}},
      {2, 0, {396, 398, 397, 425}, {24, 24}}, {2, 1, {396, 398, 397, 403}, {24, 24}},
      {3, 0, {330, 283, 326, 424}, {32, 32}}, {3, 1, {330, 283, 326, 405}, {32, 32}},
      {7, 0, {128, 134, 136, 411}, {16, 15}},  // any other style is the small icons
  };
  const bt::CToolBar* search = &main().GetToolBar(bt::CMainFrame::kSearchBar);
  for (const Case& c : cases) {
    dz::miscPrefs.m_toolbarStyle = c.style;
    dz::miscPrefs.m_csdLink = c.link;
    ASSERT_TRUE(main().LoadAndDockToolBars());
    EXPECT_EQ(resources(), c.resources) << c.style << " " << c.link;
    EXPECT_EQ(search->iconSize(), c.size) << c.style;
    // The link puts command 32926 in front of the other two. The buttons depend on the link alone,
    // so the same two lists hold for every style in the table.
    EXPECT_EQ(search->GetButtons(),
              c.link ? (std::vector<int>{32926, 32893, 32968}) : (std::vector<int>{32893, 32968}));
    // The same bars, reloaded in place.
    EXPECT_EQ(&main().GetToolBar(bt::CMainFrame::kSearchBar), search);
  }
  // These lists are read after the loop, so they belong to its last case, style 7 without the
  // link, which loads resources 128, 134 and 136. A 0 stands for a separator.
  EXPECT_EQ(main().GetToolBar(bt::CMainFrame::kFileBar).GetButtons(), (std::vector<int>{57600, 57601, 57602, 57604}));
  EXPECT_EQ(main().GetToolBar(bt::CMainFrame::kBuildBar).GetButtons(),
            (std::vector<int>{32792, 0, 32793, 32794, 32795, 32796, 0, 32797}));
  EXPECT_EQ(
      main().GetToolBar(bt::CMainFrame::kGeometryBar).GetButtons(),
      (std::vector<int>{32779, 32780, 32781, 0, 32782, 32883, 0, 32783, 32784, 32785, 0, 32786, 32787, 0, 32914}));
  // Every bar carries the toolbar id; the first found is the File toolbar.
  EXPECT_EQ(win::find_control<QToolBar>(&main(), bt::AFX_IDW_TOOLBAR), &main().GetToolBar(bt::CMainFrame::kFileBar));
}

TEST_F(Frame, TextToolbarsStandDownTheLeftEdgeAndIconsAlongTheTop) {
  // The icon style comes first and the text style second, so the second call has to move bars that
  // are already docked from the top edge to the left. The references taken below stay good because
  // the bars are members of the frame and are reloaded, not replaced.
  dz::miscPrefs.m_toolbarStyle = 1;
  ASSERT_TRUE(main().LoadAndDockToolBars());
  lay_out();
  const auto& file = main().GetToolBar(bt::CMainFrame::kFileBar);
  const auto& build = main().GetToolBar(bt::CMainFrame::kBuildBar);
  const auto& geometry = main().GetToolBar(bt::CMainFrame::kGeometryBar);
  const auto& search = main().GetToolBar(bt::CMainFrame::kSearchBar);
  for (const QToolBar* bar : {&file, &build, &geometry, &search})
    EXPECT_EQ(main().toolBarArea(const_cast<QToolBar*>(bar)), Qt::TopToolBarArea);
  // Along the top the bars run File, Build, Geometry, Search from left to right. The equal y of
  // the first and the last shows that the row did not wrap.
  EXPECT_LT(file.x(), build.x());
  EXPECT_LT(build.x(), geometry.x());
  EXPECT_LT(geometry.x(), search.x());
  EXPECT_EQ(file.y(), search.y());

  dz::miscPrefs.m_toolbarStyle = 0;
  ASSERT_TRUE(main().LoadAndDockToolBars());
  lay_out();
  for (const QToolBar* bar : {&file, &build, &geometry, &search}) {
    EXPECT_EQ(main().toolBarArea(const_cast<QToolBar*>(bar)), Qt::LeftToolBarArea);
    EXPECT_EQ(bar->iconSize(), QSize(48, 15));
  }
  // Down the left edge the order is the reverse of the one along the top: Search is uppermost and
  // File lowest. The equal x of the two ends shows a single column.
  EXPECT_LT(search.y(), geometry.y());
  EXPECT_LT(geometry.y(), build.y());
  EXPECT_LT(build.y(), file.y());
  EXPECT_EQ(file.x(), search.x());
}

// Every button can be read: a word of the text style in full (its
// mnemonic mark and accelerator dropped) on a button at least the style's
// size, a picture with its text as the tip.
TEST_F(Frame, EveryToolbarButtonCanBeRead) {
  for (const int style : {0, 1, 2, 3}) {
    dz::miscPrefs.m_toolbarStyle = style;
    ASSERT_TRUE(main().LoadAndDockToolBars());
    lay_out();
    // Collects the readable text of each button by command number over the four bars. It starts
    // empty for each style, so a text found under one style cannot hide its absence under another.
    std::map<int, std::string> texts;
    for (auto kind : {bt::CMainFrame::kFileBar, bt::CMainFrame::kBuildBar, bt::CMainFrame::kGeometryBar,
                      bt::CMainFrame::kSearchBar}) {
      bt::CToolBar& bar = main().GetToolBar(kind);
      for (QAction* a : bar.actions()) {
        // A separator is an action too, but its widget is no QToolButton, so the cast below would
        // give null and end the test.
        if (a->isSeparator()) continue;
        const auto* button = qobject_cast<const QToolButton*>(bar.widgetForAction(a));
        ASSERT_NE(button, nullptr) << style;
        // The action's object name carries its command number as decimal text, the same convention
        // the menu items follow.
        const int id = a->objectName().toInt();
        const QString text = style == 0 ? button->text() : button->toolTip();
        texts[id] = text.toStdString();
        EXPECT_GE(button->width(), bar.iconSize().width()) << style << " " << id;
        EXPECT_GE(button->height(), bar.iconSize().height()) << style << " " << id;
        if (style == 0) {
          EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly) << id;
          // As wide as the button's own measure of its text asks.
          EXPECT_GE(button->width(), button->sizeHint().width()) << id;
          // Strictly less, so that the button keeps some room around the text; a button exactly as
          // wide as its text would fail here.
          EXPECT_LT(QFontMetrics(button->font()).horizontalAdvance(text), button->width()) << texts[id];
        } else {
          EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << style;
        }
      }
    }
    // A command with no button gives an empty string from the map, so it fails the comparison. The
    // same words are expected under all four styles, which ties the captions of the text style to
    // the tips of the picture styles.
    EXPECT_EQ(texts[57601], "Open") << style;
    EXPECT_EQ(texts[57604], "Save As") << style;
    EXPECT_EQ(texts[32893], "Transition States") << style;
    EXPECT_EQ(texts[32785], "Constrain Dihedral") << style;
  }
}

// The model kit's title is drawn whole: the style's own text rectangle of
// the title bar, beside the float and close buttons, holds it unelided.
TEST_F(Frame, TheModelKitTitleCanBeRead) {
  NewDoc();
  ASSERT_TRUE(main().GetCommands().run(bt::ID_ADD_FRAGMENT));  // shows the bar
  // The layout must follow the command: OnCreate leaves the bar hidden, and a hidden dock widget
  // is given no place, so its width would not be the one seen on the screen.
  lay_out();
  const QDockWidget& kit = main().m_wndModelKit;
  ASSERT_TRUE(kit.isVisible());
  EXPECT_EQ(main().dockWidgetArea(&main().m_wndModelKit), Qt::RightDockWidgetArea);
  // The option the bar paints its title with (a protected member reached
  // through a derived class's name for it).
  struct Access : QDockWidget {
    using QDockWidget::initStyleOption;
  };
  // The using-declaration leaves initStyleOption a member of QDockWidget, so the pointer to it can
  // be applied to the kit although the kit is not an Access.
  QStyleOptionDockWidget option;
  (kit.*&Access::initStyleOption)(&option);
  EXPECT_EQ(option.title.toStdString(), "Model Kit");
  // The style takes the room for the two buttons out of the title rectangle only when these flags
  // are set. With them clear, the width measured below would be too generous.
  EXPECT_TRUE(option.closable && option.floatable);
  const QRect text = kit.style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, &kit);
  // elidedText returns the string unchanged when it fits the width and cuts it with an ellipsis
  // when it does not, so equality means the whole title fits. The room comes from the minimum
  // width that fit_title gives the bar.
  EXPECT_EQ(kit.fontMetrics().elidedText(option.title, Qt::ElideRight, text.width()).toStdString(), "Model Kit")
      << text.width() << " of " << kit.width();
  // Nor does the text run under the title buttons.
  for (const QAbstractButton* b : kit.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    if (b->isVisible()) {
      // The buttons are direct children of the bar, so their x is in the same coordinates as the
      // title rectangle and the two can be compared without mapping.
      EXPECT_LE(text.right(), b->x()) << b->objectName().toStdString();
    }
}

TEST_F(Frame, StatusPanesInTheirOrder) {
  lay_out();
  const bt::CMainStatusBar& status = main().m_wndStatusBar;
  EXPECT_EQ(status.GetIndicators(), (std::vector<int>{0, 61462, 61463, 61460}));
  // Starts at -1 so that a first pane at x = 0 still counts as lying to the right of the start.
  int x = -1;
  for (const int id : status.GetIndicators()) {
    const QLabel* pane = status.GetPane(id);
    ASSERT_NE(pane, nullptr) << id;
    EXPECT_GT(pane->x(), x) << id;
    x = pane->x();
  }
  // Pane 0 takes the width left over.
  EXPECT_GT(status.GetPane(0)->width(), status.width() / 2);
  EXPECT_EQ(win::find_control<QStatusBar>(&main(), bt::AFX_IDW_STATUS_BAR), &status);
}

TEST_F(Frame, TheDatabaseItemJoinsEachSearchMenuOnce) {
  // Returns the item texts of a menu's search submenu in order. The title check runs on every
  // call, so a submenu inserted before index 7 is noticed as well.
  const auto search_items = [this](int menu) {
    const QMenu* search = main().GetMenus().at(menu).at(bt::kSearchSubMenu);
    EXPECT_EQ(search->title().toStdString(), "Se&arch");
    std::vector<std::string> items;
    for (const QAction* a : search->actions()) items.push_back(a->text().toStdString());
    return items;
  };
  const std::vector<std::string> without = {"Transition &States", "&Tautomers"};
  const std::vector<std::string> with = {"&CSD", "Transition &States", "&Tautomers"};
  for (const int menu : {140, 142, 144, 146}) EXPECT_EQ(search_items(menu), without) << menu;
  dz::miscPrefs.m_csdLink = 1;
  // Changing the preference does not touch the menus by itself in this test; this call brings them
  // into line with it.
  app->UpdateCSDMenu();
  app->UpdateCSDMenu();  // a second time (after the preferences) adds none
  for (const int menu : {140, 142, 144, 146}) EXPECT_EQ(search_items(menu), with) << menu;
  // The new item is a command of the table.
  EXPECT_EQ(main().GetMenus().at(140).at(bt::kSearchSubMenu)->actions().front()->objectName(), "32926");
  dz::miscPrefs.m_csdLink = 0;
  // The same call works in the other direction: with the link at 0 it takes the item out again and
  // leaves the two that were there at the start.
  app->UpdateCSDMenu();
  for (const int menu : {140, 142, 144, 146}) EXPECT_EQ(search_items(menu), without) << menu;
  // Menu 128 names the Search toolbar "Tools" and has no Search menu.
  EXPECT_EQ(main().GetMenus().at(128).size(), 3u);
  EXPECT_EQ(bt::MenuItemText(128, 32980), "Too&ls Toolbar");
  // One command, 57607, has a different text in menus 146 and 142, so MenuItemText needs the menu
  // number as well as the command.
  EXPECT_EQ(bt::MenuItemText(146, 57607), "&Print Spreadsheet...\tCtrl+P");
  EXPECT_EQ(bt::MenuItemText(142, 57607), "&Print Output...\tCtrl+P");
}

TEST_F(Frame, TheDatabaseLinkStoredAtStartPutsTheItemIn) {
  // The running application goes before the value is written, and a new one starts after it. The
  // test calls neither UpdateCSDMenu nor LoadAndDockToolBars, so what it finds below was put there
  // by start-up alone.
  app.reset();
  ASSERT_TRUE(ov::platform::registry::write_dword(dz::CMiscPrefs::RegistryKey("Orvane Lumen"), "CSDLink", 1));
  app = std::make_unique<bt::CArborApp>();
  ASSERT_TRUE(app->InitInstance());
  // Three items are the usual two plus the database item, and resource 399 below is the Search bar
  // of style 0 with the link on.
  EXPECT_EQ(main().GetMenus().at(144).at(bt::kSearchSubMenu)->actions().size(), 3);
  EXPECT_EQ(main().GetToolBar(bt::CMainFrame::kSearchBar).GetResourceID(), 399);
}

TEST_F(Frame, ModelessDialogsAreMadeHiddenAndShownByTheirCommands) {
  // Seven control numbers for the seven create_modeless calls in OnCreate. Each dialog is found as
  // a child of the frame before any command has shown it.
  for (const int id : {252, 253, 251, 394, 303, 375, 434}) {
    const QDialog* dialog = win::find_control<QDialog>(&main(), id);
    ASSERT_NE(dialog, nullptr) << id;
    EXPECT_TRUE(dialog->isHidden()) << id;
    EXPECT_FALSE(dialog->isModal()) << id;
  }
  // run gives false for a disabled command, so the result tells a refusal from a command that was
  // carried out.
  EXPECT_FALSE(main().GetCommands().run(bt::ID_CALCULATOR));  // needs a document
  NewDoc();
  EXPECT_TRUE(main().GetCommands().run(bt::ID_CALCULATOR));
  EXPECT_FALSE(main().m_wndCalculator.isHidden());
  // The display is a field of 20 characters with the number at its right end, so a fresh
  // calculator shows 19 spaces and then the 0.
  EXPECT_EQ(main().m_wndCalculator.engine().Display(), std::string(19, ' ') + "0");
  // A toggle shows, then closes, the Properties dialog.
  EXPECT_TRUE(main().GetCommands().run(bt::ID_PROPERTIES));
  EXPECT_FALSE(main().m_wndObjectProperties.isHidden());
  EXPECT_TRUE(main().GetCommands().state(bt::ID_PROPERTIES).checked);
  EXPECT_TRUE(main().GetCommands().run(bt::ID_PROPERTIES));
  EXPECT_TRUE(main().m_wndObjectProperties.isHidden());
  EXPECT_TRUE(main().GetCommands().run(bt::ID_COLORS));
  EXPECT_FALSE(main().m_wndSetColor.isHidden());
  // On-Line Help hands its page to the desktop's opener (help_dlg_test.cpp).
  int opened = 0;
  // The hook takes the place of the desktop's opener, so no browser starts, and it answers true as
  // a successful opening would. It holds a reference to the local counter and must be taken out
  // again before the test returns.
  bt::hooks::set_help_opener([&](const QUrl&) { return ++opened > 0; });
  EXPECT_TRUE(main().GetCommands().run(bt::ID_ONLINE_HELP));
  bt::hooks::set_help_opener({});
  EXPECT_EQ(opened, 1);
}

TEST_F(Frame, TheFrameStartsAtItsSizeWithTheDefaultMenuAndTimer2) {
  EXPECT_EQ(main().size(), QSize(1025, 725));
  // Menu 140 is the one MDIActivate chooses when no child frame is active. The new document's
  // frame brings its own menu, so activating it changes the number to 144.
  EXPECT_EQ(main().GetMenuID(), 140);
  EXPECT_EQ(main().GetCaption(), "Orvane Lumen");
  NewDoc();
  EXPECT_EQ(main().GetMenuID(), 144);
  EXPECT_TRUE(main().m_pViewer->IsGLReady());
  EXPECT_EQ(main().m_pActionBar, &main().m_wndActionBar);
  EXPECT_GE(main().m_wndActionBar.minimumHeight(), 30);
  EXPECT_EQ(main().toolBarArea(&main().m_wndActionBar), Qt::BottomToolBarArea);
  EXPECT_EQ(main().dockWidgetArea(&main().m_wndModelKit), Qt::RightDockWidgetArea);
}

TEST_F(Frame, AMinimisationStepRepaintsAndRefreshesTheActionBar) {
  NewDoc();
  // Making the document may have recorded calls of its own; the exact comparison below is meant
  // for the step alone.
  bt::recorded_calls().clear();
  // The call runs the handler installed at the end of OnCreate, which leads to OnMinimizeStep.
  // That repaints with erasing, recorded as 1, before it refreshes the action bar, and the order
  // is part of what is checked.
  dz::NotifyMinimizeStep();
  EXPECT_EQ(bt::recorded_calls(),
            (std::vector<bt::Call>{{"CMainFrame::Invalidate", nullptr, 1}, {"CActionBar::Refresh", nullptr, 0}}));
  // The frame's destructor puts an empty handler in place of its own. Without that, the next
  // notification would call into a frame that no longer exists.
  app.reset();
  dz::NotifyMinimizeStep();  // no frame: nothing
}

TEST_F(Frame, ModeCommandsNeedAnActiveMolecule) {
  bt::CArborDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // The mode commands work on the document's active molecule, so it is given real contents before
  // they are tried.
  ASSERT_EQ(doc->GetMolecule()->ImportFromFile(EXAMPLES_DIR "/water.ovinput"), dz::kOk);
  EXPECT_TRUE(main().GetCommands().run(bt::ID_MEASURE_ANGLE));
  EXPECT_EQ(doc->GetActiveMoleculeState(), 256);
  doc->m_bBusy = 1;
  EXPECT_FALSE(main().GetCommands().run(bt::ID_DELETE_MODE));  // disabled while busy
  EXPECT_EQ(doc->GetActiveMoleculeState(), 256);
  // Measuring stays enabled while the document is busy, unlike the delete mode just refused: the
  // state goes from 256 to 128 with m_bBusy still 1.
  EXPECT_TRUE(main().GetCommands().run(bt::ID_MEASURE_DISTANCE));
  EXPECT_EQ(doc->GetActiveMoleculeState(), 128);
  doc->m_bBusy = 0;
  // View hides the model kit that Add Fragment shows.
  EXPECT_TRUE(main().GetCommands().run(bt::ID_ADD_FRAGMENT));
  EXPECT_FALSE(main().m_wndModelKit.isHidden());
  EXPECT_TRUE(main().GetCommands().run(bt::ID_VIEW_MODE));
  EXPECT_TRUE(main().m_wndModelKit.isHidden());
  EXPECT_EQ(doc->GetActiveMoleculeState(), 0x1000000);
  // Coupled and Global Model flip and mark the switches changed.
  doc->m_updateFlags = 0;
  // The flags were cleared just before, so equality shows that this command sets kUpdateSwitches
  // and nothing else. The switch is on in a new document, so one flip leaves it 0 and clears the
  // check mark.
  EXPECT_TRUE(main().GetCommands().run(bt::ID_COUPLED));
  EXPECT_EQ(doc->m_bCoupled, 0);
  EXPECT_EQ(doc->m_updateFlags, bt::kUpdateSwitches);
  EXPECT_FALSE(main().GetCommands().state(bt::ID_COUPLED).checked);
}

TEST_F(Frame, CloseAsksToSaveAndCanBeRefused) {
  bt::CArborDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  {
    // The script of answers lives only for this block, so the second attempt below starts with its
    // own script and its own count of boxes.
    ov::testing::MessageBoxScript boxes;
    boxes.answer(win::IDCANCEL);
    // True means that the command ran, not that the document closed: after Cancel the document is
    // still in the list.
    EXPECT_TRUE(main().GetCommands().run(bt::ID_FILE_CLOSE));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Save changes to Orvane?");
  }
  EXPECT_EQ(app->GetDocuments().size(), 1u);
  {
    ov::testing::MessageBoxScript boxes;
    boxes.answer(win::IDNO);
    // With No the document goes without being saved. Its frame was the active one, so the frame
    // falls back to menu 140 and the close command is disabled.
    EXPECT_TRUE(main().GetCommands().run(bt::ID_FILE_CLOSE));
  }
  EXPECT_TRUE(app->GetDocuments().empty());
  EXPECT_EQ(main().GetMenuID(), 140);
  EXPECT_FALSE(main().GetCommands().state(bt::ID_FILE_CLOSE).enabled);
}

TEST(FontInstaller, AddsOnlyWhatIsMissingAndTakesItAwayAtTheEnd) {
  // Maps a family and weight to whether the system has that font. A pair set to false and a pair
  // left out both count as lacking; the second case uses the one and the third case the other.
  struct Case {
    std::map<std::pair<std::string, int>, bool> present;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {{{{"Courier New", 400}, true}, {{"Courier New", 700}, true}, {{"Arial Narrow", 400}, true}}, {}},
      {{{{"Courier New", 400}, true}, {{"Courier New", 700}, false}, {{"Arial Narrow", 400}, true}}, {"courbd.ttf"}},
      {{}, {"arialn.ttf", "cour.ttf", "courbd.ttf"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> added, removed;
    // The three functions stand in for the system's query, add and remove. They refer to variables
    // of this loop round, so each round installs its own set and the empty set after the loop
    // takes out the last.
    bt::CFontInstaller::SetFontSystem({[&](const std::string& family, int weight) {
                                         const auto it = c.present.find({family, weight});
                                         return it != c.present.end() && it->second;
                                       },
                                       [&](const std::string& file) { added.push_back(file); },
                                       [&](const std::string& file) { removed.push_back(file); }});
    {
      // The installer lives only in this block: nothing may be removed while it exists, and its
      // destructor must remove exactly the files it added, in the same order.
      bt::CFontInstaller fonts;
      fonts.Install();
      EXPECT_EQ(added, c.added);
      EXPECT_TRUE(removed.empty());
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(removed, c.added);
  }
  bt::CFontInstaller::SetFontSystem({});
}

// These tests build the application themselves, because the creation that has to fail must happen
// inside the test and not in the fixture.
class Failure : public benchtop_test::PrivateSettings {};

TEST_F(Failure, AToolbarThatCannotLoadEndsStartUpWithoutAWindow) {
  // 446 is the Search bar of style 0 without the link. The refusal makes LoadAndDockToolBars
  // false, OnCreate then returns -1 and start-up ends there.
  bt::hooks::set_toolbar_failure([](int resource) { return resource == 446; });
  {
    bt::CArborApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    for (const QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
  // The hook is still in place, so a full run fails in the same way and reports it as exit status
  // 1. The hook is global and is cleared only after this run.
  bt::BenchtopOptions options;
  EXPECT_EQ(bt::RunBenchtop(options), 1);
  bt::hooks::set_toolbar_failure({});
}

TEST(CommandLine, OnlyAFileToOpenActs) {
  struct Case {
    std::vector<std::string> args;
    bt::CCommandLineInfo::Shell shell;
    std::string file;
  };
  // A leading slash alone does not make an argument a switch: "/p" asks for printing just as "-p"
  // does, while "/data/a.orvane" is a file to open.
  const Case cases[] = {
      {{}, bt::CCommandLineInfo::FileNew, ""},
      {{"/data/a.orvane"}, bt::CCommandLineInfo::FileOpen, "/data/a.orvane"},
      {{"-p", "/data/a.orvane"}, bt::CCommandLineInfo::FilePrint, "/data/a.orvane"},
      {{"/p", "a.orvane"}, bt::CCommandLineInfo::FilePrint, "a.orvane"},
  };
  for (const Case& c : cases) {
    const bt::CCommandLineInfo info = bt::ParseCommandLine(c.args);
    EXPECT_EQ(info.m_nShellCommand, c.shell) << c.file;
    EXPECT_EQ(info.m_strFileName, c.file);
  }
}

TEST(PathNames, ExtensionsNamesAndFolders) {
  struct Case {
    std::string path, extension, stripped, folder;
  };
  // Blanks around the path are dropped before it is split, as the second row shows. A bare name
  // has an empty folder, but a file in the root has the folder "/".
  const Case cases[] = {
      {"/data/water.orvane", ".orvane", "/data/water", "/data"},
      {"  /data/water.orvane  ", ".orvane", "/data/water", "/data"},
      {"/data.d/water", ".d/water", "/data", "/data.d"},  // only the last dot counts
      {"water", "", "water", ""},
      {"/water.orv", ".orv", "/water", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bt::GetExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(bt::StripExtension(c.path), c.stripped) << c.path;
    EXPECT_EQ(bt::GetFolder(c.path), c.folder) << c.path;
  }
  // The result is the last component alone, with both the folder and the extension gone. A path
  // that ends in a slash has no last component and gives an empty string.
  EXPECT_EQ(bt::GetFullPathNoExtension("/data/water.orvane"), "water");
  EXPECT_EQ(bt::GetFullPathNoExtension("/data/"), "");
  // No length limit: a 400-character name comes back whole.
  const std::string longName(400, 'a');
  EXPECT_EQ(bt::GetFullPathNoExtension("/data/" + longName + ".orvane"), longName);
}

TEST(ExchangeOrientation, TheDefaultTurnsTheExchangeAxes) {
  bt::CArborApp app;
  // The application is only constructed here, not initialised, so this is the built-in default.
  // Taken as rows of four, the upper 3 by 3 part has the determinant 1 * ((-1) * (-1) - 0 * 0) =
  // 1, so it turns the axes without mirroring them.
  EXPECT_EQ(app.m_exchangeOrientation, (std::array<double, 16>{0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(bt::LoadString(129), bt::LoadString(131));
  // The string holds seven fields separated by line breaks, the layout of an MFC document template
  // string. A field is known by its position, with the file filter fourth and the extension fifth,
  // so none may be dropped or moved. The blank before the last field is part of the expected
  // value.
  EXPECT_EQ(
      bt::LoadString(130),
      "Orvane Lumen\nOrvane\nOrvane Document\nOrvane Document (*.orvane)\n.orvane\nOrvane.Document\n Orvane Document");
}

}  // namespace
