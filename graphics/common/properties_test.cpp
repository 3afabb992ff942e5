/*
 * Checks the property list through its public calls: records are added, then read back by name, by
 * element or by following the list, and the stored fields are compared with expected values.
 * Nearly everything goes through the one process-wide list, so the fixture resets that shared
 * state around each test. Order matters within a test, since later expectations depend on the
 * records, their positions and the add counter left by earlier calls. Two tests also use a list of
 * their own, and printed messages are caught by an output sink.
 */
#include "graphics/common/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/common/test_sink.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;

class Properties : public ::testing::Test {
 protected:
  // The list, the add counter and the atom count outlive a test, so they are reset on both sides.
  // Without this, the exact counter values and whole-list comparisons below would depend on which
  // tests ran before.
  void SetUp() override { ov::graphics::testing::reset_property_state(); }
  void TearDown() override { ov::graphics::testing::reset_property_state(); }

  // Copies the names in list order, so the result stays valid after the list changes. The walk
  // borrows each record with get(), and ownership stays with the list.
  static std::vector<std::string> names() {
    std::vector<std::string> n;
    for (const property_record* p = property_list_head(); p; p = p->next_property.get()) n.push_back(p->name);
    return n;
  }
};

TEST_F(Properties, FindIgnoresCase) {
  const double q[3] = {0.1, -0.2, 0.1};
  ASSERT_TRUE(add_property_by_value("CHELP", 3, 1, kPropSection, q, nullptr));
  ASSERT_TRUE(add_property_by_value("MULLIKEN", 3, 1, kPropSection, q, nullptr));
  // Additions go to the end, so the first one, CHELP, is the head. The last search of this test
  // therefore starts just past it and finds nothing.
  EXPECT_EQ(find_property("chelp"), property_list_head());
  EXPECT_EQ(find_property("Mulliken")->name, "MULLIKEN");
  EXPECT_EQ(find_property("npa"), nullptr);
  EXPECT_EQ(find_property(nullptr), nullptr);
  EXPECT_EQ(find_property("chelp", property_list_head()->next_property.get()), nullptr)
      << "the search starts at the given property";
}

TEST_F(Properties, ElementsByRowAndColumn) {
  const double q[3] = {0.5, -0.25, -0.25};
  add_property_by_value("X", 3, 1, kPropPerAtom, q, nullptr);
  const double e = -76.0107465;
  add_property_by_value("ENERGY", 1, 1, kPropNumber, &e, nullptr);
  const char* labels[4] = {"C1", "H2", "H3", "H4"};
  // Two rows of two texts, row after row: element (2, 1) is index (2 - 1) * 2 + (1 - 1) = 2, "H3".
  add_property_by_value("LABELS", 2, 2, kPropCountedTexts, nullptr, labels);

  // Starts as the opposite of the expected answer, so the check below fails if the call leaves it
  // unwritten.
  bool is_text = true;
  element_ref r = property_element("X", &is_text, 2, 1, 1);
  ASSERT_TRUE(r.number);
  EXPECT_EQ(*r.number, -0.25);
  EXPECT_FALSE(is_text);
  EXPECT_FALSE(property_element("X", nullptr, 4, 1, 1)) << "row past the count";
  EXPECT_FALSE(property_element("X", nullptr, 0, 1, 1)) << "rows count from 1";
  EXPECT_FALSE(property_element("X", nullptr, 1, 2, 1)) << "column past the vector length";
  EXPECT_EQ(property_value("ENERGY", 99, -3, 7), e) << "a scalar whatever the indices";
  r = property_element("LABELS", &is_text, 2, 1, 1);
  ASSERT_TRUE(r.text);
  EXPECT_EQ(*r.text, "H3");
  EXPECT_TRUE(is_text);
  EXPECT_EQ(property_value("LABELS", 1, 1, 1), 0.0) << "a text is no number";
  EXPECT_EQ(property_value("NONE", 1, 1, 1), 0.0);

  // The numeric-code entries take a blank-padded name.
  const int a = 1, b = 1, c = 1, two = 2;
  EXPECT_EQ(property_value_f("X     ", &a, &b, &c, 6), 0.5);
  EXPECT_EQ(property_value_f("XYZ", &a, &b, &c, 1), 0.5) << "name cut at its length";
  char field[8];
  int count = -1;
  property_text("LABELS  ", &two, &two, &c, field, &count, 8, 6);
  // The field is padded with blanks and its end is not marked by a NUL, so the string is built
  // with an explicit length.
  EXPECT_EQ(std::string(field, 6), "H4    ");
  EXPECT_EQ(count, 6);
  count = -1;
  property_text("X", &two, &b, &c, field, &count, -1, 8);
  // "%f" turns -0.25 into "-0.250000", nine characters, and the width of 8 drops the last zero.
  EXPECT_EQ(std::string(field, 8), "-0.25000");
  EXPECT_EQ(count, -1) << "a number leaves the count";
  property_text("NONE", &a, &b, &c, field, &count, -1, 8);
  EXPECT_EQ(count, 0);
}

TEST_F(Properties, AddReplacesAndAppends) {
  const double one = 1, two = 2;
  add_property_by_value("A", 1, 1, kPropNumber, &one, nullptr);
  add_property_by_value("B", 1, 1, kPropNumber, &one, nullptr);
  add_property_by_value("a", 1, 1, kPropNumber, &two, nullptr);
  // Replacing removes the old record and adds the new one at the end with its own spelling, so A's
  // place at the front is lost.
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(property_value("A", 1, 1, 1), 2.0);
  EXPECT_EQ(property_added_count(), 3);

  OutputSink sink;
  // Class 3 is a valid class elsewhere, but it needs the pair index that add_pair_property builds,
  // so the general add refuses it.
  const int n = 1, len = 1, cls = 3;
  EXPECT_FALSE(add_property("B", &n, &len, &cls, &one, nullptr, -1, -1));
  EXPECT_EQ(OutputSink::text(), " WARNING: unknown property class 3\n");
  EXPECT_EQ(find_property("B"), nullptr) << "the old property of that name is gone";
  EXPECT_EQ(property_added_count(), 4);

  // The name ends at its first blank and after 79 characters.
  add_property_by_value("LONG NAME", 1, 1, kPropNumber, &one, nullptr);
  EXPECT_NE(find_property("LONG"), nullptr);
  add_property_by_value(std::string(100, 'N').c_str(), 1, 0, kPropNumber, &one, nullptr);
  EXPECT_EQ(names().back().size(), 79u);
  // The list is now "a", "LONG" and the name of 79 N's, so the third record is the one added with
  // length 0.
  EXPECT_EQ(property_list_head()->next_property->next_property->vector_length, 1)
      << "a vector length of 0 is taken as 1";
}

TEST_F(Properties, TextSources) {
  // Fixed-width fields of width 8: a field that does not begin with a blank
  // ends at its first blank from the third character on.
  const char fields[] = "AB CD   " " XY Z   " "Q\0RSTUVW" "ABCDEFGH";
  const int n = 4, len = 1, cls = kPropTextsPerAtom;
  ASSERT_TRUE(add_property("T", &n, &len, &cls, nullptr, fields, -1, 8));
  const property_record* t = find_property("T");
  // The first field stops at the blank in its third character. The second begins with a blank and
  // so keeps all 8 characters, the third stops at its NUL, and the fourth fills the width.
  EXPECT_EQ(t->strings, (std::vector<std::string>{"AB", " XY Z   ", "Q", "ABCDEFGH"}));

  // No texts argument: every text is the placeholder.
  add_property_by_value("U", 2, 1, kPropTextsPerAtom, nullptr, nullptr);
  EXPECT_EQ(find_property("U")->strings, (std::vector<std::string>{"~error-??", "~error-??"}));
  // One terminated text for the scalar text classes, cut at 255.
  const std::string big(300, 'z');
  add_property_by_value("V", 1, 1, kPropText, nullptr, big.c_str());
  EXPECT_EQ(find_property("V")->text_value, std::string(255, 'z'));
  add_property_by_value("W", 1, 1, kPropValueText, nullptr, nullptr);
  EXPECT_EQ(find_property("W")->text_value, "~error-??");
}

TEST_F(Properties, Vibrations) {
  const double freq[2] = {1650.5, 3800.25};
  const double disp[4] = {0.1, 0.2, 0.3, 0.4};
  const int modes = 2, comps = 2;
  ASSERT_TRUE(add_vibrations("VIBFREQ", &modes, &comps, disp, freq, "A1 B2 ", -1, 3));
  const property_record* v = find_property("VIBFREQ");
  EXPECT_EQ(v->property_class, kPropVibrations);
  EXPECT_EQ(v->row_count, 2);
  // Each row is the frequency followed by the displacements, so its length is 1 + 2 = 3, and mode
  // 1 starts at values[3].
  EXPECT_EQ(v->vector_length, 3);
  EXPECT_EQ(v->values, (std::vector<double>{1650.5, 0.1, 0.2, 3800.25, 0.3, 0.4}));
  EXPECT_EQ(v->strings, (std::vector<std::string>{"A1", "B2"}));
  ASSERT_TRUE(add_vibrations("VIBFREQ", &modes, &comps, disp, freq, "A1 B2 ", -1, 0));
  EXPECT_EQ(find_property("VIBFREQ")->strings, (std::vector<std::string>{"~error-??", "~error-??"}))
      << "labels are read only with a width";
}

TEST_F(Properties, PairsAboveTheThreshold) {
  // Only M(0, 2) and M(1, 2) are above the threshold (the lower triangle is
  // never read).
  const double m[9] = {9, 0.01, 0.95, 9, 9, -0.97, 9, 9, 9};
  const int atoms = 3, form = 1;
  const double threshold = 0.1;
  ASSERT_TRUE(add_pair_property("ORDER", m, &atoms, &threshold, &form, -1));
  const property_record* p = find_property("ORDER");
  EXPECT_EQ(p->property_class, kPropPerPair);
  EXPECT_EQ(p->row_count, 2);
  EXPECT_EQ(p->pair_atom_count, 3);
  // Atom a owns rows pair_first[a] up to but not including pair_first[a + 1]: atom 0 has row 0,
  // atom 1 has row 1, and atom 2 has none (2 to 2). That takes one entry more than there are
  // atoms.
  EXPECT_EQ(p->pair_first, (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(p->pair_second, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(p->values, (std::vector<double>{0.95, -0.97}));
  EXPECT_EQ(property_value("ORDER", 1, 3, 1), 0.95);
  EXPECT_EQ(property_value("ORDER", 3, 1, 1), 0.95) << "either order of the atoms";
  EXPECT_EQ(property_value("ORDER", 2, 3, 1), -0.97);
  EXPECT_FALSE(property_element("ORDER", nullptr, 1, 2, 1)) << "a pair under the threshold";
  // The first of these two asks for a fourth atom in a molecule of three, the second for column 2
  // where each pair holds one value.
  EXPECT_FALSE(property_element("ORDER", nullptr, 1, 4, 1));
  EXPECT_FALSE(property_element("ORDER", nullptr, 1, 3, 2));

  OutputSink sink;
  const double none[9] = {};
  EXPECT_FALSE(add_pair_property("ORDER", none, &atoms, &threshold, &form, -1));
  EXPECT_NE(find_property("ORDER"), nullptr) << "no pair: nothing added, nothing removed";
  const int other = 2;
  EXPECT_FALSE(add_pair_property("ORDER", m, &atoms, &threshold, &other, -1));
  // The sink holds this message alone, so the call that found no pair failed silently.
  EXPECT_EQ(OutputSink::text(), "ERROR: call to save pairs with unknown format\n");
  EXPECT_EQ(property_added_count(), 3) << "every call counts";
}

TEST_F(Properties, AppendValue) {
  append_property_value("STEPS", 1.5);
  const property_record* s = find_property("STEPS");
  EXPECT_EQ(s->property_class, kPropCounted);
  EXPECT_EQ(s->values, (std::vector<double>{1.5}));
  append_property_value("steps", 2.5);
  EXPECT_EQ(find_property("STEPS")->values, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(find_property("STEPS")->row_count, 2);
  const double e = -1;
  add_property_by_value("E", 1, 1, kPropNumber, &e, nullptr);
  append_property_value("E", 7.0);
  const property_record* p = find_property("E");
  EXPECT_EQ(p->property_class, kPropCounted);
  // The old scalar -1 is not carried over: count 1 becomes 2, with 0 in the first place and 7 in
  // the new last one.
  EXPECT_EQ(p->values, (std::vector<double>{0.0, 7.0})) << "earlier values of another class are 0";
  // The record shows the spelling of the latest append, "steps", although it was first made as
  // "STEPS".
  EXPECT_EQ(names(), (std::vector<std::string>{"steps", "E"}));

  property_list own;
  append_property_value("L", 3.0, &own);
  EXPECT_EQ(own.size(), 1);
  EXPECT_EQ(property_value("L", 1, 1, 1, &own), 3.0);
  EXPECT_EQ(find_property("L"), nullptr) << "the process list is not touched";
}

TEST_F(Properties, RemoveAndFree) {
  const double one = 1;
  for (const char* n : {"A", "B", "C"}) add_property_by_value(n, 1, 1, kPropNumber, &one, nullptr);
  remove_property_by_name("b");
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
  // This record lives on the stack, so releasing it would be an invalid delete. Removal must first
  // find the very same record in the list.
  property_record stray;
  EXPECT_FALSE(remove_property(&stray)) << "a record the list does not own is left alone";
  EXPECT_TRUE(remove_property(property_list_head()));
  EXPECT_EQ(names(), (std::vector<std::string>{"C"}));
  free_property_list();
  EXPECT_EQ(property_list_head(), nullptr);
  property_list big;
  // Each record owns the next one, so simply dropping the head would nest one destructor call per
  // record, 200000 deep, and could exhaust the stack.
  for (int i = 0; i < 200000; ++i) big.append(std::make_unique<property_record>());
  EXPECT_EQ(big.size(), 200000);
  big.clear();  // one record at a time, no deep recursion
  EXPECT_TRUE(big.empty());
}

}  // namespace
}  // namespace ov::graphics
