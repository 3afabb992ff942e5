/*
 * Holds a molecule's contents in memory and moves them to and from cards, storages and job input
 * files. Edits change m_contents, renew the geometry number when atoms or bonds change, rebuild
 * the entities and set the modified bit. The readers fill a separate Contents and hand it to
 * take() once it is sound; a failed read empties the molecule and goes through fail(), which keeps
 * and logs the reason. Storage calls wrap the stream calls and clear the modified flags last,
 * because take() sets them. PutToStream and the three card readers must keep the same field order.
 */
#include "outside/davizo/molecule.h"

#include <cmath>
#include <cstdio>

#include "outside/davizo/inputfile.h"

namespace ov::davizo {

namespace {

constexpr uint32_t kContentsChanged = 1;
constexpr int32_t kCardLayout = 1;  // the layout below; later ones only add fields at the end
constexpr int32_t kMaxElement = 118;
// Bytes an atom and a bond take in the card at the least (an empty label):
// counts are checked against what the card holds before anything is made.
constexpr size_t kAtomBytes = 4 + 3 * 8 + 4 + 3 * 8;
// Two atom indices and the order, 4 bytes each: 12 bytes, with no variable part.
constexpr size_t kBondBytes = 3 * 4;
constexpr const char* kCellsStream = "Cells";

// The function-local static is built on the first call, so the hook can be set or tested during
// static initialisation too. An empty function means no hook.
std::function<bool(const CMolecule&)>& put_hook() {
  static std::function<bool(const CMolecule&)> hook;
  return hook;
}

// Length in bytes of the UTF-8 character at s[i], 0 when it is not one.
size_t utf8_length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Tests the bound before reading the byte, so a sequence cut off by the end of the string gives
  // 0 and not a read past it.
  const auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms, so they match no branch, like a
  // stray continuation byte, and end at the final return 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // After 0xF0 a second byte below 0x90 is overlong; after 0xF4 one from 0x90 up would lie
    // beyond U+10FFFF.
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

// Works through the name one character at a time, so replacement and cutting never split a UTF-8
// sequence. Different names can give the same result: "a/b" and "a:b" both become "a_b".
std::string storage_name_for(const std::string& name) {
  constexpr size_t kMaxUnits = 31;
  std::string out;
  size_t units = 0;
  for (size_t i = 0; i < name.size();) {
    size_t n = utf8_length(name, i);
    std::string piece = n == 0 ? "_" : name.substr(i, n);
    if (piece == "/" || piece == "\\" || piece == ":" || piece == "!") piece = "_";
    const size_t u = n == 4 ? 2 : 1;  // a character beyond the BMP is two UTF-16 units
    // Stops at the first character that does not fit and does not look for a shorter one later, so
    // the result stays a prefix. With 30 units used, a four-byte character would make 32, and the
    // name ends at 30.
    if (units + u > kMaxUnits) break;
    out += piece;
    units += u;
    // An invalid byte advances by one, so decoding picks up again at the very next byte; advancing
    // by n would loop forever on 0.
    i += n == 0 ? 1 : n;
  }
  return out;
}

// The storage name is derived here once; SetName and a card read change the display name and leave
// it alone.
CMolecule::CMolecule(const std::string& name) : m_name(name), m_storageName(storage_name_for(name)) {
  m_cells.SetStorageName(kCellsStream);
  touch_geometry();
}

// One counter serves all molecules, so two of them never share a number. It is incremented before
// use: the first number given is 1, and 0 never stands for a constructed molecule.
void CMolecule::touch_geometry() {
  static uint64_t last = 0;  // the window thread's only
  m_geometry = ++last;
}
CMolecule::~CMolecule() = default;

void CMolecule::SetName(const std::string& name) {
  m_name = name;
  SetModified(kContentsChanged);
}

// The new atom may make the vector reallocate, so references obtained from GetAtom do not outlive
// this call.
void CMolecule::AddAtom(const CAtom& atom) {
  m_contents.atoms.push_back(atom);
  touch_geometry();
  rebuild_entities();
  SetModified(kContentsChanged);
}

// This and the following getters check the index themselves because GetAtom and GetBond do not.
int CMolecule::GetAtomNumber(int i) const { return i >= 0 && i < NumberOfAtoms() ? GetAtom(i).z : 0; }
bool CMolecule::GetAtomXYZ(int i, double out[3]) const {
  if (i < 0 || i >= NumberOfAtoms()) return false;
  for (int k = 0; k < 3; ++k) out[k] = GetAtom(i).xyz[k];
  return true;
}
bool CMolecule::GetAtomFrozen(int i) const { return i >= 0 && i < NumberOfAtoms() && GetAtom(i).frozen; }
int CMolecule::GetAtomAlign(int i) const { return i >= 0 && i < NumberOfAtoms() ? GetAtom(i).align : 0; }
int CMolecule::GetLinkType(int i) const { return i >= 0 && i < NumberOfBonds() ? GetBond(i).order : 0; }

double CMolecule::GetAtomElectrostatic(int i) const {
  return i >= 0 && i < NumberOfAtoms() ? GetAtom(i).electrostatic : kNoCharge;
}
double CMolecule::GetAtomMulliken(int i) const { return i >= 0 && i < NumberOfAtoms() ? GetAtom(i).mulliken : kNoCharge; }
double CMolecule::GetAtomNPA(int i) const { return i >= 0 && i < NumberOfAtoms() ? GetAtom(i).npa : kNoCharge; }

// Neither the order nor an existing bond between the same atoms is checked: adding a pair twice
// stores two bonds.
bool CMolecule::AddBond(int a, int b, int order) {
  if (a < 0 || b < 0 || a >= NumberOfAtoms() || b >= NumberOfAtoms() || a == b) return false;
  m_contents.bonds.push_back(CBond{a, b, order});
  touch_geometry();
  rebuild_entities();
  SetModified(kContentsChanged);
  return true;
}

void CMolecule::SetCharge(int charge) {
  m_contents.charge = charge;
  SetModified(kContentsChanged);
}
void CMolecule::SetMultiplicity(int multiplicity) {
  m_contents.multiplicity = multiplicity;
  SetModified(kContentsChanged);
}
void CMolecule::SetTitle(const std::string& title) {
  m_contents.title = title;
  SetModified(kContentsChanged);
}
void CMolecule::SetKeywords(const std::string& keywords) {
  m_contents.keywords = keywords;
  SetModified(kContentsChanged);
}

// Also drops the modes and puts charge and multiplicity back to 0 and 1, the defaults of Contents.
// It counts as an edit, so the modified bit is set.
void CMolecule::DeleteContents() { take(Contents{}); }

void CMolecule::take(Contents&& contents) {
  m_contents = std::move(contents);
  touch_geometry();
  m_atomEntities.clear();  // new atoms: none of the old entities is one of them
  m_bondEntities.clear();
  m_otherEntities.clear();
  rebuild_entities();
  SetModified(kContentsChanged);
}

// Gives back kFailed so that callers can return its result directly; it can be const because
// m_error is mutable.
int CMolecule::fail(const std::string& reason) const {
  m_error = reason;
  LogError("Molecule " + m_name + ": " + reason);
  return kFailed;
}

// Leaves the text and value fields as the caller had them.
void CMolecule::GetStatus(CStatus& status) const {
  status.state = m_state;
  status.readOnly = 0;
  status.busy = 0;
  status.atomCount = NumberOfAtoms();
}

// ---- Geometry

int CMolecule::GetCentroid(double out[3]) const {
  out[0] = out[1] = out[2] = 0.0;
  for (const CAtom& a : m_contents.atoms)
    for (int k = 0; k < 3; ++k) out[k] += a.xyz[k];
  const int n = NumberOfAtoms();
  // Skipped without atoms, which leaves the zeros set above and avoids dividing 0 by 0.
  if (n > 0)
    for (int k = 0; k < 3; ++k) out[k] /= n;
  return n;
}

int CMolecule::GetBounds(double x[2], double y[2], double z[2]) const {
  if (m_contents.atoms.empty()) return -1;
  double* range[3] = {x, y, z};
  // Starting from the first atom, not from 0, keeps the origin out of the ranges when no atom
  // reaches it.
  for (int k = 0; k < 3; ++k) range[k][0] = range[k][1] = m_contents.atoms[0].xyz[k];
  for (const CAtom& a : m_contents.atoms)
    for (int k = 0; k < 3; ++k) {
      range[k][0] = std::fmin(range[k][0], a.xyz[k]);
      range[k][1] = std::fmax(range[k][1], a.xyz[k]);
    }
  return 0;
}

void CMolecule::DeltaRotateGlobal(const double m[16]) {
  for (CAtom& a : m_contents.atoms) {
    // The old position is copied because each new coordinate needs all three old ones. A quarter
    // turn with rows (0, 1, 0) and (-1, 0, 0) takes (1, 0, 0) to (0, 1, 0). The matrix's fourth
    // column is not read.
    const double p[3] = {a.xyz[0], a.xyz[1], a.xyz[2]};
    for (int c = 0; c < 3; ++c) a.xyz[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
  }
  if (!m_contents.atoms.empty()) SetModified(kContentsChanged);
}

bool CMolecule::SetPosition(const double m[16]) {
  // All 16 values are checked before the first atom moves, so a refusal cannot leave the molecule
  // half moved.
  for (int k = 0; k < 16; ++k)
    if (!std::isfinite(m[k])) return false;
  DeltaRotateGlobal(m);
  return true;
}

void CMolecule::UpdateSlices(const double centre[3]) {
  char text[128];
  // 17 significant digits let a double be read back exactly. Three numbers of at most 24
  // characters and the name fit well within the buffer.
  std::snprintf(text, sizeof text, "UpdateSlices %.17g %.17g %.17g", centre[0], centre[1], centre[2]);
  record(text);
}

// ---- The molecule card

bool CMolecule::PutToStream(CStream& stream) const {
  CCard card;
  card.Start(CCard::kMoleculeTag);
  card.PutInteger(kCardLayout);
  card.PutString(m_name);
  card.PutString(m_contents.title);
  card.PutString(m_contents.keywords);
  card.PutInteger(m_contents.charge);
  card.PutInteger(m_contents.multiplicity);
  card.PutInteger(m_state);
  // The 64-bit mask goes out as two words, low half first: 0x100000080 is written as 0x80 and then
  // 1.
  card.PutInteger(static_cast<int32_t>(static_cast<uint32_t>(m_show)));
  card.PutInteger(static_cast<int32_t>(static_cast<uint32_t>(m_show >> 32)));
  card.PutInteger(NumberOfAtoms());
  for (const CAtom& a : m_contents.atoms) {
    card.PutInteger(a.z);
    for (double x : a.xyz) card.PutDouble(x);
    card.PutString(a.label);
    card.PutDouble(a.electrostatic);
    card.PutDouble(a.mulliken);
    card.PutDouble(a.npa);
  }
  card.PutInteger(NumberOfBonds());
  for (const CBond& b : m_contents.bonds) {
    card.PutInteger(b.a);
    card.PutInteger(b.b);
    card.PutInteger(b.order);
  }
  m_cells.PutToCard(card);
  card.PutInteger(NumberOfModes());
  for (const CMode& mode : m_contents.modes) {
    card.PutString(mode.GetFrequency());
    card.PutString(mode.GetLabel());
    card.PutInteger(static_cast<int32_t>(mode.GetVectors().size()));
    for (const CVector& v : mode.GetVectors()) {
      card.PutDouble(v.x);
      card.PutDouble(v.y);
      card.PutDouble(v.z);
    }
  }
  // The atoms' marks last, so that older cards read with their defaults.
  card.PutInteger(NumberOfAtoms());
  // Four integers per atom, in the order read_atom_marks unpacks them. The alignment mark is left
  // out.
  for (const CAtom& a : m_contents.atoms) {
    card.PutInteger(a.massNumber);
    card.PutInteger(a.frozen ? 1 : 0);
    card.PutInteger(a.dummyType);
    card.PutInteger(a.chirality);
  }
  return card.Write(stream);
}

namespace {
// Reads the fields of a molecule card after its layout word; empty when they
// are whole and sound, else what is wrong.
std::string read_molecule_card(CCard& card, std::string& name, CMolecule::Contents& c, int32_t& state,
                               uint64_t& show) {
  int32_t lo = 0, hi = 0, n = 0;
  // The card getters give a true value on failure, so the || chain reads the fields in order and
  // stops at the first one missing.
  if (card.GetString(name) || card.GetString(c.title) || card.GetString(c.keywords) || card.GetInteger(c.charge) ||
      card.GetInteger(c.multiplicity) || card.GetInteger(state) || card.GetInteger(lo) || card.GetInteger(hi))
    return "the card ends inside its header fields";
  // The low word goes through uint32_t first; a set top bit would otherwise sign-extend and fill
  // the high half with ones.
  show = static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32 | static_cast<uint32_t>(lo);
  // Bounds the count before the resize, so a damaged one cannot ask for huge memory: with 560
  // bytes left, at most 10 atoms of 56 bytes are accepted.
  if (card.GetInteger(n) || n < 0 || static_cast<size_t>(n) > card.Remaining() / kAtomBytes)
    return "the atom count " + std::to_string(n) + " does not fit in the card";
  c.atoms.resize(static_cast<size_t>(n));
  for (CAtom& a : c.atoms) {
    if (card.GetInteger(a.z) || card.GetDouble(a.xyz[0]) || card.GetDouble(a.xyz[1]) || card.GetDouble(a.xyz[2]) ||
        card.GetString(a.label) || card.GetDouble(a.electrostatic) || card.GetDouble(a.mulliken) ||
        card.GetDouble(a.npa))
      return "the card ends inside an atom";
    if (a.z < 0 || a.z > kMaxElement) return "an atomic number of " + std::to_string(a.z);
    // Only positions must be finite. The charges are not tested, since an unknown one is
    // legitimately infinite.
    if (!std::isfinite(a.xyz[0]) || !std::isfinite(a.xyz[1]) || !std::isfinite(a.xyz[2]))
      return "an atom without a finite position";
  }
  if (card.GetInteger(n) || n < 0 || static_cast<size_t>(n) > card.Remaining() / kBondBytes)
    return "the bond count " + std::to_string(n) + " does not fit in the card";
  c.bonds.resize(static_cast<size_t>(n));
  for (CBond& b : c.bonds) {
    if (card.GetInteger(b.a) || card.GetInteger(b.b) || card.GetInteger(b.order)) return "the card ends inside a bond";
    // Needs the atoms already read. GetAtom does no checking, so an index outside the list must
    // not get into the contents.
    if (b.a < 0 || b.b < 0 || b.a >= static_cast<int32_t>(c.atoms.size()) ||
        b.b >= static_cast<int32_t>(c.atoms.size()) || b.a == b.b)
      return "a bond between atoms " + std::to_string(b.a) + " and " + std::to_string(b.b);
  }
  return {};
}

// The modes after the cells; false (none kept) when they break off.
bool read_modes(CCard& card, std::vector<CMode>& modes) {
  // A mode takes at least two string lengths and a vector count, a vector three doubles; both
  // counts are bounded by these before the loops run.
  constexpr size_t kModeBytes = 3 * 4, kVectorBytes = 3 * 8;
  int32_t n = 0;
  if (card.GetInteger(n) || n < 0 || static_cast<size_t>(n) > card.Remaining() / kModeBytes) return false;
  for (int32_t i = 0; i < n; ++i) {
    std::string frequency, label;
    int32_t m = 0;
    if (card.GetString(frequency) || card.GetString(label) || card.GetInteger(m) || m < 0 ||
        static_cast<size_t>(m) > card.Remaining() / kVectorBytes)
      return false;
    CMode mode(frequency, label);
    for (int32_t k = 0; k < m; ++k) {
      CVector v;
      if (card.GetDouble(v.x) || card.GetDouble(v.y) || card.GetDouble(v.z)) return false;
      mode.AddVector(v);
    }
    // Modes read before a later one breaks off stay in the vector; the caller clears it when this
    // function gives false.
    modes.push_back(std::move(mode));
  }
  return true;
}

// The atoms' mass numbers, frozen marks, dummy types and chiralities after
// the modes; false (the atoms left as they were) when they break off or do
// not match the atoms.
bool read_atom_marks(CCard& card, std::vector<CAtom>& atoms) {
  int32_t n = 0;
  if (card.GetInteger(n) || n != static_cast<int32_t>(atoms.size())) return false;
  // All marks are read here first, so a break-off leaves the atoms untouched. Atom 1's frozen
  // mark, for instance, is marks[5].
  std::vector<int32_t> marks(4 * atoms.size());
  for (int32_t& v : marks)
    if (card.GetInteger(v)) return false;
  for (size_t i = 0; i < atoms.size(); ++i) {
    atoms[i].massNumber = marks[4 * i];
    atoms[i].frozen = marks[4 * i + 1] != 0;
    atoms[i].dummyType = marks[4 * i + 2];
    atoms[i].chirality = marks[4 * i + 3];
  }
  return true;
}
}  // namespace

int CMolecule::GetFromStream(CStream& stream) {
  CCard card;
  const CCard::ReadResult r = card.Read(stream);
  std::string reason;
  if (r != CCard::ReadResult::Card) {
    reason = r == CCard::ReadResult::StreamEnd ? "no molecule card before the end of the stream"
                                               : "the card is longer than its stream";
  } else if (card.GetTag() != CCard::kMoleculeTag && card.GetTag() != CCard::kMoleculeTag2) {
    reason = "not a molecule card";
  } else {
    int32_t layout = 0;
    std::string name;
    Contents c;
    int32_t state = 0;
    uint64_t show = 0;
    // Layouts above 1 are accepted, because their extra fields can only follow the known ones.
    if (card.GetInteger(layout) || layout < 1) reason = "a card of an unknown layout";
    else reason = read_molecule_card(card, name, c, state, show);
    if (reason.empty()) {
      // Cards written before molecules had cells end here.
      CCellList cells;
      cells.SetStorageName(kCellsStream);
      // The optional parts follow each other without markers, so after a damaged one the start of
      // the next is unknown and the chain ends there. The atoms and bonds are still kept and the
      // read still succeeds.
      if (card.Remaining() > 0 && cells.GetFromCard(card) != kOk) {
        LogError("Molecule " + name + ": its cells are damaged and were dropped");
      } else if (card.Remaining() > 0 && !read_modes(card, c.modes)) {
        c.modes.clear();
        LogError("Molecule " + name + ": its vibrational modes are damaged and were dropped");
      } else if (card.Remaining() > 0 && !read_atom_marks(card, c.atoms)) {
        LogError("Molecule " + name + ": its atoms' marks are damaged and were dropped");
      }
      m_cells = std::move(cells);
      m_name = name;
      m_state = state;
      m_show = show;
      take(std::move(c));
      m_error.clear();
      return kOk;
    }
  }
  // Only the contents are emptied; name, state, display mask and cells have not been assigned yet
  // and keep their former values.
  DeleteContents();
  return fail("damaged molecule card: " + reason);
}

// ---- Storage

int CMolecule::PutToStorage(const StoragePtr& storage) {
  if (!storage) return fail("no storage to write into");
  m_storage = storage;
  // Asked before any stream is opened, so a refused write leaves the storage's streams as they
  // were, though the molecule already holds the storage.
  if (put_hook() && !put_hook()(*this)) return fail("its write was refused");
  CStream out;
  if (!out.fopen(storage, "Molecule", "wb")) return fail("cannot create the stream Molecule");
  const bool ok = PutToStream(out);
  // fclose stands first so that the stream is closed even when writing the card failed.
  if (!out.fclose() || !ok) return fail("cannot write the stream Molecule");
  if (m_cells.PutToStorage(storage) != kOk) return fail("cannot write the stream Cells");
  // Reached only when both streams are written; an earlier failure leaves the molecule marked as
  // modified.
  m_modified = 0;
  m_error.clear();
  return kOk;
}

int CMolecule::GetFromStorage(const StoragePtr& storage) {
  if (!storage) return fail("no storage to read from");
  m_storage = storage;
  CStream in;
  int result = kFailed;
  if (in.fopen(storage, "Molecule", "rb")) {
    result = GetFromStream(in);
  } else if (in.fopen(storage, "Input", "rb")) {
    // ReadInput answers 1 or 0, which is turned into the result codes here.
    result = ReadInput(in) != 0 ? kOk : kFailed;
  } else {
    DeleteContents();
    return fail("its storage holds neither Molecule nor Input");
  }
  in.fclose();
  // The reader has already emptied the molecule and recorded the reason, so fail() is not called
  // again.
  if (result != kOk) return result;
  // The storage's own list of cells, when it has one, is the list.
  if (storage->storage().open_stream(kCellsStream, ov::platform::storage::Access::Read)) {
    CCellList cells;
    cells.SetStorageName(kCellsStream);
    // A broken list is logged but does not fail the read, and it still replaces the cells that
    // came from the card.
    if (cells.GetFromStorage(storage) != kOk) LogError("Molecule " + m_name + ": its cells break off");
    m_cells = std::move(cells);
  }
  m_modified = 0;
  return kOk;
}

namespace hooks {
// Passing an empty function removes the hook, since PutToStorage tests for one before calling it.
void set_molecule_put(std::function<bool(const CMolecule&)> go_on) { put_hook() = std::move(go_on); }
}  // namespace hooks

// ---- Input files

int CMolecule::ReadInput(CStream& stream) {
  Contents c;
  const std::string reason = read_input_file(stream, c);
  if (!reason.empty()) {
    DeleteContents();
    // The code from fail() is dropped because this method reports failure as 0, not kFailed.
    fail(reason);
    return 0;
  }
  take(std::move(c));
  m_error.clear();
  return 1;
}

int CMolecule::PutToFile(const std::string& base) const {
  const std::string path = base + ".ovinput";
  // Refused before the file is touched, so an existing input file is not replaced by one without
  // atoms.
  if (m_contents.atoms.empty()) return fail("the molecule has no atoms");
  if (!write_whole_file(path, input_file_text(m_contents))) return fail("cannot write " + path);
  m_error.clear();
  return kOk;
}

}  // namespace ov::davizo
