/*
 * Keeps an ordered vector of entries and moves it to and from card streams. Lookups and rule edits
 * by name go through find, and SetRule and the clone methods end in set, which alone decides
 * between replacing, adding and removing. In a storage each entry is a card of its own; inside
 * another card the list is a count followed by name and rule pairs. A hook shared by all lists can
 * veto a write to storage.
 */
#include "outside/davizo/cell_list.h"

#include "outside/davizo/molecule.h"
#include "outside/davizo/services.h"
#include "outside/davizo/stream.h"

namespace ov::davizo {

namespace {

// The static is made on the first call, so it does not depend on the initialization order of other
// files. The reference lets the setter and PutToStorage share one hook; an empty one lets each
// write go on.
std::function<bool(const CCellList&)>& put_hook() {
  static std::function<bool(const CCellList&)> hook;
  return hook;
}

// Each entry of the molecule's list takes at least its two string lengths.
constexpr size_t kCardEntryBytes = 2 * 4;

}  // namespace

void Formula(const std::string& entry, std::string& name, std::string& rule) {
  const size_t eq = entry.find('=');
  if (eq == std::string::npos) {
    name = TrimBlanks(entry);
    rule.clear();
    return;
  }
  name = TrimBlanks(entry.substr(0, eq));
  // Blanks after the '=' stay: " = x" gives an empty name and the rule "= x". "E=" gives the rule
  // "=", which differs from the empty rule of an entry without '='.
  rule = "=" + TrimTrailingBlanks(entry.substr(eq + 1));
}

// ---- entries

std::string CCellList::GetName(int index) const {
  // The range is tested on the signed index, before the cast could turn a negative one into a
  // large position.
  return index >= 0 && index < GetSize() ? m_entries[static_cast<size_t>(index)].name : std::string();
}
std::string CCellList::GetRow(int index) const {
  return index >= 0 && index < GetSize() ? m_entries[static_cast<size_t>(index)].row : std::string();
}
std::string CCellList::GetRule(int index) const {
  return index >= 0 && index < GetSize() ? m_entries[static_cast<size_t>(index)].rule : std::string();
}

// Both fields must match. Plain entries have an empty row, so a search with row "" passes over the
// summary cells, and a search with a row passes over the plain entries.
int CCellList::find(const std::string& name, const std::string& row) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (EqualNoCase(m_entries[i].name, name) && EqualNoCase(m_entries[i].row, row)) return static_cast<int>(i);
  return -1;
}

int CCellList::GetIndexByName(const std::string& name) const { return find(name, ""); }
int CCellList::GetIndexByName(const std::string& column, const std::string& row) const { return find(column, row); }

bool CCellList::GetRule(const std::string& name, std::string& rule) const { return GetRule(name, "", rule); }

bool CCellList::GetRule(const std::string& column, const std::string& row, std::string& rule) const {
  const int i = find(column, row);
  if (i < 0) return false;
  rule = m_entries[static_cast<size_t>(i)].rule;
  return true;
}

// Names are not checked for duplicates here; with two equal ones the lookups find the first.
void CCellList::Add(const std::string& name, const std::string& rule) { m_entries.push_back({name, "", rule}); }

void CCellList::Insert(int index, const std::string& name, const std::string& rule) {
  // A negative index goes to the front and one past the end goes to the end: index 99 in a list of
  // 3 becomes 3.
  const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), m_entries.size());
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{name, "", rule});
}

bool CCellList::Remove(int index) {
  if (index < 0 || index >= GetSize()) return false;
  m_entries.erase(m_entries.begin() + index);
  return true;
}

// A missing name gives index -1, which the other Remove refuses.
bool CCellList::Remove(const std::string& name) { return Remove(GetIndexByName(name)); }

bool CCellList::ReplaceRule(int index, const std::string& rule) {
  if (index < 0 || index >= GetSize()) return false;
  m_entries[static_cast<size_t>(index)].rule = rule;
  return true;
}

bool CCellList::ReplaceName(int index, const std::string& name) {
  if (index < 0 || index >= GetSize()) return false;
  m_entries[static_cast<size_t>(index)].name = name;
  return true;
}

bool CCellList::ReplaceNameRule(int index, const std::string& name, const std::string& rule) {
  // Both calls make the same range check, so a bad index changes neither field.
  return ReplaceName(index, name) && ReplaceRule(index, rule);
}

void CCellList::set(const std::string& name, const std::string& row, const std::string& rule) {
  const int i = find(name, row);
  if (rule.empty()) {
    // Clearing a cell that has no entry is not an error and changes nothing.
    if (i >= 0) m_entries.erase(m_entries.begin() + i);
  } else if (i >= 0) {
    m_entries[static_cast<size_t>(i)].rule = rule;
  } else {
    m_entries.push_back({name, row, rule});
  }
}

void CCellList::SetRule(const std::string& name, const std::string& rule) { set(name, "", rule); }
void CCellList::SetRule(const std::string& column, const std::string& row, const std::string& rule) {
  set(column, row, rule);
}

void CCellList::CloneRule(const std::string& oldName, const std::string& newName) {
  std::string rule;
  // The rule is copied to a local string first, because set may grow the vector and move the entry
  // it came from.
  if (GetRule(oldName, rule)) set(newName, "", rule);
}

void CCellList::CloneRuleByTitle(const std::string& row, const std::string& oldColumn, const std::string& newColumn) {
  std::string rule;
  if (GetRule(oldColumn, row, rule)) set(newColumn, row, rule);
}

void CCellList::CloneRuleByLabel(const std::string& column, const std::string& oldRow, const std::string& newRow) {
  std::string rule;
  if (GetRule(column, oldRow, rule)) set(column, newRow, rule);
}

// ---- storage

int CCellList::PutToStorage(const StoragePtr& storage) const {
  // The hook is asked before the stream is opened, so a veto leaves the stored stream as it was.
  if (put_hook() && !put_hook()(*this)) return kFailed;
  CStream out;
  if (!out.fopen(storage, m_storageName, "wb")) return kFailed;
  bool ok = true;
  CCard card;
  for (const Entry& e : m_entries) {
    card.Start(kEntryTag);
    card.PutString(e.name);
    card.PutString(e.rule);
    if (!e.row.empty()) card.PutString(e.row);
    // After the first failed write ok stays false and no further card is written, but control
    // still reaches the close below.
    ok = ok && card.Write(out);
  }
  card.Start(CCard::kEndTag);
  ok = ok && card.Write(out);
  // fclose stands first so that it runs whatever ok says; a failure to close also makes the save
  // fail.
  return out.fclose() && ok ? kOk : kFailed;
}

int CCellList::GetFromStorage(const StoragePtr& storage) {
  // Cleared before the open, so a missing stream leaves an empty list and not the old entries.
  m_entries.clear();
  CStream in;
  if (!in.fopen(storage, m_storageName, "rb")) return kFailed;
  CCard card;
  for (;;) {
    const CCard::ReadResult r = card.Read(in);
    if (r == CCard::ReadResult::StreamEnd || (r == CCard::ReadResult::Card && card.GetTag() == CCard::kEndTag))
      return kOk;
    if (r == CCard::ReadResult::Failed) break;
    // Read has already taken the whole body, so the stream stands at the next header and the card
    // can simply be passed over.
    if (card.GetTag() != kEntryTag) continue;
    Entry e;
    // The gets return non-zero on failure. An entry cut off here is dropped whole, while those
    // before it stay.
    if (card.GetString(e.name) || card.GetString(e.rule)) break;
    card.GetString(e.row);  // only summary cells have it
    m_entries.push_back(std::move(e));
  }
  LogError("Cell list " + m_storageName + ": the stream breaks off after " + std::to_string(m_entries.size()) +
           " entries");
  return kFailed;
}

void CCellList::PutToCard(CCard& card) const {
  card.PutInteger(GetSize());
  for (const Entry& e : m_entries) {
    card.PutString(e.name);
    card.PutString(e.rule);
  }
}

int CCellList::GetFromCard(CCard& card) {
  m_entries.clear();
  int32_t n = 0;
  // Dividing the bytes left by the smallest entry bounds the count before the loop: with 20 bytes
  // left at most 2 entries are accepted.
  if (card.GetInteger(n) || n < 0 || static_cast<size_t>(n) > card.Remaining() / kCardEntryBytes) return kFailed;
  for (int32_t i = 0; i < n; ++i) {
    Entry e;
    if (card.GetString(e.name) || card.GetString(e.rule)) {
      // Unlike GetFromStorage this keeps nothing on failure, not even the entries already read.
      m_entries.clear();
      return kFailed;
    }
    m_entries.push_back(std::move(e));
  }
  return kOk;
}

namespace hooks {
// An empty function or nullptr takes the hook away again.
void set_cell_list_put(std::function<bool(const CCellList&)> go_on) { put_hook() = std::move(go_on); }
}  // namespace hooks

}  // namespace ov::davizo
