// Cell lists of the spreadsheet: ordered entries of a name and a rule (a
// column and its rule, a summary row and its rule, a molecule's own cell of a
// column), or of a column, a row and a rule (the summary cells).  Names are
// matched without regard to ASCII case, as the formula language resolves
// them; the stored spelling is the one first given.
//
// A list is kept in a storage as the card stream named by its storage name:
// one card 0xBD000170 per entry (name, rule, and the row of a summary cell
// as an optional third field), then the end card.  Its reader accepts a
// stream without the end card and skips cards of other tags.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "outside/davizo/card.h"
#include "outside/davizo/docstorage.h"

namespace ov::davizo {

// Splits a sheet entry "name=rule" at its first '=': the name part trimmed
// of blanks at both ends, and the rule "=" followed by the rest with its
// trailing blanks cut.  Without '=' the whole entry (trimmed) is the name
// and the rule is empty.
void Formula(const std::string& entry, std::string& name, std::string& rule);

class CCellList {
 public:
  static constexpr uint32_t kEntryTag = 0xBD000170;

  struct Entry {
    std::string name;  // the column (or row, or molecule cell) name
    std::string row;   // a summary cell's row; empty for every other entry
    std::string rule;
    bool operator==(const Entry&) const = default;
  };

  void SetStorageName(const std::string& name) { m_storageName = name; }
  const std::string& GetStorageName() const { return m_storageName; }

  int GetSize() const { return static_cast<int>(m_entries.size()); }
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  // Entry `index`'s fields; empty outside the list.
  std::string GetName(int index) const;
  std::string GetRow(int index) const;
  std::string GetRule(int index) const;
  // The rule of a name (or of a column and row); false when the list has no
  // such entry.
  bool GetRule(const std::string& name, std::string& rule) const;
  bool GetRule(const std::string& column, const std::string& row, std::string& rule) const;
  // The index of the first entry of that name (or column and row); -1 when
  // there is none.
  int GetIndexByName(const std::string& name) const;
  int GetIndexByName(const std::string& column, const std::string& row) const;

  // Appends an entry; Insert puts it before `index` (at the end past it).
  void Add(const std::string& name, const std::string& rule);
  void Insert(int index, const std::string& name, const std::string& rule);
  // False when there is no such entry.
  bool Remove(int index);
  bool Remove(const std::string& name);
  bool ReplaceRule(int index, const std::string& rule);
  bool ReplaceName(int index, const std::string& name);
  bool ReplaceNameRule(int index, const std::string& name, const std::string& rule);
  // The rule of a name (or of a column and row): the entry's rule replaced,
  // or an entry added.  An empty rule removes the entry: the cell has no
  // rule of its own then.
  void SetRule(const std::string& name, const std::string& rule);
  void SetRule(const std::string& column, const std::string& row, const std::string& rule);
  // Copies a rule to a new name, the old entry staying: the rule of
  // `oldName`; of (oldColumn, row); of (column, oldRow).  Nothing when the
  // old entry is missing.
  void CloneRule(const std::string& oldName, const std::string& newName);
  void CloneRuleByTitle(const std::string& row, const std::string& oldColumn, const std::string& newColumn);
  void CloneRuleByLabel(const std::string& column, const std::string& oldRow, const std::string& newRow);
  void RemoveAll() { m_entries.clear(); }

  // The card stream of the list in `storage`.  PutToStorage replaces the
  // stream; kOk or kFailed.  GetFromStorage replaces the entries by the
  // stream's: kOk, or kFailed (with a line in the error log) when the stream
  // is missing or breaks off, keeping the entries read before.
  int PutToStorage(const StoragePtr& storage) const;
  int GetFromStorage(const StoragePtr& storage);

  // The entries as trailing fields of another card (a count, then name and
  // rule of each): for the molecule's own list, which has no rows.
  void PutToCard(CCard& card) const;
  // Reads such fields: kOk, or kFailed when they are missing or cut off
  // (the list is left empty).  The count is checked against the card first.
  int GetFromCard(CCard& card);

  bool operator==(const CCellList& other) const { return m_entries == other.m_entries; }

 private:
  int find(const std::string& name, const std::string& row) const;
  void set(const std::string& name, const std::string& row, const std::string& rule);

  std::string m_storageName;
  std::vector<Entry> m_entries;
};

namespace hooks {
// Called before a cell list writes its stream; false makes the write fail
// (tests of failed saves).
void set_cell_list_put(std::function<bool(const CCellList&)> go_on);
}  // namespace hooks

}  // namespace ov::davizo
