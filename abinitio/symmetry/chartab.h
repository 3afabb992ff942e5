// Built-in point-group tables, laid out column by column in the operation
// order that eqatm_ writes for each family (group_search.h lists it).
//
// Labels are three-character fields, left-justified and blank-padded ("A  ",
// "E1 ", "A1g", "Sg+"); a label array holds them back to back, label i at
// characters 3(i-1) .. 3(i-1)+2.  The label order is the row order.
//
// Integer tables (fillchar_): 12 rows (leading dimension kCharRows), one
// column per operation.  Entry (i, k) is the nearest integer of the character
// of representation i under operation k, a pair of complex-conjugate
// one-dimensional representations taken together as one real
// two-dimensional one (character 2 cos(m phi), so a fivefold rotation gives
// 1 or -2).  Covered: "CS ", "CI ", "CN "/"DN "/"CNV"/"CNH"/"DNH"/"DND" with
// n = 2 ... 6, "S2N" with n = 2, 3, 4, "TD ", and the operation lists of the
// linear molecules "DIH" (4 columns) and "CIV" (5 columns, with separate
// rows "E1y" and "E1x" for the two components of the pi pair).
//
// Real tables (chtabl_): nrows rows (leading dimension nrows), one column per
// operation of the group.  Rows 1 ... nirrep hold the characters; each
// degenerate representation then adds rows with the first row of its
// representation matrix, element (1,1), (1,2), ...  Nine groups have one:
// "CS ", "CI ", "CN " 2, "CNV" 2 and 3, "CNH" 2, "DN " 2 and 3, "DNH" 2 (the
// one-dimensional groups with upper-case G and U in their labels).
#pragma once

#include <cstdint>

namespace ov::symmetry {

inline constexpr int32_t kCharRows = 12;        // leading dimension of the integer table
inline constexpr int32_t kRealTableValues = 64;  // the most a real table holds (8 x 8 for "DNH" 2)
inline constexpr int32_t kRealTableLabels = 8;   // the most labels of a real table

// Class of each operation of the group (family, n) in the full operation
// list of eqatm_: classes are numbered 1, 2, ... in the column order of the
// integer table (for "DIH" and "CIV" every operation is its own column).
// Fills cls[0 .. h-1] and returns the group's number of operations h; 0 (and
// nothing written) when the group has no integer table.  cls must hold 48.
int32_t operation_classes(const char* family, int32_t n, int32_t* cls);

}  // namespace ov::symmetry

// Integer character table of the group (3-character name, main-axis order n)
// for the first nops operations: ok = 1, nirrep, the nirrep labels and rows
// 1 ... nirrep, columns 1 ... nops of table (leading dimension 12); other
// rows and columns are left alone.  ok = 0 and nothing else for a group
// without a table ("C1 ", n = 1 or 7 and more, "TH ", "OH ", "O  ", "S2N" 5,
// ...).  nops above 48, or above the order of a covered group, ends the job
// with a message and exit code 1.
void fillchar_(const char* group, const int32_t& n, const int32_t& nops, int32_t& ok, int32_t& nirrep,
               char* labels, int32_t* table, int group_len, int labels_len);

// Real table of one of the nine groups listed above: ok = 1, nirrep, nrows,
// the complex flag (always 0), the nirrep labels and the nrows x h values of
// table (column per operation, h = 2, 4, 6 or 8).  ok = 0 and nothing else
// for every other group ("CNH" 3, "DNH" 3, "DND" 2 and 3 included).  table
// must hold kRealTableValues doubles and labels kRealTableLabels fields.
void chtabl_(const char* group, const int32_t& n, int32_t& ok, int32_t& nirrep, int32_t& nrows,
             int32_t& complex_flag, char* labels, double* table, int group_len, int labels_len);

// Copies count three-character labels from source to target.
void movec_(const int32_t& count, const char* source, char* target, int source_len, int target_len);
