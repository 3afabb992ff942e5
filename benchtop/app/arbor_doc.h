// The one document class of the window program: a list of molecules with an
// active one, the plots, curves and regressions drawn with them, the sheet
// definition that lists them, the document-wide switches, and the open
// document file behind it.  Every window reaches the molecules through it,
// and every change to it ends with RefreshFrame, which refreshes the main
// frame's panels.
//
// The document file (".orvane") is read and written here: a settings card in
// the stream "Document", the sheet definition in "Sheet", the plot objects in
// "Charts" and one storage per molecule in "Molecules".  A save is whole or
// nothing: every change is made in the open document and committed once, so
// a failed or interrupted save leaves the file as it was.  Opening and saving
// other kinds of file (the rest of OnOpenDocument and OnSaveDocument) and
// DoSaveAs are seams that fail until their issues.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchtop/sheet/cell_list_set.h"
#include "benchtop/sheet/curve.h"
#include "benchtop/sheet/formula/regression.h"
#include "benchtop/sheet/plot.h"
#include "outside/davizo/docstorage.h"
#include "outside/davizo/exchange.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/services.h"
#include "platform/window/document.h"

namespace ov::benchtop {

using ov::davizo::CMolecule;

// Results of the document operations.
inline constexpr int kDone = ov::davizo::kOk;          // 10001
inline constexpr int kFailed = ov::davizo::kFailed;    // 10002
inline constexpr int kCancelled = 10003;               // by the user
inline constexpr int kSavedUnsupported = 10004;        // saved, with requests this edition cannot run

// Molecule modes (the state word of a molecule) that the document sets or tests.
inline constexpr int32_t kViewMode = 0x1000000;
inline constexpr int32_t kAddFragmentMode = 0x2000000;
inline constexpr int32_t kDeleteMode = 0x4000000;
// Minimisation: a pick in this mode switches to add-fragment mode.
inline constexpr int32_t kMinimizeMode = 64;

// Bits of document-level changes in m_updateFlags.
inline constexpr uint32_t kUpdateSwitches = 32;      // Coupled or Global Model toggled
inline constexpr uint32_t kUpdatePlotLabel = 512;    // a plot object relabelled
inline constexpr uint32_t kUpdateSheet = 2048;       // sheet definitions changed
inline constexpr uint32_t kUpdatePlots = 4096;       // plot objects added, changed or deleted

inline constexpr const char* kDocumentExtension = ".orvane";

class CArborDoc : public ov::platform::window::CDocument {
 public:
  CArborDoc();
  ~CArborDoc() override;

  // ---- lifecycle (the framework calls these)
  // A new document named by the application, with one empty active molecule,
  // marked modified.
  bool OnNewDocument() override;
  // A document file (".orvane"): read, marked not modified, titled and
  // refreshed; a file that cannot be read shows "Cannot open the Document."
  // and gives false.  Other kinds of file fail until the opening issue.
  bool OnOpenDocument(const std::string& path) override;
  // A document file (".orvane"): the document takes the path's name and base
  // path and is written (WriteDocumentFile); kDone or kSavedUnsupported
  // leave it not modified, kFailed shows "Cannot open the document to save.".
  // A document whose open file is another one is released from it first, so
  // that it is written whole to the new file.  Other kinds of file (the
  // exports) fail until the saving issue.
  int OnSaveDocument(const std::string& path) override;
  // DoSaveAs(path, replace, false): true for kDone and kSavedUnsupported.
  bool DoSave(const std::string& path, bool replace) override;
  // Saves under a path (asking for one when empty); a result code.  The
  // seam of the saving issue: kFailed until then.
  virtual int DoSaveAs(const std::string& path, bool setPath, bool documentOnly);
  // The given path is not used: the path name becomes m_basePath +
  // ".orvane", or stays empty for a document without a base path (an
  // imported one), which joins no recent-file list.
  void SetPathName(const std::string& path, bool addToRecent = true) override;
  // A modified molecule or update bit marks the document modified first; a
  // modified document asks "Save changes to <m_name>?".
  bool SaveModified() override;
  // Frees every molecule, plot, curve and regression; no active molecule.
  void DeleteContents() override;
  // Releases the document file, closes, then another document is activated
  // and the main frame repainted.
  void OnCloseDocument() override;

  // ---- molecule list
  std::string GetName() const { return m_name; }
  std::string GetBasePath() const { return m_basePath; }
  // The active molecule, or null.
  CMolecule* GetMolecule() const { return m_pActiveMolecule; }
  int GetActiveMoleculeIndex() const;
  // `molecule` must be null or one of the document's.  The previous active
  // molecule goes to view mode; a change of molecule starts a structure
  // search for the new one.
  void SetActiveMolecule(CMolecule* molecule);
  void SetActiveMoleculeByIndex(int index);
  void StepActiveMolecule(int offset);
  // A new empty molecule appended (index -1) or inserted at the index, made
  // active and returned.
  CMolecule* AddNewMolecule(int index);
  // Index -1 is the active molecule.  With confirm the user is asked first.
  void DeleteMolecule(int index, bool confirm);
  // False (the name trimmed first) for an empty name, an index outside the
  // list, or a display name another molecule has (with a message).
  bool RenameMolecule(int index, const std::string& name);
  // The same for the active molecule, without trimming, and a refresh.
  bool RenameActiveMolecule(const std::string& name);
  // A name no molecule has as display name or storage name (ignoring ASCII
  // case), whose storage form is free as well: the name itself, else the
  // name followed by "[1]", "[2]" ...; for an empty name "Molecule001",
  // "Molecule002" ...
  std::string MakeUniqueMoleculeName(const std::string& name) const;
  // Clears the mark word of every molecule; the number of molecules.
  int ResetMoleculeMarks();

  // ---- refresh and titles
  // When the main frame has no active document, this is the active one, or
  // `force`: the title becomes m_name[:active molecule's name] and the main
  // frame's caption "<edition title> - <title>".
  void UpdateTitle(bool force);
  // When the main frame has no active document or this one: repaint the
  // frame and refresh its panels; in every case the active molecule's
  // chirality marks.
  void RefreshFrame();
  uint32_t AddUpdateFlags(uint32_t bits);

  // ---- state queries
  bool IsBusy() const;
  void GetStatus(ov::davizo::CStatus& status) const;
  int32_t GetActiveMoleculeState() const;
  // Clears m_bAnimate and sets the active molecule's mode.  With `check`, a
  // return to view mode closes a document that has no file and only one
  // empty molecule.
  void SetMoleculeState(int32_t mode, bool check);
  // The next molecule of the animation becomes active (the step turns at
  // either end).
  void Animate();

  // ---- storage
  // Releases the document file and every molecule's storage in it; closes
  // the exchange stream.  Changes not committed are dropped with it.
  void CloseStorage();

  // ---- the document file (basePath + ".orvane")
  // Opens the file and its "Molecules" (unless open), reads the settings,
  // the sheet, the charts and the molecules; the first molecule becomes
  // active.  kDone, or kFailed (nothing left open) for a file that is not a
  // document, is damaged, has no "Molecules" or cannot be listed.
  int ReadDocumentFile(const std::string& basePath);
  // Writes settings, sheet, charts and molecules into the open file (opened
  // or created first) and commits it: kDone, kSavedUnsupported (a molecule
  // holds requests this edition cannot run), or kFailed when any step fails
  // or the open file is read-only; then nothing reaches the disk (a file
  // this save created is removed) and the storage is closed.  A save that
  // went clears the update word and the molecules' modified flags.
  int WriteDocumentFile(const std::string& basePath);
  // The stream "Document": cards up to the end card or the end of the
  // stream; a settings card sets the four switches (Global Model from
  // Coupled when the card has three fields), a card that breaks off ends the
  // read with what it gave.  Without the stream the switches stay.  kDone.
  int ReadDocumentSettings();
  // The stream "Document": the settings card and the end card; kDone, or
  // kFailed when the stream cannot be written.
  int WriteDocumentSettings();
  // One molecule per storage of "Molecules", named by the storage and
  // filled from it (a storage that does not read gives an empty molecule);
  // kFailed when "Molecules" cannot be listed.
  int ReadMolecules();
  // Deletes the storages of molecules no longer in the document (names
  // compared as the file compares them, without case), then writes every
  // molecule into its storage: kDone, kSavedUnsupported, or kFailed at the
  // first molecule that fails.
  int WriteMolecules();
  // The stream "Plots" of the storage "Charts": kFailed without either (a
  // document without plots); the regression fits are read, curve and plot
  // cards skipped until those objects read themselves; a stream that ends
  // before its end card, or a card that does not read, shows "Chart storage
  // is corrupted." and gives kFailed (what was read stays).
  int ReadCharts();
  // "Charts" with a stream "Plots" holding the plot objects' cards and the
  // end card: kDone, or kFailed when they cannot be written.  Curves and
  // plots cannot write their cards yet: a document holding any fails to
  // save rather than lose them.
  int WriteCharts();

  // ---- sheet definitions (entries "name=rule", split by Formula)
  // The column at columnIndex: an empty name part removes it (empty rule)
  // or replaces its rule; a name part appends a column past the end,
  // replaces name and rule, or, without a rule, renames it, copying every
  // molecule's cell and every summary cell of the old name to the new one.
  void SetColumnDefinition(int columnIndex, const std::string& entry);
  // The same for the summary row at rowIndex; a rename copies the summary
  // cells of the old row to the new one for every column.
  void SetSummaryDefinition(int rowIndex, const std::string& entry);
  // The molecule's own cell of the column at columnIndex (a plain value v
  // becomes the rule "=v"; an empty entry clears the cell).  Past the last
  // column a new column "Column N" (the first free N from 0) with the rule
  // "=" is made for it.
  void SetCellEntry(int moleculeIndex, int columnIndex, const std::string& entry);
  // The summary cell of (row, column); nothing unless both exist.
  void SetSummaryCell(int rowIndex, int columnIndex, const std::string& entry);

  // ---- data, in the order the program has always kept it
  std::vector<std::unique_ptr<CMolecule>> m_molecules;
  std::vector<std::unique_ptr<CPlot>> m_plots;
  std::vector<std::unique_ptr<CCurve>> m_curves;
  std::vector<std::unique_ptr<CRegression>> m_regressions;
  CCellListSet m_sheet;
  int32_t m_bBusy = 0;
  int32_t m_bCoupled = 1;
  int32_t m_bAnimate = 0;
  int32_t m_nAnimateStep = 1;
  int32_t m_bGlobalModel = 1;
  int32_t m_bGlobalSurfaces = 1;
  int32_t m_bGlobalCalculations = 1;
  uint32_t m_updateFlags = 0;
  CMolecule* m_pActiveMolecule = nullptr;
  std::string m_name;
  std::string m_basePath;
  std::string m_extension;
  ov::davizo::StoragePtr m_pRootStorage;
  ov::davizo::StoragePtr m_pMoleculesStorage;
  ov::davizo::CExchange m_exchange;

 private:
  int IndexOf(const CMolecule* molecule) const;
  // Another molecule than `except` has this display name (ignoring case).
  bool DisplayNameTaken(const std::string& name, const CMolecule* except) const;
};

// Text compared without regard to ASCII case, as the program compares names.
using ov::davizo::EqualNoCase;

}  // namespace ov::benchtop
