// The frame's four toolbars: the toolbar sets of the style preference, the
// buttons of each toolbar resource, the generated button pictures, and the
// docking of the bars.
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "benchtop/app/main_commands.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "outside/davizo/prefs.h"

namespace ov::benchtop {

namespace win = ov::platform::window;

namespace {

// The resources of one style, and its button size.
struct ToolBarSet {
  int file, build, geometry, search_csd, search;
  int width, height;
};

// Style 0 text, 1 small, 2 medium and 3 large icons; any other style is 1.
constexpr ToolBarSet kSets[] = {
    {IDR_FILE_TEXT, IDR_BUILD_TEXT, IDR_GEOMETRY_TEXT, IDR_SEARCH_CSD_TEXT, IDR_SEARCH_TEXT, 48, 15},
    {IDR_FILE_SMALL, IDR_BUILD_SMALL, IDR_GEOMETRY_SMALL, IDR_SEARCH_CSD_SMALL, IDR_SEARCH_SMALL, 16, 15},
    {IDR_FILE_MEDIUM, IDR_BUILD_MEDIUM, IDR_GEOMETRY_MEDIUM, IDR_SEARCH_CSD_MEDIUM, IDR_SEARCH_MEDIUM, 24, 24},
    {IDR_FILE_LARGE, IDR_BUILD_LARGE, IDR_GEOMETRY_LARGE, IDR_SEARCH_CSD_LARGE, IDR_SEARCH_LARGE, 32, 32},
};

const ToolBarSet& set_of_style(int style) { return kSets[style >= 0 && style <= 3 ? style : 1]; }

// The buttons of each kind of toolbar; 0 is a separator.
const std::vector<int> kFileButtons = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE_AS};
const std::vector<int> kBuildButtons = {ID_VIEW_MODE,  0, ID_ADD_FRAGMENT, ID_DELETE_MODE, ID_MAKE_BOND,
                                        ID_BREAK_BOND, 0, ID_MINIMIZE};
const std::vector<int> kGeometryButtons = {
    ID_MEASURE_DISTANCE,   ID_MEASURE_ANGLE,   ID_MEASURE_DIHEDRAL,   0, ID_FREEZE_CENTER, ID_SET_TORSIONS, 0,
    ID_CONSTRAIN_DISTANCE, ID_CONSTRAIN_ANGLE, ID_CONSTRAIN_DIHEDRAL, 0, ID_DEFINE_POINT,  ID_DEFINE_PLANE, 0,
    ID_ALIGN_MOLECULES};
const std::vector<int> kSearchCsdButtons = {ID_CSD, ID_TRANSITION_STATES, ID_TAUTOMERS};
const std::vector<int> kSearchButtons = {ID_TRANSITION_STATES, ID_TAUTOMERS};

// The buttons and button size of a toolbar resource; false for a number
// that is none.
bool resource_buttons(int resource, std::vector<int>& buttons, QSize& size) {
  for (const ToolBarSet& s : kSets) {
    const std::pair<int, const std::vector<int>*> bars[] = {{s.file, &kFileButtons},
                                                            {s.build, &kBuildButtons},
                                                            {s.geometry, &kGeometryButtons},
                                                            {s.search_csd, &kSearchCsdButtons},
                                                            {s.search, &kSearchButtons}};
    for (const auto& [id, list] : bars)
      if (id == resource) {
        buttons = *list;
        size = QSize(s.width, s.height);
        return true;
      }
  }
  return false;
}

// What a word button reads: the command's text without its mnemonic mark,
// its accelerator or a closing "...".
QString button_text(int id) {
  const std::string text = CommandText(id);
  std::string shown;
  for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i)
    if (text[i] != '&') shown += text[i];
  if (shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0) shown.resize(shown.size() - 3);
  return QString::fromStdString(shown);
}

// The text style's buttons are words, the others pictures.
bool is_text_style(const QSize& size) { return size.width() >= 40; }

// The toolbar bitmaps are not part of the program: a picture button shows
// its command's mnemonic letter, drawn at the style's button size.
QIcon button_icon(int id, const QSize& size) {
  const std::string text = CommandText(id);
  const size_t amp = text.find('&');
  char letter = amp != std::string::npos && amp + 1 < text.size() ? text[amp + 1] : (text.empty() ? '?' : text[0]);
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  QPixmap picture(size);
  picture.fill(QColor(208, 220, 236));
  QPainter painter(&picture);
  painter.setPen(QColor(40, 60, 110));
  painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
  painter.setPen(QColor(0, 0, 0));
  QFont font = painter.font();
  font.setPixelSize(std::max(8, std::min(size.height() - 3, 18)));
  painter.setFont(font);
  painter.drawText(QRect(0, 0, size.width(), size.height()), Qt::AlignCenter, QString(QChar(letter)));
  return QIcon(picture);
}

hooks::ToolBarFailure& toolbar_failure() {
  static hooks::ToolBarFailure hook;
  return hook;
}

}  // namespace

namespace hooks {
void set_toolbar_failure(ToolBarFailure hook) { toolbar_failure() = std::move(hook); }
}  // namespace hooks

bool CToolBar::LoadToolBar(int resource, win::CommandTable& commands) {
  std::vector<int> buttons;
  QSize size;
  if (!resource_buttons(resource, buttons, size)) return false;
  if (toolbar_failure() && toolbar_failure()(resource)) return false;
  for (QAction* a : actions()) {
    removeAction(a);
    delete a;
  }
  setIconSize(size);
  // A word of the text style is the command's whole text (without its
  // mnemonic mark), on a button of at least the style's size and as wide as
  // the word needs: a word cut short cannot be read.
  const bool words = is_text_style(size);
  setToolButtonStyle(words ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  for (const int id : buttons) {
    if (id == 0) {
      addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(CommandText(id));
    QAction* action = words ? addAction(text) : addAction(button_icon(id, size), text);
    action->setIconText(button_text(id));
    action->setToolTip(button_text(id));
    action->setObjectName(QString::number(id));
    if (QWidget* button = widgetForAction(action)) button->setMinimumSize(size);
    commands.bind(action, id);
  }
  m_nResource = resource;
  m_buttons = buttons;
  return true;
}

bool CMainFrame::LoadAndDockToolBars() {
  const ToolBarSet& s = set_of_style(ov::davizo::miscPrefs.m_toolbarStyle);
  const int resources[] = {s.file, s.build, s.geometry, ov::davizo::miscPrefs.m_csdLink ? s.search_csd : s.search};
  for (size_t i = 0; i < m_wndToolBars.size(); ++i)
    if (!m_wndToolBars[i].LoadToolBar(resources[i], m_commands)) return false;
  if (ov::davizo::miscPrefs.m_toolbarStyle != 0) {
    // The File toolbar at the top, each next one to the right of the one
    // before, at whichever edge that one is.
    addToolBar(Qt::TopToolBarArea, &GetToolBar(kFileBar));
    for (const ToolBar bar : {kBuildBar, kGeometryBar, kSearchBar}) {
      Qt::ToolBarArea area = toolBarArea(&GetToolBar(static_cast<ToolBar>(bar - 1)));
      if (area == Qt::NoToolBarArea) area = Qt::TopToolBarArea;
      addToolBar(area, &GetToolBar(bar));
    }
  } else {
    // Text buttons: all four down the left edge, Search first.
    for (const ToolBar bar : {kSearchBar, kGeometryBar, kBuildBar, kFileBar})
      addToolBar(Qt::LeftToolBarArea, &GetToolBar(bar));
  }
  return true;
}

}  // namespace ov::benchtop
