/*
 * Holds named properties in one process-wide list, together with a count of add calls and the
 * current atom count. An addition cuts the name to size, removes records of that name, fills a new
 * record and appends it, so a property added again moves to the end. Lookups compare names without
 * regard to case and turn indices that count from 1 into a reference to one stored number or text.
 * The list owns its records, so pointers and references from lookups last only until the record is
 * removed.
 */
#include "graphics/common/properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <new>

#include "graphics/common/arrays.h"
#include "graphics/common/text.h"

namespace ov::graphics {
namespace {

property_list g_list;
// Counts calls, including those that fail, and does not go down on removal. The archive writer
// does nothing while it is 0.
int64_t g_added = 0;
// -1 stands for an atom count that is not known yet.
int32_t g_atoms = -1;

constexpr const char* kNoText = "~error-??";

// A name as the add operations take it: up to the first blank or NUL, or
// `length` characters when that is above 0, at most `cap`.
std::string take_name(const char* name, int length, size_t cap) {
  // "ENERGY X" gives "ENERGY". With a length of 0 or below the name must end in a blank or NUL; a
  // positive length also allows fixed fields without one.
  std::string s;
  if (!name) return s;
  for (int i = 0; (length <= 0 || i < length) && name[i] != '\0' && name[i] != ' ' && s.size() < cap; ++i)
    s.push_back(name[i]);
  return s;
}

// Where one add operation takes its texts from.
class text_source {
 public:
  // Only the pointer is kept, so the caller's texts must last as long as this object. A positive
  // width means packed fields, otherwise C strings.
  text_source(const void* texts, int width, int32_t property_class)
      : m_texts(texts), m_width(width), m_class(property_class) {}

  std::string take(int64_t j) const {
    if (!m_texts) return kNoText;
    std::string s;
    if (m_width > 0) {
      const char* f = static_cast<const char*>(m_texts) + j * m_width;
      const bool leading_blank = f[0] == ' ';
      for (int i = 0; i < m_width && f[i] != '\0' && s.size() < kPropertyTextMax; ++i) {
        // A blank ends the text from the third character on, so "A1 " gives "A1" and "A B " gives
        // "A B". A field that starts with a blank keeps all its blanks.
        if (i >= 2 && !leading_blank && f[i] == ' ') break;
        s.push_back(f[i]);
      }
      return s;
    }
    // The class decides whether the pointer leads to an array of strings or to a single string, so
    // it must match what the caller passed.
    const bool many = m_class == kPropPerPair || m_class == kPropTextsPerAtom || m_class == kPropCountedTexts;
    const char* t = many ? static_cast<const char* const*>(m_texts)[j] : static_cast<const char*>(m_texts);
    if (!t) return kNoText;
    return std::string(t, strnlen(t, kPropertyTextMax));
  }

 private:
  const void* m_texts;
  int m_width;
  int32_t m_class;
};

void remove_named(property_list& list, const std::string& name) {
  for (property_record* p = list.head(); p;) {
    // The next record is fetched first because unlink hands the record back and, with the result
    // dropped, it is freed at once.
    property_record* next = p->next_property.get();
    if (compare_nocase(p->name.c_str(), name.c_str()) == 0) list.unlink(p);
    p = next;
  }
}

std::unique_ptr<property_record> new_record(const std::string& name, int32_t rows, int32_t length,
                                            int32_t property_class) {
  // A refused allocation and a failed one both give null, so callers have a single case to test.
  if (!detail::allocation_allowed(static_cast<int64_t>(sizeof(property_record)))) return nullptr;
  try {
    auto r = std::make_unique<property_record>();
    r->name = name;
    // A negative count becomes no rows. The length is taken as given, so callers must already have
    // raised it to at least 1.
    r->row_count = std::max(rows, 0);
    r->vector_length = length;
    r->property_class = property_class;
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Widened before the multiplication, so that two large 32-bit counts do not overflow.
int64_t element_total(const property_record& r) { return int64_t{r.row_count} * r.vector_length; }

// The row of the pair (first, second), atoms from 0, or -1.
int64_t pair_row(const property_record& r, int first, int second) {
  // The end of an atom's rows is the next atom's entry, so that entry must exist too.
  if (first + 1 >= static_cast<int>(r.pair_first.size())) return -1;
  const int64_t rows = std::min<int64_t>(r.row_count, static_cast<int64_t>(r.pair_second.size()));
  // With pair_first {0, 1, 1, 2, 2} and pair_second {2, 3}, the pair (2, 3) searches row 1 and
  // finds it, while (1, 2) has the empty range 1 to 1 and gives -1.
  const int64_t lo = std::max(0, r.pair_first[static_cast<size_t>(first)]);
  const int64_t hi = std::min<int64_t>(rows, r.pair_first[static_cast<size_t>(first) + 1]);
  for (int64_t row = lo; row < hi; ++row)
    if (r.pair_second[static_cast<size_t>(row)] == second) return row;
  return -1;
}

// An index outside the stored values gives an empty reference. Otherwise the result points into
// the record's own vector.
element_ref number_at(property_record& r, int64_t k) {
  if (k < 0 || k >= static_cast<int64_t>(r.values.size())) return {};
  return {&r.values[static_cast<size_t>(k)], nullptr};
}

element_ref text_at(property_record& r, int64_t k) {
  if (k < 0 || k >= static_cast<int64_t>(r.strings.size())) return {};
  return {nullptr, &r.strings[static_cast<size_t>(k)]};
}

// Blank-padded field of `width` characters holding `s` (cut at the width).
void fill_field(char* buffer, int width, const std::string& s) {
  // Fills exactly the width and adds no NUL, so the buffer needs that many characters and its
  // reader must know the width.
  for (int i = 0; i < width; ++i) buffer[i] = i < static_cast<int>(s.size()) ? s[static_cast<size_t>(i)] : ' ';
}

}  // namespace

// --- list --------------------------------------------------------------------

int32_t property_list::size() const {
  int32_t n = 0;
  for (const property_record* p = head(); p; p = p->next_property.get()) ++n;
  return n;
}

property_record* property_list::append(std::unique_ptr<property_record> record) {
  // The slot is the empty link at the end: the head of an empty list, or the last record's link.
  // The new record becomes the tail, so it must come without followers.
  std::unique_ptr<property_record>& slot = m_tail ? m_tail->next_property : m_head;
  slot = std::move(record);
  m_tail = slot.get();
  return m_tail;
}

std::unique_ptr<property_record> property_list::unlink(const property_record* record) {
  property_record* before = nullptr;
  // Walking over the links instead of the records lets the head be removed like any other record.
  for (std::unique_ptr<property_record>* slot = &m_head; *slot; slot = &(*slot)->next_property) {
    if (slot->get() != record) {
      before = slot->get();
      continue;
    }
    std::unique_ptr<property_record> taken = std::move(*slot);
    *slot = std::move(taken->next_property);
    // When the last record goes, the one before it becomes the tail, or null if the list is now
    // empty; otherwise append would use a freed record.
    if (m_tail == record) m_tail = before;
    return taken;
  }
  return nullptr;
}

void property_list::clear() {
  // One record at a time: a recursive release of a long list would use the
  // stack in proportion to its length.
  while (m_head) m_head = std::move(m_head->next_property);
  m_tail = nullptr;
}

property_list& process_property_list() { return g_list; }
int64_t property_added_count() { return g_added; }
int32_t property_atom_count() { return g_atoms; }
void set_property_atom_count(int32_t atoms) { g_atoms = atoms; }

// --- lookups -----------------------------------------------------------------

property_record* find_property(const char* name, property_record* start, property_list* list) {
  if (!name) return nullptr;
  // A start record takes precedence over the list and is itself tested, so to find a further match
  // pass the record after the last one found.
  for (property_record* p = start ? start : (list ? list : &g_list)->head(); p; p = p->next_property.get())
    if (compare_nocase(p->name.c_str(), name) == 0) return p;
  return nullptr;
}

element_ref property_element(const char* name, bool* is_text, int a, int b, int c, property_list* list) {
  // Set before the lookup, so the flag has a value even when the name is not found.
  if (is_text) *is_text = false;
  property_record* p = find_property(name, nullptr, list);
  if (!p) return {};
  const int32_t cls = p->property_class;
  // A single number or text is returned whatever the indices are.
  if (cls == kPropNumber) return {&p->value, nullptr};
  if (cls == kPropValueText || cls == kPropText) {
    if (is_text) *is_text = true;
    return {nullptr, &p->text_value};
  }
  // A table is mixed: its first column holds a text and the later ones numbers.
  const bool text = cls == kPropTextsPerAtom || cls == kPropCountedTexts || cls == kPropTextsPerPair ||
                    (cls == kPropTable && b == 1);
  if (is_text) *is_text = text;
  if (cls == kPropPerPair || cls == kPropTextsPerPair) {
    // A pair is stored once, smaller atom first, so 3, 1 and 1, 3 find the same row.
    const int first = std::min(a, b), second = std::max(a, b);
    if (first < 1 || second > p->pair_atom_count || c < 1 || c > p->vector_length) return {};
    const int64_t row = pair_row(*p, first - 1, second - 1);
    if (row < 0) return {};
    const int64_t k = row * p->vector_length + (c - 1);
    return text ? text_at(*p, k) : number_at(*p, k);
  }
  if (a < 1 || a > p->row_count || b < 1 || b > p->vector_length) return {};
  if (cls == kPropTable) return text ? text_at(*p, a - 1) : number_at(*p, int64_t{a - 1} * p->vector_length + (b - 2));
  const int64_t k = int64_t{a - 1} * p->vector_length + (b - 1);
  return text ? text_at(*p, k) : number_at(*p, k);
}

double property_value(const char* name, int a, int b, int c, property_list* list) {
  const element_ref e = property_element(name, nullptr, a, b, c, list);
  // A missing name, an index out of range and a text all give 0.0, so the result alone does not
  // tell them from a stored zero.
  return e.number ? *e.number : 0.0;
}

double property_value_f(const char* name, const int* a, const int* b, const int* c, int name_length) {
  const std::string n = take_name(name, name_length, 511);
  return property_value(n.c_str(), *a, *b, *c, nullptr);
}

void property_text(const char* name, const int* a, const int* b, const int* c, char* buffer, int* count,
                   int name_length, int width) {
  const std::string n = take_name(name, name_length, 511);
  const element_ref e = property_element(n.c_str(), nullptr, *a, *b, *c, nullptr);
  if (!e) {
    *count = 0;
    return;
  }
  if (e.text) {
    fill_field(buffer, width, *e.text);
    *count = width;
    return;
  }
  // The largest double takes 309 digits before the point and six after it, which fits here with
  // sign and NUL.
  char text[400];
  {
    c_locale_scope locale;
    std::snprintf(text, sizeof text, "%f", *e.number);
  }
  fill_field(buffer, width, text);
}

// --- additions -----------------------------------------------------------------

bool add_property(const char* name, const int* count, const int* vector_length, const int* property_class,
                  const double* values, const void* texts, int name_length, int text_width) {
  // Counted before any check, so a refused call also makes the archive writer run.
  ++g_added;
  const std::string n = take_name(name, name_length, kPropertyNameMax);
  // The old record goes before the class is checked and storage is taken, so after a false return
  // the name is no longer in the list.
  remove_named(g_list, n);
  const int32_t cls = *property_class;
  const int32_t length = *vector_length <= 0 ? 1 : *vector_length;
  switch (cls) {
    // Pair and vibration properties need arrays that this call does not take; they have add
    // operations of their own.
    case kPropNumber: case kPropPerAtom: case kPropCounted: case kPropSection:
    case kPropValueText: case kPropText: case kPropTextsPerAtom: case kPropCountedTexts:
      break;
    default:
      output_printf(" WARNING: unknown property class %d\n", cls);
      return false;
  }
  auto r = new_record(n, *count, length, cls);
  if (!r) return false;
  const int64_t total = element_total(*r);
  const text_source source(texts, text_width, cls);
  if (cls == kPropNumber) {
    r->value = values ? values[0] : 0.0;
  } else if (cls == kPropValueText || cls == kPropText) {
    r->text_value = source.take(0);
  } else if (cls == kPropTextsPerAtom || cls == kPropCountedTexts) {
    // The record is still local here, so a failure frees it and never leaves a half-filled one in
    // the list.
    if (!size_array(r->strings, total)) return false;
    for (int64_t j = 0; j < total; ++j) r->strings[static_cast<size_t>(j)] = source.take(j);
  } else {
    if (!size_array(r->values, total)) return false;
    if (values) std::copy(values, values + total, r->values.begin());
  }
  g_list.append(std::move(r));
  return true;
}

bool add_property_by_value(const char* name, int count, int vector_length, int property_class,
                           const double* values, const void* texts) {
  // The negative lengths say that the name ends at a blank or NUL and that the texts are C
  // strings.
  return add_property(name, &count, &vector_length, &property_class, values, texts, -1, -1);
}

bool add_vibrations(const char* name, const int* modes, const int* components, const double* displacements,
                    const double* frequencies, const void* labels, int name_length, int label_width) {
  ++g_added;
  const std::string n = take_name(name, name_length, kPropertyNameMax);
  remove_named(g_list, n);
  const int32_t comp = *components <= 0 ? 1 : *components;
  // Each row is the frequency followed by its displacements, so nine components make a length of
  // 10.
  auto r = new_record(n, *modes, comp + 1, kPropVibrations);
  if (!r) return false;
  const int64_t rows = r->row_count, length = r->vector_length;
  if (!size_array(r->values, rows * length) || !size_array(r->strings, rows)) return false;
  // Labels are taken only as fields of a given width; without one each mode gets the placeholder
  // text.
  const text_source source(label_width > 0 ? labels : nullptr, label_width, kPropVibrations);
  for (int64_t j = 0; j < rows; ++j) {
    double* row = &r->values[static_cast<size_t>(j * length)];
    row[0] = frequencies ? frequencies[j] : 0.0;
    if (displacements) std::copy(displacements + j * comp, displacements + (j + 1) * comp, row + 1);
    r->strings[static_cast<size_t>(j)] = source.take(j);
  }
  g_list.append(std::move(r));
  return true;
}

bool add_pair_property(const char* name, const double* matrix, const int* atoms, const double* threshold,
                       const int* form, int name_length) {
  ++g_added;
  if (*form != 1) {
    output_printf("ERROR: call to save pairs with unknown format\n");
    return false;
  }
  const int32_t n = *atoms;
  if (n < 2 || !matrix) return false;
  std::vector<int32_t> first, second;
  std::vector<double> values;
  try {
    first.assign(static_cast<size_t>(n) + 1, 0);
    // Only the part above the diagonal is visited, row by row, so pairs come out sorted by first
    // atom as the ranges require. The last atom has no later partner.
    for (int32_t i = 0; i + 1 < n; ++i) {
      first[static_cast<size_t>(i)] = static_cast<int32_t>(second.size());
      for (int32_t j = i + 1; j < n; ++j) {
        const double m = matrix[int64_t{i} * n + j];
        // The size counts and not the sign, and a value equal to the threshold is dropped.
        if (std::fabs(m) > *threshold) {
          values.push_back(m);
          second.push_back(j);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int32_t pairs = static_cast<int32_t>(second.size());
  // The last atom starts no pair, so its range is empty and both closing entries hold the total:
  // two pairs of atom 1 among three atoms give {0, 2, 2, 2}.
  first[static_cast<size_t>(n) - 1] = first[static_cast<size_t>(n)] = pairs;
  // Returns before the removal below, so an older property of this name stays when no pair passes
  // the threshold.
  if (pairs == 0) return false;
  const std::string nm = take_name(name, name_length, kPropertyNameMax);
  remove_named(g_list, nm);
  auto r = new_record(nm, pairs, 1, kPropPerPair);
  if (!r) return false;
  r->pair_atom_count = n;
  r->values = std::move(values);
  r->pair_first = std::move(first);
  r->pair_second = std::move(second);
  g_list.append(std::move(r));
  return true;
}

void append_property_value(const char* name, double value, property_list* list) {
  property_list& l = list ? *list : g_list;
  ++g_added;
  const std::string n = take_name(name, -1, kPropertyNameMax);
  const property_record* old = find_property(n.c_str(), nullptr, &l);
  // A class 4 property keeps all its values; another class only its count.
  const int64_t kept = !old ? 0
                       : old->property_class == kPropCounted ? static_cast<int64_t>(old->values.size())
                                                             : old->row_count;
  // Keeps the new row count within 32 bits.
  if (kept >= INT32_MAX) return;
  const int32_t rows = static_cast<int32_t>(kept + 1);
  auto r = new_record(n, rows, 1, kPropCounted);
  if (!r || !size_array(r->values, rows)) return;
  // Three values become four here, the old three copied in front. For a property of another class
  // only the number of rows carries over.
  if (old && old->property_class == kPropCounted)
    std::copy_n(old->values.begin(), std::min<size_t>(old->values.size(), static_cast<size_t>(rows) - 1),
                r->values.begin());
  r->values.back() = value;
  // The old record may go only now: the copy above still reads it, and an early return leaves it
  // in place.
  remove_named(l, n);
  l.append(std::move(r));
}

// --- removal -------------------------------------------------------------------

bool remove_property(const property_record* property, property_list* list) {
  // The record handed back is a temporary, so it is freed at the end of the statement. A record
  // that is not in the list gives false.
  return (list ? *list : g_list).unlink(property) != nullptr;
}

void remove_property_by_name(const char* name) {
  // Takes only the first match, and only from the process list.
  if (property_record* p = find_property(name)) remove_property(p);
}

void free_property_list(property_list* list) { (list ? *list : g_list).clear(); }

property_record* property_list_head() { return g_list.head(); }

namespace testing {
void reset_property_state() {
  g_list.clear();
  g_added = 0;
  g_atoms = -1;
}
}  // namespace testing

}  // namespace ov::graphics
