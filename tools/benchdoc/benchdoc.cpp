/*
 * Runs a list of words as a script, left to right, against one application object that lives for
 * the whole call. Words that create or open a document, and the import-type query, are handled
 * first; the others must be in a table of known words and then act on whichever document is active
 * at that moment. Results go to one stream and complaints to the other, and the first word that
 * fails ends the run with 1 or 2, leaving the later words unrun. Message boxes raised on the way
 * are caught by a hook that prints them and supplies an answer.
 */
#include "tools/benchdoc/benchdoc.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/main_frame.h"
#include "outside/davizo/services.h"
#include "platform/window/message_box.h"

namespace ov::benchdoc {

namespace bt = ov::benchtop;
namespace win = ov::platform::window;
using ov::davizo::QuoteString;

namespace {

// Puts the previous message-box hook back however the run ends.
class BoxHook {
 public:
  // The initializer saves the current hook before the body installs the new one. In the other
  // order the destructor would put the new hook back instead of the old.
  explicit BoxHook(win::hooks::MessageBoxHook hook) : m_before(win::hooks::message_box()) {
    win::hooks::set_message_box(std::move(hook));
  }
  ~BoxHook() { win::hooks::set_message_box(m_before); }

 private:
  win::hooks::MessageBoxHook m_before;
};

// Accepts a word only if the conversion consumes all of it: "-1" gives -1, while "1x" stops at the
// x and gives nothing. An empty word, a leading blank or plus sign, and a value outside the range
// of int give nothing too.
std::optional<int> integer(const std::string& word) {
  int value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

const char* truth(bool b) { return b ? "TRUE" : "FALSE"; }

// The framework hands the document full paths.
std::string full_path(const std::string& path) {
  // The error_code form keeps a failure from throwing; the path is then passed on as it was typed.
  // A relative path is resolved against the current directory, and the file need not exist.
  std::error_code ec;
  const auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

// The document's switch of that name, or null.
int32_t* switch_named(bt::CArborDoc& doc, const std::string& name) {
  // Names must match in case. The result points into the document, so the caller can both write
  // through it and compare its address to tell which switch it got.
  if (name == "Coupled") return &doc.m_bCoupled;
  if (name == "GlobalModel") return &doc.m_bGlobalModel;
  if (name == "GlobalSurfaces") return &doc.m_bGlobalSurfaces;
  if (name == "GlobalCalculations") return &doc.m_bGlobalCalculations;
  return nullptr;
}

// The sheet definition and the molecules' own cells, as the sheet's formula
// display writes a header: the quoted name followed by the rule.
void print_sheet(const bt::CArborDoc& doc, std::ostream& out) {
  using ov::davizo::QuoteString;
  const auto& sheet = doc.m_sheet;
  // Nothing is written between name and rule, because the rule text brings its own equals sign:
  // the name E with the rule =@energy prints as "E"=@energy.
  for (int j = 0; j < sheet.m_titles.GetSize(); ++j)
    out << "column " << j << " " << QuoteString(sheet.m_titles.GetName(j)) << sheet.m_titles.GetRule(j) << "\n";
  for (int i = 0; i < sheet.m_labels.GetSize(); ++i)
    out << "summary " << i << " " << QuoteString(sheet.m_labels.GetName(i)) << sheet.m_labels.GetRule(i) << "\n";
  // Entries hold the names of their column and row, not indices, so the cell entered as row 0,
  // column 0 can print as scell "E" "Totals"=@sum(E).
  for (const auto& e : sheet.m_calculator.GetEntries())
    out << "scell " << QuoteString(e.name) << " " << QuoteString(e.row) << e.rule << "\n";
  for (size_t m = 0; m < doc.m_molecules.size(); ++m)
    for (const auto& e : doc.m_molecules[m]->GetCells().GetEntries())
      out << "cell " << m << " " << QuoteString(doc.m_molecules[m]->GetName()) << " " << QuoteString(e.name) << e.rule
          << "\n";
}

}  // namespace

int run_benchdoc(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  bt::CArborApp app;
  if (!app.InitInstance()) {
    err << "benchdoc: the application did not start\n";
    return 1;
  }
  // Answer for the next message box only; empty means the default for that kind of box.
  std::optional<int> nextAnswer;
  // The lambda refers to nextAnswer and out, so the hook object is declared after nextAnswer and
  // is destroyed, restoring the old hook, before it. The application outlives the hook: boxes
  // raised while it starts or is torn down go to the previous hook.
  const BoxHook boxes([&](const std::string& text, unsigned flags) {
    out << "box: " << text << "\n";
    // The mask leaves only the button set, so other bits in the flags, such as an icon, cannot
    // upset the comparison. Without a prepared answer, a question with Yes and No gets No and any
    // other box gets OK.
    const int type = static_cast<int>(flags & win::MB_TYPEMASK);
    int answer = type == win::MB_YESNO || type == win::MB_YESNOCANCEL ? win::IDNO : win::IDOK;
    if (nextAnswer) answer = *nextAnswer;
    nextAnswer.reset();
    return answer;
  });

  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The next argument, or nothing (with a message) when it is missing.
    const auto argument = [&]() -> std::optional<std::string> {
      // Advances the index of the main loop, so an argument is consumed here and is not run as a
      // word afterwards, even if it is spelled like one.
      if (i + 1 < words.size()) return words[++i];
      err << "benchdoc: " << word << " needs an argument\n";
      return std::nullopt;
    };
    // Either failure has already printed its message when this returns empty, so callers just
    // return 2.
    const auto number = [&]() -> std::optional<int> {
      const auto text = argument();
      if (!text) return std::nullopt;
      const auto n = integer(*text);
      if (!n) err << "benchdoc: " << word << ": \"" << *text << "\" is not a whole number\n";
      return n;
    };
    if (word == "new") {
      if (!app.OnFileNew()) {
        err << "benchdoc: no new document\n";
        return 1;
      }
      continue;
    }
    if (word == "open") {
      const auto path = argument();
      if (!path) return 2;
      if (!app.OpenDocumentFile(full_path(*path))) {
        err << "benchdoc: " << *path << ": Cannot open the Document.\n";
        return 1;
      }
      continue;
    }
    if (word == "type") {
      const auto path = argument();
      if (!path) return 2;
      // Needs no open document, and the path goes in as typed.
      out << bt::CArborDoc::GetImportFileType(*path) << "\n";
      continue;
    }
    if (word == "openfile") {
      const auto path = argument();
      if (!path) return 2;
      if (!app.OpenFile(full_path(*path))) {
        err << "benchdoc: " << *path << ": not opened\n";
        return 1;
      }
      continue;
    }
    // A word handled below must also be listed here, or it is refused as unknown. The check comes
    // before the document lookup so that a misspelled word gives 2 even with nothing open, while a
    // known word without a document gives 1.
    static const char* const kWords[] = {"append", "reload", "oxf", "modes", "atoms", "add",    "addfile", "rename", "delete", "active",   "step",
                                         "animate", "unique", "names",  "title",  "caption",  "busy",
                                         "view",   "save",    "close",  "switch", "switches", "column",
                                         "summary", "cell",   "scell",  "sheet"};
    if (std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) {
      err << "benchdoc: unknown word \"" << word << "\"\n";
      return 2;
    }
    // Fetched again for each word, since new, open, openfile and view can change which document is
    // active.
    bt::CArborDoc* doc = bt::GetActiveDoc();
    if (!doc) {
      err << "benchdoc: " << word << ": no open document\n";
      return 1;
    }
    if (word == "append") {
      const auto path = argument();
      if (!path) return 2;
      out << doc->ImportFile(full_path(*path)) << "\n";
    } else if (word == "reload") {
      out << doc->ReloadFromStorage() << "\n";
    } else if (word == "oxf") {
      const auto base = argument();
      if (!base) return 2;
      // The first molecule's view, as the export hands it over.
      double view[19] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
      // Without molecules the initial values stand: the identity matrix in elements 0 to 15 and a
      // zero offset in 16 to 18.
      if (!doc->m_molecules.empty()) {
        doc->m_molecules.front()->GetViewMatrix(view);
        doc->m_molecules.front()->GetViewOffset(view + 16);
      }
      out << doc->WriteExchangeFile(full_path(*base), view) << "\n";
    } else if (word == "modes" || word == "atoms") {
      const bt::CMolecule* m = doc->GetMolecule();
      if (!m) {
        err << "benchdoc: " << word << ": no active molecule\n";
        return 1;
      }
      char line[200];
      if (word == "modes") {
        for (const auto& mode : m->GetModes()) {
          out << QuoteString(mode.GetFrequency()) << " " << QuoteString(mode.GetLabel()) << " "
              << mode.GetVectors().size();
          for (const auto& v : mode.GetVectors()) {
            std::snprintf(line, sizeof line, " %.9g %.9g %.9g", v.x, v.y, v.z);
            out << line;
          }
          out << "\n";
        }
      } else {
        for (int i = 0; i < m->NumberOfAtoms(); ++i) {
          const auto& a = m->GetAtom(i);
          // Seventeen significant digits are enough to read a double back exactly, so a reader of
          // the output can check sums of coordinates closely.
          std::snprintf(line, sizeof line, "%d %.17g %.17g %.17g\n", a.z, a.xyz[0], a.xyz[1], a.xyz[2]);
          out << line;
        }
      }
    } else if (word == "add") {
      doc->AddNewMolecule(-1);
    } else if (word == "addfile") {
      const auto path = argument();
      if (!path) return 2;
      // The molecule joins the document before the file is read, so it is already there, without
      // its contents, when the import fails and the run ends.
      bt::CMolecule* molecule = doc->AddNewMolecule(-1);
      if (molecule->ImportFromFile(*path) != bt::kDone) {
        err << "benchdoc: cannot read " << *path << ": " << molecule->GetError() << "\n";
        return 1;
      }
      // The import filled the molecule directly, after the document had added it empty, so the
      // frame is refreshed as a separate step.
      doc->RefreshFrame();
    } else if (word == "rename") {
      const auto index = number();
      if (!index) return 2;
      const auto name = argument();
      if (!name) return 2;
      out << truth(doc->RenameMolecule(*index, *name)) << "\n";
    } else if (word == "delete") {
      const auto index = number();
      if (!index) return 2;
      // The answer is optional: the next word is taken only if it is ok or cancel. In "delete -1
      // names" the word names stays for the main loop.
      if (i + 1 < words.size() && (words[i + 1] == "ok" || words[i + 1] == "cancel"))
        nextAnswer = words[++i] == "ok" ? win::IDOK : win::IDCANCEL;
      doc->DeleteMolecule(*index, true);
      // Drops an answer that no box used, which would otherwise reply to a box of some later word.
      nextAnswer.reset();
    } else if (word == "active" || word == "step") {
      const auto n = number();
      if (!n) return 2;
      if (word == "active")
        doc->SetActiveMoleculeByIndex(*n);
      else
        doc->StepActiveMolecule(*n);
    } else if (word == "animate") {
      const auto n = number();
      if (!n) return 2;
      std::string line;
      // The index is noted after each step, so the starting one is not printed. A count of zero or
      // less prints an empty line.
      for (int k = 0; k < *n; ++k) {
        doc->Animate();
        line += (k ? " " : "") + std::to_string(doc->GetActiveMoleculeIndex());
      }
      out << line << "\n";
    } else if (word == "unique") {
      const auto name = argument();
      if (!name) return 2;
      out << doc->MakeUniqueMoleculeName(*name) << "\n";
    } else if (word == "names") {
      std::string line;
      for (const auto& m : doc->m_molecules) line += (line.empty() ? "" : " ") + m->GetName();
      out << line << "\n";
    } else if (word == "title") {
      out << doc->GetTitle() << "\n";
    } else if (word == "caption") {
      out << app.GetMainWnd()->GetCaption() << "\n";
    } else if (word == "busy") {
      out << truth(doc->IsBusy()) << "\n";
    } else if (word == "view") {
      // This may close the document, so doc must not be used after the call.
      app.GetMainWnd()->SetMode(bt::kViewMode, true);
    } else if (word == "save") {
      const auto path = argument();
      if (!path) return 2;
      const std::string full = full_path(*path);
      const int result = doc->OnSaveDocument(full);
      // kSavedUnsupported counts as a successful save. The document takes the new path only after
      // this check, so a failed save does not rename it.
      if (result != bt::kDone && result != bt::kSavedUnsupported) {
        err << "benchdoc: cannot save " << *path << "\n";
        return 1;
      }
      doc->SetPathName(full, false);
    } else if (word == "close") {
      doc->CloseStorage();
    } else if (word == "switch") {
      const auto name = argument();
      if (!name) return 2;
      // Looked up before the number is read, so an unknown name is the mistake reported when both
      // arguments are wrong.
      int32_t* value = switch_named(*doc, *name);
      if (!value) {
        err << "benchdoc: switch: no switch \"" << *name << "\"\n";
        return 2;
      }
      const auto n = number();
      if (!n) return 2;
      if (*n != 0 && *n != 1) {
        err << "benchdoc: switch: " << *n << " is neither 0 nor 1\n";
        return 2;
      }
      *value = *n;
      // Only these two switches raise the update flag; the two others are just stored.
      if (value == &doc->m_bCoupled || value == &doc->m_bGlobalModel) doc->AddUpdateFlags(bt::kUpdateSwitches);
    } else if (word == "switches") {
      out << "Coupled=" << doc->m_bCoupled << " GlobalSurfaces=" << doc->m_bGlobalSurfaces
          << " GlobalCalculations=" << doc->m_bGlobalCalculations << " GlobalModel=" << doc->m_bGlobalModel << "\n";
    } else if (word == "column" || word == "summary") {
      const auto index = number();
      if (!index) return 2;
      const auto text = argument();
      if (!text) return 2;
      if (word == "column")
        doc->SetColumnDefinition(*index, *text);
      else
        doc->SetSummaryDefinition(*index, *text);
    } else if (word == "cell" || word == "scell") {
      // For cell the first number is the molecule and the second the column; for scell they are
      // the summary row and the column. Both are read before the text.
      const auto first = number();
      if (!first) return 2;
      const auto second = number();
      if (!second) return 2;
      const auto text = argument();
      if (!text) return 2;
      if (word == "cell")
        doc->SetCellEntry(*first, *second, *text);
      else
        doc->SetSummaryCell(*first, *second, *text);
    } else if (word == "sheet") {
      print_sheet(*doc, out);
    }
  }
  return 0;
}

}  // namespace ov::benchdoc
