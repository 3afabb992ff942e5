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
// a failed or interrupted save leaves the file as it was.  Opening,
// importing, saving and exporting other kinds of file live in benchtop/io.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchtop/sheet/cell_list_set.h"
#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/formula/regression.h"
#include "benchtop/sheet/plots/plot.h"
#include "outside/davizo/calculations.h"
#include "outside/davizo/conformer.h"
#include "outside/davizo/docstorage.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/exchange.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/pick.h"
#include "outside/davizo/services.h"
#include "platform/window/document.h"

namespace ov::benchtop {

using ov::davizo::CMolecule;
class CDummyFrame;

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

// Display-mask bits the document reads or sets as a whole.
inline constexpr uint64_t kModelStyleMask = 0x0F40003F;  // the model-style group
inline constexpr uint64_t kShownInViewMode = 0x4000;     // drawn with the active molecule in view mode

inline constexpr const char* kDocumentExtension = ".orvane";

// Kinds of file that GetImportFileType tells apart (2 and 7 are not made).
inline constexpr int kInputFileType = 1;          // job input: keyword, title and charge lines, ENDCART
inline constexpr int kSybylMolType = 3;           // first line: an integer and "MOL"
inline constexpr int kSybylMol2Type = 4;          // a "@<TRIPOS>" line
inline constexpr int kFixedColumnType = 5;        // second line "%3d %5d %1d", 1 to 64 atoms
inline constexpr int kPdbType = 6;                // an "ATOM  " or "HETATM" line
inline constexpr int kDocumentFileType = 8;       // a compound file
inline constexpr int kReactionDatabaseType = 9;   // a name ending ".db"
inline constexpr int kPluginFormatType = 10;      // the import plug-in takes it
inline constexpr int kUnrecognisedType = 11;

class CArborDoc : public ov::platform::window::CDocument {
 public:
  CArborDoc();
  ~CArborDoc() override;

  // ---- lifecycle (the framework calls these)
  // A new document named by the application, with one empty active molecule,
  // marked modified.
  bool OnNewDocument() override;
  // By extension (benchtop/io/open_import.cpp): a document file (".orvane")
  // is read and marked not modified ("Cannot open the Document." and false
  // when it cannot be read); an old file set (".ovinput", ".ovarchive")
  // leaves the document empty; an exchange file (".oxf") is read and marked
  // not modified, false when the read ends early.  Any other file is typed
  // by GetImportFileType ("Unable to determine import file type." and false
  // for none) and imported into a new, unsaved document named after the
  // file, marked modified; an import that yields no molecule shows "Unable
  // to import <path>." and gives false.
  bool OnOpenDocument(const std::string& path) override;
  // By extension (benchtop/io/save_export.cpp), compared without case: a
  // document file (".orvane") takes the path's name and base path and is
  // written (WriteDocumentFile): kDone or kSavedUnsupported leave it not
  // modified; kFailed shows "Cannot open the document to save." and leaves
  // name, path and title as they were.  Every other extension exports
  // without renaming the document: ".ovinput" (ExportInputFile), ".db" with
  // the database-formats preference (ExportReactionDatabase), ".oxf"
  // (WriteExchangeFile), ".col" (WriteColumnFile), ".bmp", ".jpg", ".avi"
  // (the 3-D window's writers), anything else ExportMolecule.  Each gives its
  // writer's result, with its box: the success text only on success,
  // "This document contains no molecules." when it needs an active molecule
  // and there is none, "Unable to export molecule." or "Attempt to export
  // <name> failed." with kFailed; a cancelled charge question gives
  // kCancelled.
  int OnSaveDocument(const std::string& path) override;
  // DoSaveAs(path, replace, false): true for kDone and kSavedUnsupported.
  bool DoSave(const std::string& path, bool replace) override;
  // Saves under a path, asking for one when it is empty or the document was
  // not read from (or last written to) a document file: the save dialog
  // with the document type first and, unless documentOnly, the export
  // types; kCancelled when it is cancelled.  Endings cut to three letters
  // are completed (".orv", ".ovi", ".ovp"), the target is prepared
  // (CopyOrDeleteTarget) when it is another file, its folder becomes the
  // default folder, then OnSaveDocument and, with setPath, SetPathName; the
  // result of OnSaveDocument.
  virtual int DoSaveAs(const std::string& path, bool setPath, bool documentOnly);
  // The target of a save under another name, when it is a document file:
  // from a document file, the old file is copied over it whole (so that the
  // streams the job driver wrote reach it) and the document's storage is
  // closed, so that the save opens the copy; from any other document an
  // existing target is opened and emptied, to be written whole and
  // committed once.  Nothing is deleted: an export replaces its target only
  // when it has written it whole.
  void CopyOrDeleteTarget(const std::string& oldPath, const std::string& newPath);
  // The active molecule as basePath + ".ovinput": kDone or kFailed; 0
  // without an active molecule.
  int ExportInputFile(const std::string& basePath);
  // Every molecule, in list order, as a molecule card of basePath + ".db",
  // replaced whole or not at all: kDone or kFailed.
  int ExportReactionDatabase(const std::string& basePath);
  // The active molecule in the format of the path's extension (the core
  // library's ExportToFile); a mol2 file asks which charges to write first
  // (kCancelled when cancelled).  0 without an active molecule.
  int ExportMolecule(const std::string& path);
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
  // document without plots).  Curves, plots and fits are appended as their
  // cards come (a plot's curves are those of the same stream it names by
  // number), other cards are skipped; the end card or the end of the
  // stream between cards gives kDone.  A card cut short, or one its object
  // cannot read, shows "Chart storage is corrupted." and gives kFailed;
  // what was read before stays.
  int ReadCharts();
  // "Charts" with a stream "Plots": every curve card (numbered by its place
  // in m_curves), every plot card, every fit card and the end card; kDone,
  // or kFailed when they cannot be written.
  int WriteCharts();

  // ---- opening and importing (benchtop/io/open_import.cpp).  Each importer
  // gives kDone with its molecules appended, or kFailed with nothing
  // changed when it yields no molecule (the callers say so).
  // The Append command and dropped files: 1, or 0 with nothing changed (an
  // unrecognised file, a document that cannot be opened, an import that
  // yields no molecule), each with its message.
  int ImportFile(const std::string& path);
  // One of the k...Type codes above: the plug-in first, then the name
  // ".db", a compound file, then the contents.
  static int GetImportFileType(const std::string& path);
  // One molecule by the core library's ImportFromFile, made active.
  int ImportGenericFile(const std::string& path);
  // Every model of a PDB file through the loading dialog (426); the first
  // molecule becomes active.
  int ImportPdbFile(const std::string& path);
  // Molecule cards "Molecule000", "Molecule001" ... up to the first that
  // does not read; the first molecule becomes active.
  int ImportReactionDatabase(const std::string& path);
  // The plug-in's molecules, named by it or "Molecule%03d" from 0 (made
  // unique); the first molecule becomes active.
  int ImportPluginFile(const std::string& path);
  // The molecules of another document file, renamed where their names are
  // taken; the last becomes active.  kFailed when the file or its
  // "Molecules" cannot be opened.
  int AppendDocumentFile(const std::string& path);
  // Every molecule card of the stream appended, active, and renamed to a
  // free form of its stored name; other cards are skipped.  0.
  int ReadMoleculesFromStream(ov::davizo::CStream& stream);
  // After a job: the molecules of the document file's storages refreshed
  // by storage name, storages no molecule has appended (the last active);
  // kDone, or kFailed when the file or its list cannot be opened.
  int ReloadFromStorage();

  // ---- the exchange file (benchtop/io/exchange_file.cpp)
  // basePath + ".oxf", replaced whole or not at all: kDone, or kFailed
  // without an active molecule, when it cannot be created ("Cannot open
  // file "<path>" to write.") or when a write fails.  view: the first
  // molecule's view matrix (16) and offset (3).
  int WriteExchangeFile(const std::string& basePath, const double view[19]);
  // basePath + ".oxf" into this (new) document, coupled: kDone, or kFailed
  // with its message (the molecules read so far stay).
  int ReadExchangeFile(const std::string& basePath);
  // The molecules' centroids weighted by their atom counts (the origin for
  // none); the count.
  int GetAlignedCentroid(double out[3]) const;
  // The application's free document name for `title`, this document's own
  // name not counted (it is being named).
  std::string UniqueDocumentName(const std::string& title);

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

  // ---- molecule operations.  An operation "on the molecules" goes to every
  // molecule in list order while the switch named with it is set, else to
  // the active molecule; an operation "on the active molecule" goes there
  // only.  Without an active molecule either kind does nothing and gives 0,
  // false or an empty result (while its switch is set, one on the molecules
  // still reaches them all).
  //
  // Moves from the mouse, no refresh of their own (doc_moves.cpp).  On the
  // molecules (Coupled): Translate, TranslateSlice, RotateSlice, Scale and
  // ScaleSlice.  Rotate: with Coupled every molecule turns about one centre
  // (in view mode the displayed molecules' centroid, else the active
  // molecule's), without it the active molecule about its own.  Rotate and
  // Scale do nothing in a document without molecules.
  void Translate(double dx, double dy);
  void TranslateSlice(const std::string& slice, double dx, double dy);
  void Rotate(const double rotation[16]);
  void RotateSlice(const std::string& slice, const double rotation[16]);
  void Scale(double factor);
  void ScaleSlice(const std::string& slice, double factor);
  // Every molecule, whatever the switch.
  void TranslateAll(double dx, double dy);
  void RotateAllAbout(const double rotation[16], const double centre[3]);
  // On the active molecule.
  void RotateBond(double angle);
  void TranslateBond(double distance);
  void RotateSegment(const double rotation[16]);
  void TranslateSegment(double dx, double dy);
  // The picked plot: the top of the active molecule's pick stack, or the
  // plot of a picked curve.  A move marks the plot objects changed (update
  // bit 4096): the plot's transform is saved with the document.
  void ScalePlot(double factor);
  void TranslatePlot(double dx, double dy);
  void RotatePlot(const double rotation[16]);
  CPlot* GetPickedPlot() const;

  // Geometry (doc_moves.cpp).  GetCentroid: the molecules' centroids
  // weighted by their atom counts (0 for a total of 0), returning the total;
  // GetDisplayedCentroid the same over the molecules shown in view mode and
  // the active one.  GetBounds: each range from (largest double, minus
  // largest double) over the molecules' ranges.  GetRadius: the largest
  // radius of a molecule or a plot, 0 for an empty document.  GetViewFrame:
  // the frame of the document's first hidden 3-D view, or null.
  int GetCentroid(double out[3]) const;
  int GetDisplayedCentroid(double out[3]) const;
  void GetBounds(double x[2], double y[2], double z[2]) const;
  double GetRadius() const;
  CDummyFrame* GetViewFrame() const;

  // Picks from the 3-D window (doc_picks.cpp).  HandlePick: in minimisation
  // mode with the main window shown, add-fragment mode first; a delete pick
  // (the Delete key, or delete mode) on a plot or curve removes it (update
  // bit 4096) and gives 1; otherwise the active molecule's pick, its pick
  // stack's labels pushed onto the other molecules under Global Model, a
  // structure search when the molecule changed (bit 1); its result.
  int HandlePick(const ov::davizo::CPickRecord& record, int hits);
  int HandleDoublePick(const ov::davizo::CPickRecord& record, int hits);
  // Pushes, in label order, the molecule's entity of each label, else the
  // plot object of that name (empty labels name nothing).
  void PushStackLabels(CMolecule* molecule, const std::vector<std::string>& labels);
  // The active molecule's pick stack cleared, then RefreshFrame; the second
  // also forgets its undo steps.
  void ClearPickStack();
  void ClearPicksAndUndo();

  // Display, structure and labels (doc_display.cpp), without a refresh
  // unless said.  On the molecules (Global Model): SetShowFlags,
  // ClearShowFlags, SetModelStyle (the model-style group cleared first),
  // SetEntityColor, ClearEntityShow.  ToggleShowFlags under Global Model
  // gives every molecule the inverse of the active molecule's bits, else
  // toggles the active molecule's.
  void SetShowFlags(uint64_t mask);
  void ClearShowFlags(uint64_t mask);
  void SetModelStyle(uint64_t mask);
  void ToggleShowFlags(uint64_t mask);
  void SetEntityColor(uint32_t color);
  void ClearEntityShow(uint64_t mask);
  // On the molecules (Global Model), with a message of the total: the
  // number of hydrogens added, of new peptides.
  int AddHydrogens();
  int RegisterPeptides();
  // On the active molecule.
  void GroupActiveMolecule();
  int FindLigands();
  int UpdateBonds();
  int DeleteExtraneous(int* count);
  void UpdateChirality();
  void Clear();
  void Undo();  // then RefreshFrame
  bool CanUndo() const;
  // Fewer than 101 atoms and tautomers to make.
  bool HasTautomers() const;
  void Terminate(int first, int last);
  // The text of the active molecule's output stream; none without an
  // active molecule.
  std::optional<std::string> GetOutput(const std::string& stream) const;
  // Labels the top of the active molecule's pick stack with the trimmed
  // text: a plot object through RenamePlotObject, another entity through
  // its molecule; with nothing picked the active molecule is renamed.  A
  // label that took ends with RefreshFrame and the views updated.
  // SetEntityLabel does the same for the given entity (null: the active
  // molecule) and says whether the label took.
  void SetPickedLabel(const std::string& text);
  bool SetEntityLabel(ov::davizo::CEntity* entity, const std::string& text);

  // Surfaces (doc_surfaces.cpp).  AddSurface under Global Surfaces gives
  // every molecule the same new surface ("Surface%d", the first number no
  // molecule's list holds, centred on GetCentroid), else the active
  // molecule one it names itself.  DeleteSurface on the molecules (Global
  // Surfaces), no refresh.  SetSurfaceDisplay: see doc_surfaces.cpp; 10001.
  // SetSurfaceRange: under Global Surfaces with more than one molecule on
  // every molecule, and without limits the common range of their values
  // (floats from the largest single float) shared by all; else on the
  // active molecule; then RefreshFrame.  The last five act on the molecules
  // (Global Surfaces), then RefreshFrame; nothing without an active
  // molecule.
  void AddSurface(const std::string& request);
  void DeleteSurface(const std::string& label);
  int SetSurfaceDisplay(int index, bool show);
  void SetSurfaceRange(const std::string& label, const float* minimum, const float* maximum);
  void SetSurfaceStyle(const std::string& label, int32_t style);
  void SetSurfaceMapProperty(const std::string& label, int32_t property);
  void SwapSurfacePhase(const std::string& label);
  void SetSurfaceIsoValue(const std::string& label, double value);
  void SetSurfaceFrame(const std::string& label, int32_t frame);

  // Calculations and values (doc_calculations.cpp).  SetCalculations on the
  // molecules (Global Calculations), then RefreshFrame; the others on the
  // active molecule.  GetCalculations is false without one.
  std::string GetAnalysisLevel() const;
  bool GetCalculations(ov::davizo::CCalculations& out) const;
  void SetCalculations(const ov::davizo::CCalculations& request);
  void OnMoleculeValue(ov::davizo::CStatus& status);
  void OnMoleculeCheck(double value);

  // Point group and alignment (doc_symmetry.cpp, doc_align.cpp).
  // FindPointGroup: the active molecule's point group by the symmetry
  // library, in its display form ("C2v", "D*h"), and true; false without an
  // active molecule (text unchanged), for a molecule without atoms (text
  // "Molecule contains no atoms."), when the arrays cannot be had (a
  // message, text "Out of memory. Cannot find symmetry.") and when the
  // search ends early (its lines in the error log).  GetPointGroupPane: the
  // status pane's text, the result of FindPointGroup or three blanks, kept
  // for each molecule until its geometry changes (moves of the whole
  // molecule keep it): the search is slow on large molecules and the pane
  // asks at every update.
  bool FindPointGroup(std::string& text) const;
  std::string GetPointGroupPane() const;
  // Aligns every molecule on the atoms marked for alignment in the active
  // one (a least-squares rigid fit by the alignment library) and couples
  // the document; nothing for one molecule.  Messages: the library is
  // missing; the marked atoms allow no alignment (the molecules still take
  // their identity matrices); a molecule refused its matrix.
  void AlignMolecules();
  // The alignment library's copy of molecule `index` (its handle, null when
  // the library is missing, with a message); for the active molecule the
  // alignment marks of its atoms go into `marks`.
  void* BuildAlignMolecule(ov::davizo::CConformer& conformer, int index, bool isActive, int* marks);

  // ---- the scene and its plots (scene.cpp)
  // Draws the document under the names (frame, document) and its plots
  // under (frame, document, active molecule): in view mode the molecules
  // shown in view mode and the active one, else the active one only; the
  // plots from the last to the first.  Non-zero when something was drawn
  // or the animation stepped (unless the pick flag is set); 0 while the
  // main frame holds the scene, and without an active molecule (nothing
  // drawn then).
  int DrawScene(bool fullQuality, bool pick);
  // One plot with the column values of every molecule.
  void DrawXYPlot(CPlot& plot);
  void DrawXYZPlot(CPlot& plot);

  // ---- plot objects (plot_objects.cpp)
  // One value per molecule, in molecule order, of a column: the row numbers
  // for the empty name, NaN for every molecule for a column the sheet does
  // not hold; else each molecule's own rule for the column or the column's
  // rule, through the formula evaluator, NaN for no rule, an error or a
  // result that is not wholly a number.
  std::vector<double> GetColumnValues(const std::string& column);
  // Positive weights: 1.0 each for the empty name; else the column's
  // absolute values with NaN as 0, every 0 then the smallest positive value
  // (all 1.0 when none is positive).
  std::vector<double> GetErrorValues(const std::string& column);
  // "Curve%d", "Plot%d" or "Fit%d" for a curve, plot or fit kind, the first
  // number from 1 no plot object has; "Unknown" for any other kind.  The
  // two-word form takes the kind and its sub-kind (the high half).
  std::string MakeUniquePlotObjectName(uint64_t kind) const;
  std::string MakeUniquePlotObjectName(uint32_t kind, uint32_t subKind) const {
    return MakeUniquePlotObjectName(ov::davizo::MakeKind(kind, subKind));
  }
  // The first curve, then plot, then fit of that name (ASCII case ignored).
  ov::davizo::CEntity* FindPlotObject(const std::string& name) const;
  // A new name that another plot object has is refused with a message; an
  // unchanged name is refused silently; otherwise the object takes it and
  // update bit 512 is set.
  bool RenamePlotObject(ov::davizo::CEntity* object, const std::string& name);
  // The delete of a pick: the entity deletes itself (with the curves only
  // it held), the molecules forget the deleted on their pick stacks,
  // RefreshFrame, and the plots and curves marked deleted are destroyed.
  void RemoveDeletedObjects(ov::davizo::CEntity* entity);
  // The document's picking name (its second level).
  uint32_t GetPickHandle() const { return m_pickHandle.Get(); }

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
  // The one road of every operation on the molecules: `call` on each
  // molecule in list order while `all` (the governing switch) is set, else
  // on the active molecule, if any.
  template <class Call>
  void ForMolecules(int32_t all, Call call) {
    if (all) {
      for (auto& m : m_molecules) call(*m);
    } else if (m_pActiveMolecule) {
      call(*m_pActiveMolecule);
    }
  }
  // Under Global Model, the labels of the active molecule's pick stack onto
  // every other molecule's.
  void ShareStackLabels(const CMolecule& active);
  void ForSurfaces(const std::function<void(ov::davizo::CGraphics&)>& call);
  // The count of `grow` over the molecules (Global Model), reported in the
  // text `all` (count, molecules) or `one` (count).
  int GrowOnMolecules(int (CMolecule::*grow)(), const char* all, const char* one);
  int IndexOf(const CMolecule* molecule) const;
  // The document file basePath + ".orvane" and its "Molecules", opened
  // unless open; false (nothing left open) when either fails.
  bool OpenMoleculesStorage(const std::string& basePath);
  // The end of an import that found the document with `before` molecules:
  // kFailed when it added none, else the first molecule active, the
  // document modified and titled, kDone.
  int EndImport(size_t before);
  // `call` on each storage of "Molecules" in the file's order; false when
  // they cannot be listed.
  bool ForEachMoleculeStorage(const std::function<void(const ov::davizo::StoragePtr&)>& call);
  // Another molecule than `except` has this display name (ignoring case).
  bool DisplayNameTaken(const std::string& name, const CMolecule* except) const;
  ov::davizo::PickHandle m_pickHandle{this, ov::davizo::HandleKind::Document};
  // The pane's point group per molecule: (geometry count, text).
  mutable std::map<const CMolecule*, std::pair<uint64_t, std::string>> m_pointGroups;
};

namespace hooks {
// Tests: the point group's arrays cannot be allocated.
void set_point_group_allocation_fails(bool fail);
}  // namespace hooks

// Text compared without regard to ASCII case, as the program compares names.
using ov::davizo::EqualNoCase;

}  // namespace ov::benchtop
