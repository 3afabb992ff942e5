// The property list: named properties of the molecule that the calculation
// steps of a job record (a scalar, values per atom or per atom pair, counted
// vectors, texts, the dipole and charge sets, vibrational modes), held in one
// process-wide list in the order of the property archive, additions at the
// end.  The archive reader and writer are proparc.h.
//
// The add operations take their counts by reference and their texts either
// as fixed-width fields or as terminated texts, so numeric code of either
// convention can call them (see add_property).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ov::graphics {

// Property classes.
inline constexpr int32_t kPropNumber = 1;          // `value`
inline constexpr int32_t kPropPerAtom = 2;         // `values`, one row per atom
inline constexpr int32_t kPropPerPair = 3;         // `values`, one row per atom pair
inline constexpr int32_t kPropCounted = 4;         // `values`, a count of rows
inline constexpr int32_t kPropValueText = 5;       // `text_value` written as a VALUE
inline constexpr int32_t kPropText = 6;            // `text_value`
inline constexpr int32_t kPropTextsPerAtom = 7;    // `strings`, one row per atom
inline constexpr int32_t kPropCountedTexts = 8;    // `strings`, a count of rows
inline constexpr int32_t kPropTextsPerPair = 9;    // `strings`, one row per atom pair
inline constexpr int32_t kPropTable = 10;          // `strings` column 1, `values` columns 2 on
inline constexpr int32_t kPropSection = 20;        // DIPOLE (1 row of 3), CHELP, NPA, MULLIKEN
inline constexpr int32_t kPropVibrations = 21;     // per mode: frequency then 3 x atoms displacements

inline constexpr int kPropertyNameMax = 79;   // characters of a name
inline constexpr int kPropertyTextMax = 255;  // characters of a text taken from a caller

struct property_record {
  std::string name;             // at most 79 characters, no blanks
  int32_t row_count = 0;        // atoms, atom pairs, elements or modes
  int32_t vector_length = 0;    // values per row, at least 1
  int32_t property_class = 0;
  int32_t pair_atom_count = 0;  // by-pair classes: atoms of the molecule
  double value = 0;             // class 1
  std::vector<double> values;   // number classes, row after row
  std::string text_value;       // classes 5 and 6
  std::vector<std::string> strings;  // text classes (10 and 21: one text per row)
  // By-pair classes: entry a is the first row whose first atom is atom a
  // (from 0); the entry after the last first atom is the row count.
  std::vector<int32_t> pair_first;
  std::vector<int32_t> pair_second;  // per row its second atom, from 0
  std::unique_ptr<property_record> next_property;
};

// A singly linked list of owned records.
class property_list {
 public:
  property_list() = default;
  ~property_list() { clear(); }
  property_list(const property_list&) = delete;
  property_list& operator=(const property_list&) = delete;

  property_record* head() const { return m_head.get(); }
  bool empty() const { return !m_head; }
  int32_t size() const;
  property_record* append(std::unique_ptr<property_record> record);
  // Takes the record out of the list; nullptr when it is not in it.
  std::unique_ptr<property_record> unlink(const property_record* record);
  void clear();

 private:
  std::unique_ptr<property_record> m_head;
  property_record* m_tail = nullptr;
};

// The process list and its state.
property_list& process_property_list();
int64_t property_added_count();  // add operations since the start
int32_t property_atom_count();   // -1 until the archive or a per-atom property gives it
void set_property_atom_count(int32_t atoms);

// One element: a number or a text (one of the two is set).
struct element_ref {
  double* number = nullptr;
  std::string* text = nullptr;
  explicit operator bool() const { return number || text; }
};

// The first property from `start` on (the list head when nullptr) whose name
// equals `name` in any case; nullptr for no name or no match.
property_record* find_property(const char* name, property_record* start = nullptr,
                               property_list* list = nullptr);
// Element (a, b) of a property, indices from 1: a the row, b the column; for
// by-pair classes a and b are the two atoms (either order) and c the column.
// A class 1 property gives its value whatever the indices, classes 5 and 6
// their text.  `is_text` (when given) tells whether the element is a text.
element_ref property_element(const char* name, bool* is_text, int a, int b, int c,
                             property_list* list = nullptr);
// The element as a number; 0.0 when it does not exist or is a text.
double property_value(const char* name, int a, int b, int c, property_list* list = nullptr);
// The same for numeric code: the name ends at its first blank or after
// name_length characters (at most 511).
double property_value_f(const char* name, const int* a, const int* b, const int* c, int name_length);
// The element into a field of `width` characters (blank-padded): a text cut
// at the width, with *count set to the width; a number formatted with "%f",
// *count unchanged.  No such element: *count = 0.
void property_text(const char* name, const int* a, const int* b, const int* c, char* buffer, int* count,
                   int name_length, int width);

// Adds a property, replacing every property of that name.  The name ends at
// its first blank, after name_length characters when that is above 0, and
// after 79 in any case.  Class 1 takes values[0]; 2, 4 and 20 count x vector
// length values; 5 and 6 text 0; 7 and 8 texts 0 .. count x length - 1.
// Texts: with text_width > 0, fixed-width fields one after the other (a field
// ends at its width, its first NUL or, from its third character on, its
// first blank unless it begins with a blank); otherwise for classes 3, 7, 8
// an array of terminated texts (const char* const*), for the others one
// terminated text (const char*); without texts every text is "~error-??".
// Any other class prints " WARNING: unknown property class %d" and adds
// nothing (the replaced properties stay removed).  False when nothing was
// added.
bool add_property(const char* name, const int* count, const int* vector_length, const int* property_class,
                  const double* values, const void* texts, int name_length, int text_width);
bool add_property_by_value(const char* name, int count, int vector_length, int property_class,
                           const double* values, const void* texts);
// A class 21 property: mode j holds frequencies[j] and then `components`
// displacements from displacements + j x components; labels are fixed-width
// fields of label_width (without a width every label is "~error-??").
bool add_vibrations(const char* name, const int* modes, const int* components, const double* displacements,
                    const double* frequencies, const void* labels, int name_length, int label_width);
// A class 3 property of the pairs i < j of an atoms x atoms matrix (row after
// row) whose |M(i, j)| is above the threshold; nothing without such a pair.
// Form 1 only ("ERROR: call to save pairs with unknown format" otherwise).
bool add_pair_property(const char* name, const double* matrix, const int* atoms, const double* threshold,
                       const int* form, int name_length);
// Adds one value at the end of the class 4 property of that name (a new one
// of count 1 when there is none).  A property of another class becomes a
// class 4 property of its count + 1 values, 0 except the new last one.
void append_property_value(const char* name, double value, property_list* list = nullptr);

// Unlinks the property and releases it; false (and nothing released) when it
// is not in the list, which owns every record.
bool remove_property(const property_record* property, property_list* list = nullptr);
void remove_property_by_name(const char* name);
void free_property_list(property_list* list = nullptr);
property_record* property_list_head();

namespace testing {
// Empty process list, added counter 0, atom count -1.
void reset_property_state();
}  // namespace testing

}  // namespace ov::graphics
