// The molecule model of the core library: atoms (atomic number, position in
// Angstrom, label and three kinds of atomic charge), bonds, charge and
// multiplicity, the title and keyword block of an input file, and the state
// the main window keeps per molecule (mode word, modified flags, a mark word,
// the 64-bit display mask).  It reads and writes itself as one card of a card
// stream, as the stream "Molecule" of its storage in the document file, as a
// job input file, and in the formats of Open Babel.
//
// Results are the main window's codes: kOk 10001, kFailed 10002.  Geometry
// queries return -1 on failure; a charge that is not known reads +infinity.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "outside/davizo/card.h"
#include "outside/davizo/cell_list.h"
#include "outside/davizo/docstorage.h"
#include "outside/davizo/stream.h"
#include "outside/davizo/calculations.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/exchange.h"
#include "outside/davizo/mode.h"
#include "outside/davizo/graphics.h"
#include "outside/davizo/objects.h"
#include "outside/davizo/pick.h"

namespace ov::davizo {

inline constexpr int kOk = 10001;
inline constexpr int kFailed = 10002;
inline constexpr double kNoCharge = std::numeric_limits<double>::infinity();

struct CAtom {
  int32_t z = 0;
  double xyz[3] = {0, 0, 0};  // Angstrom
  std::string label;
  double electrostatic = kNoCharge;
  double mulliken = kNoCharge;
  double npa = kNoCharge;
  // Not stored in the molecule's card yet: a mass number (0 for the
  // natural mixture), the frozen mark, the dummy type of an atom of atomic
  // number 0 (7: a ligand point) and the chirality (1 R, 2 S, else none).
  int32_t massNumber = 0;
  bool frozen = false;
  int32_t dummyType = 0;
  int32_t chirality = 0;
  // The alignment order given by picks in align mode (0 for none), not
  // stored.
  int32_t align = 0;
};

// The mode word of a molecule in which picks mark atoms for alignment.
inline constexpr int32_t kAlignMode = 0x100000;

struct CBond {
  int32_t a = 0, b = 0;  // atom indices from 0
  int32_t order = 1;
};

// The status-bar record of a molecule.
struct CStatus {
  int32_t state = 0;  // mode word
  uint8_t readOnly = 0;
  uint8_t busy = 0;
  int32_t atomCount = 0;
  std::string text;   // the main frame's first status pane
  std::string value;  // the action bar's value field
  void Clear() { *this = CStatus{}; }
};

class CMolecule {
 public:
  // `name` is the display name; the storage name is the same name made fit
  // for the document file (storage_name_for).
  explicit CMolecule(const std::string& name);
  ~CMolecule();
  CMolecule(const CMolecule&) = delete;
  CMolecule& operator=(const CMolecule&) = delete;

  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name);
  const std::string& GetStorageName() const { return m_storageName; }

  // Contents.
  int NumberOfAtoms() const { return static_cast<int>(m_contents.atoms.size()); }
  const CAtom& GetAtom(int i) const { return m_contents.atoms[static_cast<size_t>(i)]; }
  void AddAtom(const CAtom& atom);
  // Atom i's atomic number (0 for no such atom), position (false for no
  // such atom), frozen flag and alignment mark (0 for no such atom); bond
  // i's type (its order, 0 for no such bond).
  int GetAtomNumber(int i) const;
  bool GetAtomXYZ(int i, double out[3]) const;
  bool GetAtomFrozen(int i) const;
  int GetAtomAlign(int i) const;
  int GetLinkType(int i) const;
  // Advanced by every edit of atoms or bonds (a number no other geometry of
  // any molecule has had), kept by moves of the whole molecule: a result
  // computed from the atoms holds while it is unchanged.
  uint64_t GetGeometryCount() const { return m_geometry; }
  // The charges of atom i; +infinity when not known (or no such atom).
  double GetAtomElectrostatic(int i) const;
  double GetAtomMulliken(int i) const;
  double GetAtomNPA(int i) const;
  int NumberOfBonds() const { return static_cast<int>(m_contents.bonds.size()); }
  const CBond& GetBond(int i) const { return m_contents.bonds[static_cast<size_t>(i)]; }
  // False (nothing added) unless a and b are two different atoms.
  bool AddBond(int a, int b, int order);
  int GetCharge() const { return m_contents.charge; }
  void SetCharge(int charge);
  int GetMultiplicity() const { return m_contents.multiplicity; }
  void SetMultiplicity(int multiplicity);
  const std::string& GetTitle() const { return m_contents.title; }
  void SetTitle(const std::string& title);
  // The keyword block of an input file, its lines joined by '\n'.
  const std::string& GetKeywords() const { return m_contents.keywords; }
  void SetKeywords(const std::string& keywords);
  // Empties atoms, bonds, title and keywords (names, state, mask and cells
  // stay).
  void DeleteContents();

  // The molecule's own cells of the spreadsheet: column name -> the rule
  // entered for this molecule (storage name "Cells").
  CCellList& GetCells() { return m_cells; }
  const CCellList& GetCells() const { return m_cells; }

  // State the window keeps.
  int32_t GetState() const { return m_state; }
  void SetState(int32_t state) { m_state = state; }
  // Modified flags: bits OR-ed in by edits (1 for the contents), cleared by
  // a save of the molecule.
  uint32_t GetModified() const { return m_modified; }
  void SetModified(uint32_t bits) { m_modified |= bits; }
  uint32_t GetMark() const { return m_mark; }
  void SetMark(uint32_t mark) { m_mark = mark; }
  // The display mask: GetShow gives it AND-ed with the argument.
  uint64_t GetShow(uint64_t mask) const { return m_show & mask; }
  void SetShow(uint64_t mask) { m_show |= mask; }
  void ClearShow(uint64_t mask) { m_show &= ~mask; }
  void ToggleShow(uint64_t mask) { m_show ^= mask; }
  void GetStatus(CStatus& status) const;

  // Geometry.  GetCentroid: the mean position (0 without atoms), returning
  // the atom count.  GetBounds: each range as (minimum, maximum); -1 without
  // atoms, else 0.  DeltaRotateGlobal: every atom p becomes the row vector
  // (p, 1) times the 4 x 4 matrix m (16 doubles, row by row, translation in
  // row 3).
  int GetCentroid(double out[3]) const;
  int GetBounds(double x[2], double y[2], double z[2]) const;
  void DeltaRotateGlobal(const double m[16]);
  // The same move, refused (false, nothing changed) when the matrix holds a
  // value that is not finite.
  bool SetPosition(const double m[16]);
  // Slices are not kept: recorded only (GetCoreCalls).
  void UpdateSlices(const double centre[3]);
  // Chirality marks are not kept yet: nothing to update.  The requests are
  // counted, so that callers' tests see when they were made.
  int UpdateChirality() {
    ++m_chiralityUpdates;
    return 0;
  }
  int GetChiralityUpdates() const { return m_chiralityUpdates; }
  // No minimisation runs in this library yet: Minimize (with the keyword
  // text of the method) starts none, MinimizeUpdate has no step to apply.
  // A minimiser reports each step through the step handler (services.h).
  bool MinimizeActive() const { return false; }
  int Minimize(const std::string& keywords) {
    (void)keywords;
    return 0;
  }
  void MinimizeUpdate() {}

  // One card 0xBD000160 holds the whole molecule, its cells as trailing
  // fields (a card without them reads with no cells).  PutToStream writes it
  // at the stream's position (true when every byte went); GetFromStream
  // reads the next card (0xBD000160 or 0xBD0001B0) into this molecule: kOk,
  // or kFailed with the molecule left empty and a line in the error log.
  bool PutToStream(CStream& stream) const;
  int GetFromStream(CStream& stream);

  // The molecule's storage in the document file.  PutToStorage keeps the
  // storage and writes its streams "Molecule" and "Cells"; the streams of
  // the job driver beside them (Input, Output, Archive ...) are never
  // touched; it clears the modified flags.  GetFromStorage keeps the storage
  // and reads "Molecule", or, when there is none, the atoms, title and
  // keywords of the job input "Input", and then the cells of "Cells" when
  // there is that stream; a molecule read whole is not modified.  Both kOk
  // or kFailed.  The storage stays open until Release.
  int PutToStorage(const StoragePtr& storage);
  int GetFromStorage(const StoragePtr& storage);
  const StoragePtr& GetStorage() const { return m_storage; }
  void Release() { m_storage.reset(); }

  // Job input files.  ReadInput: the keyword block, title, charge and
  // multiplicity and Cartesian block from the stream's position; non-zero
  // when a molecule was read, else 0 with the molecule left empty.
  // PutToFile: writes base + ".ovinput"; kOk or kFailed.
  int ReadInput(CStream& stream);
  int PutToFile(const std::string& base) const;

  // Other files.  ImportFromFile: the first molecule of a document file
  // (its name kept), a job input file by the reader above, and
  // SYBYL mol2, PDB, MDL SD and XYZ files through Open Babel (by extension,
  // else by contents); kOk or kFailed (molecule left empty).  GetFromPDB:
  // model `model` (from 1) of a PDB file; the number of models, 0 when the
  // file holds none or not that one.  ExportToFile: by extension .mo2 and
  // .mol2 (with the charges chosen in miscPrefs), .pdb, .sdf, .xyz and .mac
  // through Open Babel, .ovinput through PutToFile, and .txt, .ovarchive
  // and .ovproparc as the bytes of the molecule's stream "Output",
  // "Archive" or "PropertyArchive" (kFailed without that stream); kOk, or
  // kFailed for another extension or a failed write.  A file is replaced
  // only once it is written whole.
  int ImportFromFile(const std::string& path);
  int GetFromPDB(const std::string& path, int model);
  int ExportToFile(const std::string& path) const;

  // ---- Vibrational modes, kept in the molecule card after the cells.
  int NumberOfModes() const { return static_cast<int>(m_contents.modes.size()); }
  const std::vector<CMode>& GetModes() const { return m_contents.modes; }
  void AddMode(CMode mode);
  void ClearModes();

  // ---- The view of the molecule (not stored): a 4 x 4 matrix, row by row,
  // and an offset; identity and zero in a new molecule.
  void GetViewMatrix(double out[16]) const;
  void SetViewMatrix(const double matrix[16]);
  void GetViewOffset(double out[3]) const;
  void SetViewOffset(const double offset[3]);

  // ---- The exchange file (exchange.h).  WriteMolState: the state record
  // (the first model-style bit of 0x1 ... 0x10 as code 0 ... 4, 3 without
  // one; display bits 64 and 128; the view matrix as floats; the title).
  // WriteVibrationRec: the vibration record (each mode as "frequency
  // label", then every mode's vectors as floats).  PutToExchange: the
  // molecule record, its atoms in Angstrom relative to `centre` and turned
  // back by the default exchange orientation, then the 19 doubles of
  // `view`.  All kOk or kFailed.  GetFromExchange reads the body of a
  // molecule record whose header was read: kOk with the display name set
  // and the atoms in the exchange frame, or kFailed (molecule left empty)
  // for a body cut short or unsound.  SetupFromExchange turns every atom q
  // into (q, 1) . orientation, the program's orientation at read time.
  int WriteMolState(CExchange& exchange) const;
  int WriteVibrationRec(CExchange& exchange) const;
  int PutToExchange(CExchange& exchange, int number, const double centre[3], const double view[19]) const;
  int GetFromExchange(CExchange& exchange);
  void SetupFromExchange(const double centre[3], const double block[19], const double orientation[16]);
  // The centroid of the atoms and their number (0 and the origin without).
  int GetAlignedCentroid(double out[3]) const { return GetCentroid(out); }

  // ---- Reaction databases: a file of molecule cards.  PutToReactionDB
  // writes one (true when every byte went); GetFromReactionDB reads the
  // next into this molecule, keeping its name: non-zero when one was read,
  // 0 at the end of the file or at a damaged card.
  bool PutToReactionDB(CStream& stream) const { return PutToStream(stream); }
  int GetFromReactionDB(CStream& stream);

  // ---- After a job: the molecule reads its storage again, the job's
  // "Input" first (the job rewrites it), else "Molecule"; the names, state
  // and display mask stay.  A given storage becomes the molecule's (it may
  // have none after its document was closed).  kOk, or kFailed with the
  // molecule unchanged.
  int RefreshFromStorage(const StoragePtr& storage = nullptr);

  // Why the last read or write of a file or stream failed (empty after one
  // that worked).
  const std::string& GetError() const { return m_error; }

  // Everything but the names, state, storage and error: the contents that
  // the readers fill and the writers store.
  struct Contents {
    std::vector<CAtom> atoms;
    std::vector<CBond> bonds;
    int charge = 0;
    int multiplicity = 1;
    std::string title;
    std::string keywords;
    std::vector<CMode> modes;  // vibrational modes, from a frequency job or an exchange file
  };
  const Contents& GetContents() const { return m_contents; }

  // ---- Entities and the pick stack (molecule_pick.cpp).  Every atom is an
  // entity of kind 4 named by its label; the surfaces are those of the
  // graphics list.  The pick stack holds this molecule's entities and the
  // document's plot objects by their pick handles, so an entity that dies
  // leaves it by itself.
  uint32_t GetHandle() const { return m_handle.Get(); }
  // Atom i's entity, or null; bond i's (named "<label a>-<label b>").
  CEntity* GetAtomEntity(int i) const;
  CEntity* GetBondEntity(int i) const;
  // The atom or bond an entity of this molecule stands for, or null.
  CAtom* AtomOf(const CEntity* entity);
  CBond* BondOf(const CEntity* entity);
  // Takes an entity of another kind (constraint, ring, residue ...) into the
  // molecule; returned.
  CEntity* AdoptEntity(std::unique_ptr<CEntity> entity);
  // Edits of the property panels.  SetAtomNumber: the atom's atomic number
  // (contents changed); ToggleFreeze: its frozen mark.  SetObsolete: what
  // was computed of the molecule no longer holds (counted).
  void SetAtomNumber(CEntity* atom, int z);
  void ToggleFreeze(CEntity* atom);
  void SetObsolete() { ++m_obsolete; }
  int GetObsoleteCount() const { return m_obsolete; }
  // Its atom, else its surface, of that label (ASCII case ignored); null
  // for none or an empty label.
  CEntity* EntityByName(const std::string& label) const;
  bool OwnsEntity(const CEntity* entity) const;
  // The live entities of the stack, bottom first, and the top one (null
  // when the stack is empty).
  std::vector<CEntity*> GetPickStack() const;
  CEntity* GetTop() const;
  std::vector<std::string> GetStackLabels() const;
  int GetStackSize() const { return static_cast<int>(GetPickStack().size()); }
  // Every entity of the stack takes the own model bits (0 clears them); the
  // display changed (32).
  void SetStackModels(uint64_t model);
  // Pushes the entities in order; one on the stack already moves to the top.
  void PushStackEntities(const std::vector<CEntity*>& entities);
  void ClearPickStack() { m_pickStack.clear(); }
  // Drops the entities marked deleted.
  void RemoveDeletedPickStack();
  // A click: the nearest hit of this molecule's entities or of a plot
  // object goes onto the stack, or off it when it is the top already; a
  // click on nothing clears the stack.  In align mode a click on an atom
  // also gives it the next alignment mark, or takes its mark away (the
  // later marks move up).  The result's bit 1 would say that
  // the molecule changed: picks change nothing here, so 0.
  int HandlePick(const CPickRecord& record, int hits);
  // Recorded only (GetCoreCalls); 0.
  int HandleDoublePick(const CPickRecord& record, int hits);
  // Relabels one of its entities (an atom's label too); false for an entity
  // that is not its own.
  bool SetEntityLabel(CEntity* entity, const std::string& label);

  // ---- Moves and drawing (molecule_ops.cpp).  DeltaTranslate shifts every
  // atom by (dx, dy, 0); DeltaRotate turns the molecule about its centroid
  // by the rotation m (points as row vectors, as DeltaRotateGlobal).
  void DeltaTranslate(double dx, double dy);
  void DeltaRotate(const double m[16]);
  // The moves of slices, picked bonds and segments and the scaling of a
  // molecule are recorded only (GetCoreCalls): nothing moves.
  void DeltaTranslateSlice(const std::string& slice, double dx, double dy);
  void DeltaRotateSlice(const std::string& slice, const double m[16]);
  void DeltaScale(double factor);
  void DeltaScaleSlice(const std::string& slice, double factor);
  void DeltaRotateBond(double angle);
  void DeltaTranslateBond(double distance);
  void DeltaRotateSegment(const double m[16]);
  void DeltaTranslateSegment(double dx, double dy);
  // The largest distance of an atom from the origin, 0 without atoms.
  double GetRadius() const;
  // Draws the molecule through the GL table in the current context (pGLC)
  // in its model style (the display mask's bits 0x1 wire, 0x2 ball and
  // wire, 0x4 tube, 0x8 ball and spoke, 0x10 space filling; none set is
  // ball and spoke; 0x20 hidden draws nothing): atoms as lit spheres of
  // their element's colour slot (or their own colour word) with radii from
  // radiiPrefs, bonds as cylinders (slot 11 in ball and spoke) or lines,
  // and with the label bit 0x80 the atom labels.  Every atom and bond is
  // drawn under the names (molecule, kind high, kind low, entity).  Lower
  // quality (drags, picks) draws coarser spheres.  Non-zero when it drew.
  int DrawScene(bool fullQuality, bool pick, const std::string& documentName);

  // ---- Edits and queries (molecule_ops.cpp).  GrowHydrogens adds the
  // hydrogens the usual valences call for (Open Babel's rules and
  // placement) and gives their number.  The others are recorded only
  // (GetCoreCalls) and give 0, false or an empty text: residues, ligands,
  // tautomers, undo, folds and chain ends are not kept here.
  int GrowHydrogens();
  int GrowPeptides();
  int Group();
  int FindLigands();
  int UpdateBonds();
  int DeleteExtraneous(int* count);
  void Clear();
  void Undo();
  bool UndoAvailable() const { return false; }
  void ClearUndo();
  bool IsTautomers() const { return false; }
  void Terminate(int first, int last);
  void SetEntityColor(uint32_t color);
  void ClearEntityShow(uint64_t mask);
  void OnValue(CStatus& status);
  // Folds of the torsions set in Set Torsions mode: InitFolds forgets them,
  // SetFoldCount gives torsion `torsion` (from 0) `folds` positions (at
  // least 1), GetFoldCount is the product of the counts (1 with none), and
  // NextFold steps the positions in odometer order (the first torsion
  // fastest), back to all 0 after the last.  This stand-in keeps the
  // positions but turns no bond.
  void InitFolds();
  void SetFoldCount(int torsion, int folds);
  int64_t GetFoldCount() const;
  void NextFold();
  const std::vector<int>& GetFoldPositions() const { return m_foldPositions; }
  // Takes the atoms, bonds, charge, multiplicity, title and keywords of the
  // fragment (here another molecule: the one being built).
  void GetFromFragment(const CMolecule& fragment);
  void OnCheck(double value);
  std::string GetAnalysisLevel() const { return {}; }
  // The text of stream `name` of its storage (the job driver's "Output" and
  // the others); empty when there is none.
  std::string GetOutput(const std::string& name) const;
  // The calculation request is the keyword block.
  void GetCalculations(CCalculations& out) const { out.m_keywords = m_contents.keywords; }
  void SetCalculations(const CCalculations& request) { SetKeywords(request.m_keywords); }
  // The calls taken and not carried out, oldest first, each its name and
  // its arguments ("DeltaScale 1.5").
  const std::vector<std::string>& GetCoreCalls() const { return m_coreCalls; }

  // ---- Surfaces.  AddGraphic appends a surface (an empty name takes the
  // first free "Surface%d"); SetSurfaceDisplay shows or hides the one of
  // that label (false when there is none).
  CGraphics& GetGraphics() { return m_graphics; }
  const CGraphics& GetGraphics() const { return m_graphics; }
  CSurface* AddGraphic(const std::string& request, const std::string& name, const double* centre);
  bool SetSurfaceDisplay(const std::string& label, bool show);

 private:
  void rebuild_entities();
  void mark_for_alignment(const CEntity* atom);
  void record(const std::string& call) const { m_coreCalls.push_back(call); }
  int fail(const std::string& reason) const;
  void take(Contents&& contents);
  int ImportFromDocument(const std::string& path);

  std::string m_name;
  std::string m_storageName;
  Contents m_contents;
  std::vector<int> m_foldCounts, m_foldPositions;
  int32_t m_state = 0;
  uint32_t m_modified = 0;
  uint32_t m_mark = 0;
  uint64_t m_show = 0;
  double m_viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double m_viewOffset[3] = {0, 0, 0};
  int m_chiralityUpdates = 0;
  uint64_t m_geometry = 0;
  void touch_geometry();
  CCellList m_cells;
  StoragePtr m_storage;
  mutable std::string m_error;
  std::vector<std::unique_ptr<CEntity>> m_atomEntities;  // one per atom, in order
  std::vector<std::unique_ptr<CEntity>> m_bondEntities;  // one per bond, in order
  std::vector<std::unique_ptr<CEntity>> m_otherEntities;
  int m_obsolete = 0;
  std::vector<uint32_t> m_pickStack;                     // handles, bottom first
  CGraphics m_graphics;
  mutable std::vector<std::string> m_coreCalls;
  PickHandle m_handle{this, HandleKind::Molecule};
};

// The storage name of a molecule named `name`: the name cut to the 31
// UTF-16 units a storage name may hold (at a character boundary), with '_'
// for '/', '\', ':', '!' and for bytes that are not UTF-8.
std::string storage_name_for(const std::string& name);

namespace hooks {
// Called before a molecule writes itself into its storage; false makes that
// write fail with kFailed (tests of failed saves).
void set_molecule_put(std::function<bool(const CMolecule&)> go_on);
}  // namespace hooks

}  // namespace ov::davizo
