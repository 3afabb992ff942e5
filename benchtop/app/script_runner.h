// The script runner of the window program, for tests and automation:
//
//   benchtop [--headless] --script FILE [PATH]
//
// runs FILE's lines, one verb each (blank lines and lines starting with '#'
// are skipped), on the started program, one line per turn of the event
// loop, and ends the program when the script ends (or at "quit").  What the
// verbs print goes to standard output; a line that cannot run ends the
// program with status 2 and "benchtop: line N: reason" on standard error.
//
// Verbs:
//   new                      File New
//   open PATH                OpenFile
//   read-input PATH          the file's molecule into the active molecule
//   add-molecule             a new molecule in the active document
//   select N                 molecule N (from 0) becomes the active one
//   busy 0|1                 the active document's busy flag
//   pref csd-link 0|1        the structure-database link (toolbars, menus follow)
//   pref toolbar-style N     the toolbar style (the toolbars follow)
//   pref background R G B    the 3-D window's background colour
//   pref color SLOT R G B    colour slot SLOT (81 + Z: element Z)
//   pref perspective|stereo|rotation-center|full-redraw N
//                            the 3-D window's view preferences
//   window W H               the 3-D window's client becomes W x H
//   mouse press|move|release X Y L|R|LR [shift] [ctrl] [alt]
//                            the mouse in the 3-D window (device pixels);
//                            a release lets go of the buttons named
//   drop PATH...             the files dropped on the 3-D window
//   grab FILE                the 3-D window's area of the screen as PNG
//                            (its own picture when headless)
//   offscreen FILE W H       the scene drawn W x H away from the screen
//   wait MS                  the event loop runs MS milliseconds
//   csd-open 0|1             whether the structure search can open
//   csd-hits N               the structure search's hit count
//   run ID                   runs command ID ("refused ID" when it is disabled)
//   answer box ID            the next message box is answered ID
//   answer file TEXT         the next file dialog gets TEXT typed ("answer
//                            file" alone cancels it)
//   answer charge N          the next Select Charge dialog chooses kind N (1
//                            electrostatic, 2 Mulliken, 3 natural; "answer
//                            charge" alone cancels it)
//   next-document, previous-document
//                            the document after or before the active one
//   print commands           "<id> <enabled> <checked>" per command of the table
//   print panes              "<id> \"<text>\"" per status pane
//   print show               "<index> <name> <mask>" per molecule of the
//                            active document, the mask as 0x%llx
//   print documents          "<index> <name> <active> <mode> <molecules> <x>
//                            <y> <z>" per open 3-D document, active 1 or
//                            0, the mode as 0x%x, the centroid as %.4f
//   print zoom               "zoom <zoom>" of the 3-D window, as %.4f
//   print menu               "menu <id>" of the menu shown
//   print menus              each menu: "menu <id>", then per submenu
//                            "submenu <index> <title> <items>" and its items
//                            "item <position> <id> <text>" (id 0: separator)
//   print title              "title <caption>"
//   print properties         "properties <visible> <panel> <caption>" of the
//                            Object Properties dialog, then its rect
//   print about              "caption <caption>", then "line <text>" per
//                            component of the About box
//   print pick               the active molecule's top picked entity:
//                            "pick atom|bond N" (N from 1), "pick <kind as
//                            0x%llx> <name>", or "pick none"
//   print stack              "stack <entity>, ..." of the active molecule's
//                            pick stack, bottom first, each as print pick
//                            names it
//   print view               "view <zoom> <selection l t r b> <hits>"
//   pick [LABEL...]          the active molecule's picks: its entities (else
//                            the plot objects) of those labels, in order;
//                            @N is atom N (from 1) whatever its label
//   click DIALOG ID          presses button ID of the frame's window DIALOG
//   slide DIALOG ID POS      moves slider ID of window DIALOG to POS
//   screenshot FILE          the screen as PNG (the frame's own picture when
//                            headless), then "rect <name> X Y W H" for the
//                            frame, the 3-D window, the toolbars, the
//                            status bar and its panes ("pane<id>")
//   dialog-screenshot FILE   the dialog the next "run" opens is pictured as
//                            PNG (the screen, or the dialog when headless)
//                            before it is closed
//   quit                     ends the program (status 0)
// Every message box prints "box <icon> <text>" (line ends as \n); one
// without an answer is answered Cancel (No, or OK when it has only OK).
// Every file dialog prints "file open|save <folder it starts in>"; one
// without an answer is cancelled.  Every Select Charge dialog prints
// "charge <electrostatic> <Mulliken> <natural>" (1 when available); one
// without an answer is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ov::benchtop {

class CArborApp;

class ScriptRunner {
 public:
  // Reads the script and answers boxes and dialogs from the start (before
  // start-up, which may show one).  `headless`: the offscreen platform.
  ScriptRunner(std::vector<std::string> lines, bool headless);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Runs the script on the started application from the event loop, once
  // the main frame is on the screen (at once when headless); it ends the
  // loop with the program's status.
  void Start(CArborApp& app);

  // Runs one line (tests call it directly); false with `why` when it cannot.
  bool Run(const std::string& line, std::string& why);
  bool Quitting() const { return m_quit; }

 private:
  void Next();
  bool Print(const std::vector<std::string>& words, std::string& why);
  bool Screenshot(const std::string& path, std::string& why);
  bool Mouse(const std::vector<std::string>& words, std::string& why);
  bool Grab(const std::string& path, std::string& why);

  std::vector<std::string> m_lines;
  size_t m_next = 0;
  bool m_headless;
  bool m_quit = false;
  CArborApp* m_app = nullptr;
  std::deque<int> m_boxAnswers;
  std::deque<std::optional<std::string>> m_fileAnswers;
  unsigned m_buttons = 0;  // mouse buttons held by the script
  std::string m_dialogShot;  // where the next command's dialog is pictured
  std::deque<std::optional<int>> m_chargeAnswers;
};

// The program: options, start-up, the script or the event loop; the exit
// status.  The QApplication exists already.
struct BenchtopOptions {
  bool headless = false;
  std::string script;
  std::vector<std::string> arguments;  // for the command line (PATH)
};
// Parses the program's arguments; false with a usage text in `why`.
bool ParseBenchtopOptions(int argc, char** argv, BenchtopOptions& options, std::string& why);
int RunBenchtop(const BenchtopOptions& options);

}  // namespace ov::benchtop
