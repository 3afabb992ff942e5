/*
 * Plays a text script against the running window program: it turns lines into commands, control
 * clicks, mouse input and preference changes, and prints what happened to stdout. The runner takes
 * one line per turn of the event loop, so painting and idle work happen between lines. Message
 * boxes, file dialogs and the charge dialog are replaced by hooks that take answers queued by
 * earlier lines, so a queued answer must come before the line that needs it. A line that fails
 * ends the program with exit code 2 and its line number on stderr. The last part reads the
 * program's options, installs the runner before the application starts and enters the event loop.
 */
#include "benchtop/app/script_runner.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QImage>
#include <utility>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "benchtop/app/about_dlg.h"
#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/main_commands.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "benchtop/display/object_properties_dlg.h"
#include "benchtop/display/panels.h"
#include "benchtop/display/select_charge_dlg.h"
#include "benchtop/view/viewer_wnd.h"
#include "outside/davizo/prefs.h"
#include "platform/glcalls/glcalls.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/shown.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
using ov::davizo::miscPrefs;

namespace {

// Splits at any white space, so a carriage return left at the end of a line vanishes too. There is
// no quoting: a path with blanks comes out as several words, which is why most verbs with a path
// use rest_of_line instead.
std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The text after the first `n` words of the line, trimmed.
std::string rest_of_line(const std::string& line, size_t n) {
  // Each turn skips blanks and then one word, which leaves `at` on the blank behind that word. For
  // "open  a b.x" and n = 1, `at` stops at 4, the text begins at 6, and "a b.x" comes back with
  // its inner blank kept. A line with no more than n words gives an empty string.
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return {};
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return {};
  }
  const size_t b = line.find_first_not_of(" \t", at);
  if (b == std::string::npos) return {};
  const size_t e = line.find_last_not_of(" \t\r");
  return line.substr(b, e - b + 1);
}

// The whole text must be the number: "12x", an empty text and a value too large for a long all
// fail. `value` may have been written even when the result is false, as "12x" leaves 12 in it.
bool to_int(const std::string& text, long& value) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end;
}

// Keeps a text with line breaks on one output line: a newline becomes the two characters \n, a tab
// becomes \t, and carriage returns are dropped.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// The mask leaves just the icon bits, so the button bits in the same flags do not disturb the
// choice.
const char* icon_name(unsigned flags) {
  switch (flags & win::MB_ICONMASK) {
    case win::MB_ICONERROR: return "error";
    case win::MB_ICONQUESTION: return "question";
    case win::MB_ICONEXCLAMATION: return "exclamation";
    case win::MB_ICONINFORMATION: return "information";
    default: return "none";
  }
}

// The answer of a box nobody answered: Cancel, else No, else OK.
int unanswered(unsigned flags) {
  // The type bits say which buttons the box has, so the result is one the box could really give. A
  // yes-no box has no Cancel, hence No.
  switch (flags & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL:
    case win::MB_YESNOCANCEL: return win::IDCANCEL;
    case win::MB_YESNO: return win::IDNO;
    default: return win::IDOK;
  }
}

// Prints the widget's top left corner in global coordinates and then its size. A null widget
// prints nothing, so callers may pass a part that does not exist.
void print_rect(const char* name, const QWidget* w) {
  if (!w) return;
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  std::printf("rect %s %d %d %d %d\n", name, at.x(), at.y(), w->width(), w->height());
}

// An entity of a molecule: "atom N" or "bond N" (from 1), else its kind
// and name.
std::string entity_text(const CMolecule& m, const ov::davizo::CEntity& e) {
  // The entity is found by address, not by name, so two atoms with the same label are still told
  // apart. The printed number is the index plus one, which is the number "pick @N" takes: index 2
  // prints "atom 3" and is picked with "@3".
  for (int i = 0; i < m.NumberOfAtoms(); ++i)
    if (m.GetAtomEntity(i) == &e) return "atom " + std::to_string(i + 1);
  for (int i = 0; i < m.NumberOfBonds(); ++i)
    if (m.GetBondEntity(i) == &e) return "bond " + std::to_string(i + 1);
  // Room for "0x", 16 hexadecimal digits and the closing zero, 19 characters in all.
  char kind[24];
  std::snprintf(kind, sizeof kind, "0x%llx", static_cast<unsigned long long>(e.GetKind()));
  return std::string(kind) + " " + e.GetName();
}

// Waits in a nested event loop, so painting, layout and timers go on. The script itself does not
// advance meanwhile, because Next queues its following turn after Run has returned.
void wait_ms(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// The three hooks capture `this`, so they must not outlive the runner; the destructor takes them
// out again. Each one prints its request before it answers, and takes its answers in the order
// they were queued.
ScriptRunner::ScriptRunner(std::vector<std::string> lines, bool headless)
    : m_lines(std::move(lines)), m_headless(headless) {
  // The queued number is returned as it is, without a check against the buttons the box has. With
  // an empty queue the box gets the answer of unanswered(), so the script does not hang on it.
  win::hooks::set_message_box([this](const std::string& text, unsigned flags) {
    std::printf("box %s %s\n", icon_name(flags), escaped(text).c_str());
    std::fflush(stdout);
    if (m_boxAnswers.empty()) return unanswered(flags);
    const int answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return answer;
  });
  // An empty queue and a queued empty answer both return no path.
  win::hooks::set_file_dialog([this](const win::FileDialogRequest& request) -> std::optional<std::string> {
    std::printf("file %s %s\n", request.open ? "open" : "save", request.folder.c_str());
    std::fflush(stdout);
    if (m_fileAnswers.empty()) return std::nullopt;
    const std::optional<std::string> answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
  });
  // The three flags printed are the choices the dialog would offer. The answer is handed back
  // without being compared with them.
  CSelectChargeDlg::Answer() = [this](const bool available[3]) -> std::optional<int> {
    std::printf("charge %d %d %d\n", available[0] ? 1 : 0, available[1] ? 1 : 0, available[2] ? 1 : 0);
    std::fflush(stdout);
    if (m_chargeAnswers.empty()) return std::nullopt;
    const std::optional<int> answer = m_chargeAnswers.front();
    m_chargeAnswers.pop_front();
    return answer;
  };
}

// Empty hooks replace the lambdas, which would otherwise keep a pointer to a destroyed runner.
ScriptRunner::~ScriptRunner() {
  win::hooks::set_message_box({});
  win::hooks::set_file_dialog({});
  CSelectChargeDlg::Answer() = {};
}

// Only schedules the first turn, since QCoreApplication::exit, which Next calls at the end, has no
// effect before the event loop runs. With a visible window the first line waits until the frame is
// shown; headless, or without a frame, a zero timer is enough.
void ScriptRunner::Start(CArborApp& app) {
  m_app = &app;
  if (m_headless || !app.GetMainWnd())
    QTimer::singleShot(0, [this] { Next(); });
  else
    win::when_shown(app.GetMainWnd(), [this] { Next(); });
}

// Runs one script line and queues itself for the next one. Blank lines and lines starting with #
// are passed over within the same turn. When the lines are used up, or a line has said quit, the
// event loop ends with code 0.
void ScriptRunner::Next() {
  while (m_next < m_lines.size() && !m_quit) {
    const std::string line = m_lines[m_next++];
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string why;
    const bool ok = Run(line, why);
    std::fflush(stdout);
    if (!ok) {
      std::fprintf(stderr, "benchtop: line %zu: %s\n", m_next, why.c_str());
      QCoreApplication::exit(2);
      return;
    }
    // One line per turn: what it asked for is painted and idle time runs.
    QTimer::singleShot(0, [this] { Next(); });
    return;
  }
  QCoreApplication::exit(0);
}

// Carries out one line. False with a reason in `why` stops the whole script; a command the frame
// refuses is only printed as "refused" and the script goes on.
bool ScriptRunner::Run(const std::string& line, std::string& why) {
  const std::vector<std::string> w = split_words(line);
  if (w.empty()) return true;
  const std::string& verb = w[0];
  CMainFrame* main = m_app ? m_app->GetMainWnd() : nullptr;
  if (!main) {
    why = "the program has no main frame";
    return false;
  }
  // Looked up afresh for every line, since an earlier line may have opened or switched documents.
  // It may be null, so verbs that use it call need_doc first.
  CArborDoc* doc = main->GetActiveChildDoc();
  const auto need_doc = [&]() {
    if (!doc) why = verb + ": no active document";
    return doc != nullptr;
  };
  // Reads word i as a number. After it succeeds w[i] is known to exist, which the later messages
  // that quote w[1] or w[2] rely on.
  const auto number = [&](size_t i, long& v) {
    if (i < w.size() && to_int(w[i], v)) return true;
    why = verb + ": a number is missing";
    return false;
  };
  long v = 0;
  if (verb == "new") {
    if (!main->GetCommands().run(ID_FILE_NEW)) std::printf("refused %d\n", ID_FILE_NEW);
  } else if (verb == "open") {
    // Taken from the raw line rather than from the words, so the path may contain blanks.
    const std::string path = rest_of_line(line, 1);
    if (path.empty()) {
      why = "open: no path";
      return false;
    }
    m_app->OpenFile(path);
  } else if (verb == "read-input") {
    const std::string path = rest_of_line(line, 1);
    if (!need_doc()) return false;
    CMolecule* molecule = doc->GetMolecule();
    if (!molecule) {
      why = "read-input: no active molecule";
      return false;
    }
    // The file is read into the active molecule itself; no document is opened. When the import
    // fails, the steps below, which mark the change and refresh title, frame and view, are
    // skipped.
    if (molecule->ImportFromFile(path) != ov::davizo::kOk) {
      why = "read-input: " + path + ": " + molecule->GetError();
      return false;
    }
    molecule->SetModified(1);
    doc->SetModifiedFlag();
    doc->UpdateTitle(false);
    doc->RefreshFrame();
    main->Invalidate(false);
  } else if (verb == "add-molecule") {
    if (!need_doc()) return false;
    doc->AddNewMolecule(-1);
  } else if (verb == "select") {
    if (!need_doc() || !number(1, v)) return false;
    // Molecules count from 0 here, as in "print show", while atoms in "pick @N" count from 1. The
    // test is made on the long, before the value is narrowed to int.
    if (v < 0 || v >= static_cast<long>(doc->m_molecules.size())) {
      why = "select: no molecule " + w[1];
      return false;
    }
    doc->SetActiveMoleculeByIndex(static_cast<int>(v));
  } else if (verb == "busy") {
    if (!need_doc() || !number(1, v)) return false;
    doc->m_bBusy = v != 0;
    doc->RefreshFrame();
  } else if (verb == "pref") {
    // A missing name becomes an empty string and ends in the unknown preference message.
    const std::string name = w.size() > 1 ? w[1] : "";
    if (name == "csd-link" || name == "toolbar-style") {
      // The value must be stored before the toolbars are loaded, because LoadAndDockToolBars reads
      // both preferences. With style 1, csd-link 1 selects search resource 401 and csd-link 0
      // selects 411. A style outside 0 to 3 loads the buttons of style 1. If loading fails, the
      // new value stays stored.
      if (!number(2, v)) return false;
      (name == "csd-link" ? miscPrefs.m_csdLink : miscPrefs.m_toolbarStyle) = static_cast<int32_t>(v);
      // As the Preferences sheet does when either changes.
      if (!main->LoadAndDockToolBars()) {
        why = "pref: the toolbars cannot be loaded";
        return false;
      }
      if (name == "csd-link") m_app->UpdateCSDMenu();
    } else if (name == "background") {
      long r = 0, g = 0, b = 0;
      if (!number(2, r) || !number(3, g) || !number(4, b)) return false;
      // The colour is packed with red in the lowest byte and the top byte full: 255 128 0 gives
      // 0xFF0080FF. Only the low eight bits of each number count, so 256 acts as 0.
      ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kBackground].m_color =
          0xFF000000u | static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(g & 0xFF) << 8 |
          static_cast<uint32_t>(r & 0xFF);
      main->Invalidate(true);
    } else if (name == "color") {
      long slot = 0, r = 0, g = 0, b = 0;
      if (!number(2, slot) || !number(3, r) || !number(4, g) || !number(5, b)) return false;
      // The slot indexes colorPrefs directly, so it is checked first. The colour numbers are
      // packed in the same way as for the background.
      if (slot < 0 || slot >= ov::davizo::CColorPrefs::kSlotCount) {
        why = "pref: no colour slot " + w[2];
        return false;
      }
      ov::davizo::colorPrefs[static_cast<int>(slot)].m_color =
          0xFF000000u | static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(g & 0xFF) << 8 |
          static_cast<uint32_t>(r & 0xFF);
      // Comes after the slot is written and before the redraw, so that the table is loaded with
      // the new colour already in place.
      main->m_pViewer->GetContext().LoadMaterialLUT();
      main->Invalidate(true);
    } else if (name == "perspective" || name == "stereo" || name == "rotation-center" || name == "full-redraw") {
      if (!number(2, v)) return false;
      // The last case is not tested by name: it relies on the condition above letting just these
      // four names in. A name added there but not here would change m_fullRedraw.
      int32_t& pref = name == "perspective" ? miscPrefs.m_perspective
                      : name == "stereo"    ? miscPrefs.m_stereo
                      : name == "rotation-center" ? miscPrefs.m_rotationCenter
                                                  : miscPrefs.m_fullRedraw;
      pref = static_cast<int32_t>(v);
      main->Invalidate(true);
    } else {
      why = "pref: unknown preference \"" + name + "\"";
      return false;
    }
  } else if (verb == "csd-open") {
    if (!number(1, v)) return false;
    // Sets the field directly and calls nothing else, so the effect shows when something next
    // reads it. The same holds for csd-hits below.
    main->m_wndCSD.m_bPathsSetUp = v != 0;
  } else if (verb == "csd-hits") {
    if (!number(1, v)) return false;
    main->m_wndCSD.m_nHits = static_cast<int>(v);
  } else if (verb == "run") {
    if (!number(1, v)) return false;
    // A modal window the command opens (the About box) is reported and
    // closed, so that the script goes on.
    QTimer closer;
    bool picturing = false;  // the picture's wait runs the event loop
    // The timer can fire only while the command runs an event loop of its own, as a modal dialog
    // does. The lambda may hold `picturing` by reference because the timer is a local of this same
    // block and is gone before the flag is.
    QObject::connect(&closer, &QTimer::timeout, [this, &picturing] {
      // A tick that arrives during the wait for the picture returns here; it would otherwise
      // report the dialog a second time and close it before it is pictured.
      if (picturing) return;
      if (QWidget* modal = QApplication::activeModalWidget()) {
        std::printf("dialog %s %s\n", modal->objectName().toStdString().c_str(),
                    modal->windowTitle().toStdString().c_str());
        if (!m_dialogShot.empty()) {
          // The path is taken and cleared in one step, so one "dialog-screenshot" line serves one
          // dialog. If the command opens no dialog, the path stays for a later one.
          const std::string path = std::exchange(m_dialogShot, std::string());
          picturing = true;
          QPixmap picture;
          // Headless, the dialog draws itself into the picture. Otherwise it gets 300 ms to
          // appear, and the whole screen it is on is taken.
          if (m_headless) {
            picture = modal->grab();
          } else {
            wait_ms(300);
            QScreen* screen = modal->screen() ? modal->screen() : QGuiApplication::primaryScreen();
            picture = screen ? screen->grabWindow(0) : QPixmap();
          }
          picturing = false;
          // A picture that cannot be saved is only reported here, and the script goes on; the
          // "screenshot" verb stops it instead.
          if (!picture.isNull() && picture.save(QString::fromStdString(path), "PNG"))
            std::printf("screenshot %s\n", path.c_str());
          else
            std::printf("screenshot failed %s\n", path.c_str());
        }
        std::fflush(stdout);
        // Closing ends the dialog's own loop, so the command can return. One dialog is handled per
        // tick; another one opened by the same command is met by a later tick.
        modal->close();
      }
    });
    // Must start before the command, because run() does not return while a modal dialog is open.
    closer.start(10);
    if (!main->GetCommands().run(static_cast<int>(v))) std::printf("refused %ld\n", v);
  } else if (verb == "answer") {
    const std::string kind = w.size() > 1 ? w[1] : "";
    if (kind == "box") {
      if (!number(2, v)) return false;
      // Queued for a box that a later line brings up; several answers are used first in, first
      // out.
      m_boxAnswers.push_back(static_cast<int>(v));
    } else if (kind == "file") {
      const std::string text = rest_of_line(line, 2);
      // "answer file" without a path queues an answer of no file, which still uses up one place in
      // the queue.
      m_fileAnswers.push_back(text.empty() ? std::nullopt : std::optional<std::string>(text));
    } else if (kind == "charge") {
      // The word count is tested first because number() would treat a missing number as an error,
      // while here it means no choice.
      if (w.size() < 3) {
        m_chargeAnswers.push_back(std::nullopt);
      } else {
        if (!number(2, v)) return false;
        m_chargeAnswers.push_back(static_cast<int>(v));
      }
    } else {
      why = "answer: box, file or charge";
      return false;
    }
  } else if (verb == "next-document" || verb == "previous-document") {
    if (!need_doc()) return false;
    if (verb == "next-document")
      m_app->ActivateNextDocument(doc);
    else
      m_app->ActivatePreviousDocument(doc);
  } else if (verb == "print") {
    return Print(w, why);
  } else if (verb == "screenshot") {
    const std::string path = rest_of_line(line, 1);
    if (path.empty()) {
      why = "screenshot: no file";
      return false;
    }
    return Screenshot(path, why);
  } else if (verb == "pick") {
    // The active molecule's entities of those labels, in order, else plot
    // objects of those names; "pick" alone clears the picks.
    if (!need_doc()) return false;
    CMolecule* molecule = doc->GetMolecule();
    if (!molecule) {
      why = "pick: no active molecule";
      return false;
    }
    // The old picks go before the labels are looked up, so a label that is not found leaves the
    // picks made before it on the line and none of the earlier ones.
    molecule->ClearPickStack();
    for (size_t i = 1; i < w.size(); ++i) {
      long n = 0;
      // "@3" is the third atom, index 2. A lone "@", or "@" followed by something other than a
      // number, is looked up as an ordinary label.
      ov::davizo::CEntity* e = w[i].size() > 1 && w[i][0] == '@' && to_int(w[i].substr(1), n)
                                   ? molecule->GetAtomEntity(static_cast<int>(n) - 1)
                                   : molecule->EntityByName(w[i]);
      if (!e) e = doc->FindPlotObject(w[i]);
      if (!e) {
        why = "pick: nothing is labelled " + w[i];
        return false;
      }
      // Pushed one at a time, so the stack gets the entities in the order of the line.
      molecule->PushStackEntities({e});
    }
    doc->RefreshFrame();
  } else if (verb == "click" || verb == "slide") {
    // A control of one of the frame's dialogs, by their numbers: a button
    // pressed, or a slider moved to a position, as the user does.
    long dialog = 0, id = 0;
    if (!number(1, dialog) || !number(2, id) || (verb == "slide" && !number(3, v))) return false;
    // Dialogs and controls are found by object name, which holds their number in decimal. The
    // control is searched inside its own window, so two dialogs may use the same control number.
    QWidget* window = main->findChild<QWidget*>(QString::number(dialog));
    QWidget* control = window ? window->findChild<QWidget*>(QString::number(id)) : nullptr;
    // A disabled control is refused, since a user could not work it either.
    if (!control || !control->isEnabled()) {
      why = verb + ": no enabled control " + w[2] + " in window " + w[1];
      return false;
    }
    if (verb == "click") {
      auto* button = qobject_cast<QAbstractButton*>(control);
      if (!button) {
        why = "click: control " + w[2] + " is not a button";
        return false;
      }
      // The button's handlers run before click() returns, so the next line sees their result.
      button->click();
    } else {
      auto* slider = qobject_cast<QAbstractSlider*>(control);
      if (!slider) {
        why = "slide: control " + w[2] + " is not a slider";
        return false;
      }
      // Qt holds the position within the slider's range; a number beyond it moves the slider to
      // the end.
      slider->setValue(static_cast<int>(v));
    }
  } else if (verb == "window") {
    long width = 0, height = 0;
    if (!number(1, width) || !number(2, height)) return false;
    // Checked as long values, so that the casts to int below cannot overflow.
    if (width <= 0 || height <= 0 || width > 10000 || height > 10000) {
      why = "window: a size from 1 to 10000 each way";
      return false;
    }
    CViewerWnd* view = main->m_pViewer;
    const double ratio = view->devicePixelRatioF();
    // The script gives device pixels while Qt sizes are logical: 800 at a ratio of 2 asks for 400,
    // and at 1.5 for 533.
    const QSize wanted(static_cast<int>(std::lround(width / ratio)), static_cast<int>(std::lround(height / ratio)));
    // Only the frame can be resized directly, so it changes by what the view lacks. With a frame
    // 1000 wide, a view 800 wide and 640 wanted, the frame becomes 840.
    main->resize(main->size() + wanted - view->size());
    // The new layout arrives through the event loop, so the size is polled for up to 100 times 20
    // ms, about two seconds. A view that still differs is an error, because later pictures would
    // have the wrong size.
    for (int i = 0; i < 100 && view->size() != wanted; ++i) wait_ms(20);
    if (view->size() != wanted) {
      why = "window: the 3-D window stays " + std::to_string(view->width()) + " x " + std::to_string(view->height());
      return false;
    }
  } else if (verb == "wait") {
    if (!number(1, v)) return false;
    if (v < 0 || v > 60000) {
      why = "wait: from 0 to 60000 ms";
      return false;
    }
    wait_ms(static_cast<int>(v));
  } else if (verb == "mouse") {
    return Mouse(w, why);
  } else if (verb == "drop") {
    // Each word after the verb is one path, so a single line can drop several files at once.
    std::vector<std::string> paths(w.begin() + 1, w.end());
    main->m_pViewer->OnDropFiles(paths);
  } else if (verb == "grab") {
    const std::string path = rest_of_line(line, 1);
    if (path.empty()) {
      why = "grab: no file";
      return false;
    }
    return Grab(path, why);
  } else if (verb == "offscreen") {
    long width = 0, height = 0;
    // The size follows the file name, so the name is a single word here, and exactly four words
    // are required.
    if (w.size() != 4 || !number(2, width) || !number(3, height)) {
      why = "offscreen: FILE W H";
      return false;
    }
    if (width <= 0 || height <= 0 || width > 10000 || height > 10000) {
      why = "offscreen: a size from 1 to 10000 each way";
      return false;
    }
    const QImage image = main->m_pViewer->RenderOffscreen(static_cast<int>(width), static_cast<int>(height));
    if (image.isNull()) {
      why = "offscreen: the 3-D window has no OpenGL context";
      return false;
    }
    if (!image.save(QString::fromStdString(w[1]), "PNG")) {
      why = "offscreen: cannot write " + w[1];
      return false;
    }
    std::printf("offscreen %s %lld %lld\n", w[1].c_str(), static_cast<long long>(image.width()),
                static_cast<long long>(image.height()));
  } else if (verb == "dialog-screenshot") {
    // Nothing is pictured yet: the path waits for the next modal dialog that a "run" line opens.
    m_dialogShot = rest_of_line(line, 1);
    if (m_dialogShot.empty()) {
      why = "dialog-screenshot: no file";
      return false;
    }
  } else if (verb == "quit") {
    // Only raises the flag. Next sees it at its following turn and ends with code 0, leaving the
    // remaining lines unread.
    m_quit = true;
  } else {
    why = "unknown verb \"" + verb + "\"";
    return false;
  }
  return true;
}

// Writes the state asked for to stdout in plain lines. It dereferences the main frame without a
// test, which holds because Run has already returned when there is none.
bool ScriptRunner::Print(const std::vector<std::string>& w, std::string& why) {
  CMainFrame& main = *m_app->GetMainWnd();
  const std::string what = w.size() > 1 ? w[1] : "";
  if (what == "commands") {
    for (const CommandRow& row : CommandRows()) {
      // The state is asked for at this moment, so it reflects what the lines before have done. The
      // columns are number, enabled and checked.
      const win::CommandState s = main.GetCommands().state(row.id);
      std::printf("%d %d %d\n", row.id, s.enabled ? 1 : 0, s.checked ? 1 : 0);
    }
  } else if (what == "panes") {
    for (const int id : PaneIds()) std::printf("%d \"%s\"\n", id, main.GetCommands().state(id).text.c_str());
  } else if (what == "show") {
    const CArborDoc* doc = main.GetActiveChildDoc();
    if (!doc) {
      why = "print show: no active document";
      return false;
    }
    // The mask of all ones asks for every show bit, printed in hexadecimal after the molecule's
    // index and name.
    for (size_t i = 0; i < doc->m_molecules.size(); ++i)
      std::printf("%zu %s 0x%llx\n", i, doc->m_molecules[i]->GetName().c_str(),
                  static_cast<unsigned long long>(doc->m_molecules[i]->GetShow(~uint64_t{0})));
  } else if (what == "documents") {
    const CArborDoc* active = main.GetActiveChildDoc();
    const std::vector<CArborDoc*> docs = m_app->GetDocuments();
    for (size_t i = 0; i < docs.size(); ++i) {
      double c[3];
      docs[i]->GetCentroid(c);
      // The columns are index, name, 1 for the active document, molecule state, number of
      // molecules and the three centroid coordinates.
      std::printf("%zu %s %d 0x%x %zu %.4f %.4f %.4f\n", i, docs[i]->GetName().c_str(), docs[i] == active ? 1 : 0,
                  static_cast<unsigned>(docs[i]->GetActiveMoleculeState()), docs[i]->m_molecules.size(), c[0], c[1],
                  c[2]);
    }
  } else if (what == "zoom") {
    std::printf("zoom %.4f\n", main.m_pViewer ? main.m_pViewer->GetZoom() : 1.0);
  } else if (what == "menu") {
    std::printf("menu %d\n", main.GetMenuID());
  } else if (what == "menus") {
    for (const auto& [id, menus] : main.GetMenus()) {
      std::printf("menu %d\n", id);
      for (size_t i = 0; i < menus.size(); ++i) {
        const QList<QAction*> items = menus[i]->actions();
        std::printf("submenu %zu %s %lld\n", i, menus[i]->title().toStdString().c_str(),
                    static_cast<long long>(items.size()));
        // A separator prints 0 in place of its object name. The text is escaped because a tab in
        // it would otherwise blur the columns.
        for (qsizetype k = 0; k < items.size(); ++k)
          std::printf("item %lld %s %s\n", static_cast<long long>(k),
                      items[k]->isSeparator() ? "0" : items[k]->objectName().toStdString().c_str(),
                      escaped(items[k]->text().toStdString()).c_str());
      }
    }
  } else if (what == "title") {
    std::printf("title %s\n", main.GetCaption().c_str());
  } else if (what == "properties") {
    const CObjectPropertiesDlg& dlg = main.m_wndObjectProperties;
    const CPropertyPanel* panel = dlg.GetShownPanel();
    std::printf("properties %d %s %s\n", dlg.isVisible() ? 1 : 0, panel ? panel->objectName().toStdString().c_str() : "0",
                dlg.windowTitle().toStdString().c_str());
    // Printed whether or not the dialog is visible; the first number of the line above tells
    // which.
    print_rect("properties", &dlg);
  } else if (what == "about") {
    // The box is built but not shown. OnInitDialog is called by hand to fill in the caption and
    // lines, and no modal loop starts.
    CAboutDlg about(&main);
    about.OnInitDialog();
    std::printf("caption %s\n", about.windowTitle().toStdString().c_str());
    for (const std::string& line : about.GetComponentLines()) std::printf("line %s\n", line.c_str());
  } else if (what == "pick") {
    const CArborDoc* doc = main.GetActiveChildDoc();
    const CMolecule* m = doc ? doc->GetMolecule() : nullptr;
    // Each step passes a null on, so a missing document, molecule or pick prints "none" rather
    // than stopping the script.
    const ov::davizo::CEntity* top = m ? m->GetTop() : nullptr;
    std::printf("pick %s\n", top ? entity_text(*m, *top).c_str() : "none");
  } else if (what == "stack") {
    const CArborDoc* doc = main.GetActiveChildDoc();
    const CMolecule* m = doc ? doc->GetMolecule() : nullptr;
    // The first entry brings a leading blank and the others a comma, giving "stack atom 1, bond
    // 2"; an empty stack prints just "stack".
    std::string text;
    if (m)
      for (const ov::davizo::CEntity* e : m->GetPickStack()) text += (text.empty() ? " " : ", ") + entity_text(*m, *e);
    std::printf("stack%s\n", text.c_str());
  } else if (what == "view") {
    const CViewerWnd& view = *main.m_pViewer;
    const auto& s = view.GetSelection();
    std::printf("view %s %d %d %d %d %d\n", ov::platform::glcalls::format_real(view.GetZoom()).c_str(), s[0], s[1],
                s[2], s[3], view.GetHitCount());
  } else {
    why = "print: unknown \"" + what + "\"";
    return false;
  }
  return true;
}

// Pictures the frame when headless, else the whole screen it is on, and then lists where the
// frame's parts lie.
bool ScriptRunner::Screenshot(const std::string& path, std::string& why) {
  CMainFrame& main = *m_app->GetMainWnd();
  main.Invalidate(false);
  QPixmap picture;
  if (m_headless) {
    picture = main.grab();
  } else {
    // What was asked for is painted and on the screen first.
    wait_ms(300);
    QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    picture = screen ? screen->grabWindow(0) : QPixmap();
  }
  if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG")) {
    why = "screenshot: cannot write " + path;
    return false;
  }
  std::printf("screenshot %s\n", path.c_str());
  // The positions are global, so a part's place in the frame is the difference from this first
  // line: a view at 180 130 in a frame at 100 50 lies at 80 80.
  print_rect("frame", &main);
  print_rect("view", main.m_pViewer);
  for (const CMainFrame::ToolBar bar :
       {CMainFrame::kFileBar, CMainFrame::kBuildBar, CMainFrame::kGeometryBar, CMainFrame::kSearchBar})
    print_rect("toolbar", &main.GetToolBar(bar));
  print_rect("status", &main.m_wndStatusBar);
  for (const int id : PaneIds()) print_rect(("pane" + std::to_string(id)).c_str(), main.m_wndStatusBar.GetPane(id));
  return true;
}

// Calls the view's mouse handlers directly, without going through Qt events, so they have finished
// when the line ends. m_buttons carries the pressed buttons from one line to the next; modifier
// keys are not remembered and must be named on each line that needs them.
bool ScriptRunner::Mouse(const std::vector<std::string>& w, std::string& why) {
  CViewerWnd& view = *m_app->GetMainWnd()->m_pViewer;
  long x = 0, y = 0;
  if (w.size() < 5 || !to_int(w[2], x) || !to_int(w[3], y)) {
    why = "mouse: press|move|release X Y L|R|LR [shift] [ctrl] [alt]";
    return false;
  }
  unsigned named = 0;
  if (w[4] == "L")
    named = CViewerWnd::kLeft;
  else if (w[4] == "R")
    named = CViewerWnd::kRight;
  else if (w[4] == "LR")
    named = CViewerWnd::kLeft | CViewerWnd::kRight;
  else {
    why = "mouse: buttons L, R or LR";
    return false;
  }
  unsigned keys = 0;
  for (size_t i = 5; i < w.size(); ++i) {
    if (w[i] == "shift")
      keys |= CViewerWnd::kShift;
    else if (w[i] == "ctrl")
      keys |= CViewerWnd::kCtrl;
    else if (w[i] == "alt")
      keys |= CViewerWnd::kAlt;
    else {
      why = "mouse: unknown key \"" + w[i] + "\"";
      return false;
    }
  }
  const int px = static_cast<int>(x), py = static_cast<int>(y);
  if (w[1] == "press") {
    // "press LR" becomes two calls, as two buttons going down would: the left one with just the
    // left bit added, then the right one with both bits set.
    if (named & CViewerWnd::kLeft) {
      m_buttons |= CViewerWnd::kLeft;
      view.OnLButtonDown(px, py, keys | m_buttons);
    }
    if (named & CViewerWnd::kRight) {
      m_buttons |= CViewerWnd::kRight;
      view.OnRButtonDown(px, py, keys | m_buttons);
    }
  } else if (w[1] == "move") {
    // A move passes the buttons named on its own line and neither reads nor changes m_buttons.
    view.OnMouseMove(px, py, keys | named);
  } else if (w[1] == "release") {
    // The bits are cleared before the call, so the handler sees the buttons still held: after
    // "press LR", "release L" passes the right button alone. Releasing both makes one call.
    m_buttons &= ~named;
    view.OnButtonUp(px, py, keys | m_buttons);
  } else {
    why = "mouse: press, move or release";
    return false;
  }
  return true;
}

// Pictures the 3-D view alone, from the widget itself when headless and otherwise cut out of the
// screen.
bool ScriptRunner::Grab(const std::string& path, std::string& why) {
  CViewerWnd& view = *m_app->GetMainWnd()->m_pViewer;
  // The count is read before the redraw is asked for, so a changed count means a frame was drawn
  // afterwards. The loop below gives that up to 250 times 20 ms, five seconds, and is skipped for
  // a view without a surface.
  const int before = view.GetFrameCount();
  view.Invalidate();
  QPixmap picture;
  if (m_headless) {
    picture = view.grab();
  } else {
    // What was asked for is drawn and on the screen first.
    for (int i = 0; i < 250 && view.GetSurface() && view.GetFrameCount() == before; ++i) wait_ms(20);
    // A drawn frame still has to reach the screen, which is what the picture is taken from.
    wait_ms(300);
    QScreen* screen = view.screen() ? view.screen() : QGuiApplication::primaryScreen();
    const QPoint at = view.mapToGlobal(QPoint(0, 0));
    picture = screen ? screen->grabWindow(0, at.x(), at.y(), view.width(), view.height()) : QPixmap();
  }
  if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG")) {
    why = "grab: cannot write " + path;
    return false;
  }
  // The size is that of the picture, which on a scaled display can differ from the view's logical
  // size.
  std::printf("grab %s %d %d\n", path.c_str(), picture.width(), picture.height());
  return true;
}

// ---- the program

bool ParseBenchtopOptions(int argc, char** argv, BenchtopOptions& options, std::string& why) {
  // Starts at 1 to pass over the program's name. Words that are not one of the two options,
  // unknown options included, are kept as arguments for the application.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless") {
      options.headless = true;
    } else if (a == "--script") {
      if (i + 1 >= argc) {
        why = "usage: benchtop [--headless] [--script FILE] [PATH]\n";
        return false;
      }
      // Steps past the file name so that the loop does not also take it as an argument. If the
      // option is given twice, the last file counts.
      options.script = argv[++i];
    } else {
      options.arguments.push_back(a);
    }
  }
  return true;
}

// Returns 2 for an unreadable script, 1 when the application cannot start, and otherwise the code
// the event loop ended with, which is 2 after a failed line.
int RunBenchtop(const BenchtopOptions& options) {
  // Declared before the application, so it is destroyed after it: the hooks are in place from
  // before InitInstance until the application is gone, and a box that comes up during start or end
  // is answered as well.
  std::unique_ptr<ScriptRunner> runner;
  if (!options.script.empty()) {
    std::ifstream in(options.script);
    if (!in) {
      std::fprintf(stderr, "benchtop: cannot read the script %s\n", options.script.c_str());
      return 2;
    }
    std::vector<std::string> lines;
    // getline removes the newline but leaves the carriage return of a file with Windows line ends,
    // so the line helpers and Next have to allow for it.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    runner = std::make_unique<ScriptRunner>(std::move(lines), options.headless);
  }
  CArborApp app;
  if (!app.InitInstance(options.arguments)) return 1;
  // Only schedules the script; its first line runs inside exec() below. Without a script the
  // program is simply left to the user.
  if (runner) runner->Start(app);
  return QApplication::exec();
}

}  // namespace ov::benchtop
