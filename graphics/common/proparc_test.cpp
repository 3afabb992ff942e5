/*
 * Drives the property archive through a real temporary folder, comparing file text, record fields
 * and printed messages with fixed expectations. Data goes both ways: text put into the archive
 * file is read into the process property list, and records added to the list are written out and
 * often read again. The list, its counters and the archive state belong to the whole process, so
 * the fixture resets them around each test and its read helper resets them before reading. The
 * writer does nothing until something has been added, so a test that wants a list it has read to
 * be written adds a record first.
 */
#include "graphics/common/proparc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/common/test_sink.h"
#include "graphics/common/text.h"
#include "utils/cmdline.h"

namespace ov::graphics {
namespace {

namespace fs = std::filesystem;
using testing::OutputSink;

// Expected numbers come from the same C library as the written ones, so a comparison tests which
// format was chosen, not how the library rounds.
std::string printed(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// A job folder whose base path the command line names, as the job driver
// starts a back end.
class Proparc : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/proparc_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_base = m_dir + "/QV1";
    // The archive path is derived from the "*PATH*" argument: a base of <folder>/QV1 gives
    // <folder>/QV1.ovproparc, which is what path() expects.
    ov::cmdline::set_args({"isosurf", "*PATH*" + m_base});
    reset();
  }
  void TearDown() override {
    reset();
    // A negative limit turns the simulated write failure off, also after a test that left early
    // through a failed ASSERT.
    ov::graphics::testing::fail_archive_write_after(-1);
    std::error_code ec;
    // The owner gets full rights back first, because remove_all must be able to list and empty the
    // folder. The error_code forms keep a failed cleanup from throwing.
    fs::permissions(m_dir, fs::perms::owner_all, ec);
    fs::remove_all(m_dir, ec);
  }
  static void reset() {
    ov::graphics::testing::reset_property_state();
    ov::graphics::testing::reset_property_archive_state();
  }

  std::string path() const { return m_base + ".ovproparc"; }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before a reader opens it.
  void write_file(const std::string& text) const {
    std::ofstream(path(), std::ios::binary) << text;
  }
  std::string file_text() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The reset comes first because the reader answers -1 when the list is not empty. The start
  // value -9 is one no test expects, so a reader that never sets the count is noticed.
  int read(const std::string& text) {
    reset();
    write_file(text);
    int count = -9;
    read_property_archive(&count);
    return count;
  }
  // The order of a directory listing is unspecified, so comparing the result with a fixed vector
  // works only while one entry is expected.
  std::vector<std::string> entries() const {
    std::vector<std::string> e;
    for (const fs::directory_entry& d : fs::directory_iterator(m_dir)) e.push_back(d.path().filename().string());
    return e;
  }

  std::string m_dir, m_base;
};

TEST_F(Proparc, ScalarReadAndWrittenBack) {
  ASSERT_EQ(read(" Orvane Properties Archive 6.0.12\n    \nPROP  VALUE ENERGY =  -76.0107465\n"), 1);
  const property_record* e = find_property("ENERGY");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->property_class, kPropNumber);
  // Exact equality is intended: the same decimal digits convert to the same double in the compiler
  // and in the reader.
  EXPECT_EQ(e->value, -76.0107465);
  EXPECT_EQ(e->row_count, 1);

  int count = -9;
  // Nothing has been added since the reset, so the writer returns before it opens a file, and the
  // old bytes stay.
  write_property_archive(&count);
  EXPECT_EQ(count, 0) << "properties that were only read are not written back";
  EXPECT_EQ(file_text(), " Orvane Properties Archive 6.0.12\n    \nPROP  VALUE ENERGY =  -76.0107465\n");

  const double one = 1;
  // One addition is enough to have the whole list written, so the count below is 2: ENERGY, which
  // was only read, and X.
  add_property_by_value("X", 1, 1, kPropNumber, &one, nullptr);
  write_property_archive(&count);
  EXPECT_EQ(count, 2);
  // The header is kept with its leading blank and the writer puts another before it, hence two
  // blanks here.
  EXPECT_EQ(file_text(), "  Orvane Properties Archive 6.0.12\n    \nPROP  VALUE ENERGY = " +
                             printed("%#15.8G", -76.0107465) + "\nPROP  VALUE X = " + printed("%#15.8G", 1.0) + "\n");
  // The # flag keeps trailing zeros: eight significant digits and the point make nine characters,
  // and six blanks fill the width of 15.
  EXPECT_EQ(printed("%#15.8G", 1.0), "      1.0000000");

  // Each read-and-write cycle puts one more blank before the header.
  ASSERT_EQ(read(file_text()), 2);
  add_property_by_value("X", 1, 1, kPropNumber, &one, nullptr);
  write_property_archive(&count);
  // Searching backwards from position 0 can match only there, so this is a prefix test. Two blanks
  // read plus one written make three.
  EXPECT_EQ(file_text().rfind("   Orvane Properties Archive 6.0.12\n", 0), 0u);
}

TEST_F(Proparc, ReaderCases) {
  OutputSink sink;
  const std::string head = " Orvane Properties Archive 6.0.12\n    \n";

  // The BYATOM block comes first because it supplies the atom count: six values over two lines
  // give 6. The section after it then takes its six values, also over two lines.
  ASSERT_EQ(read(head + "PROP  VALUE CHARGES BYATOM BEGIN\n  0.1 0.2 0.3\n  0.4 0.5 0.6\nEND\n"
                        "MULLIKEN\n    -0.1 -0.2 -0.3 -0.4 -0.5\n   -0.6\n"),
            2);
  const property_record* c = find_property("CHARGES");
  EXPECT_EQ(c->property_class, kPropPerAtom);
  EXPECT_EQ(c->row_count, 6);
  EXPECT_EQ(c->values, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
  EXPECT_EQ(property_atom_count(), 6);
  const property_record* m = find_property("MULLIKEN");
  EXPECT_EQ(m->property_class, kPropSection);
  EXPECT_EQ(m->values, (std::vector<double>{-0.1, -0.2, -0.3, -0.4, -0.5, -0.6}));

  ASSERT_EQ(read(head + "PROP  VALUE Q BYATOM BEGIN\n 1 2 3\nEND\n"
                        "PROP  VALUE ORDER BYBOND 2 BEGIN\n  1   2  0.95\n  1   3  0.97\nEND\n"),
            2);
  const property_record* o = find_property("ORDER");
  EXPECT_EQ(o->property_class, kPropPerPair);
  EXPECT_EQ(o->row_count, 2);
  EXPECT_EQ(o->pair_atom_count, 3);
  // Atoms count from 1 in the file and from 0 in the record, so second atoms 2 and 3 are stored as
  // 1 and 2. Rows 0 and 1 both belong to the first atom, so its range runs from 0 to 2.
  EXPECT_EQ(o->pair_second, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(o->pair_first[0], 0);
  EXPECT_EQ(o->pair_first[1], 2);
  EXPECT_EQ(o->values, (std::vector<double>{0.95, 0.97}));
  // Lookup counts atoms from 1 and takes them in either order: 3, 1 finds the row stored as 1, 3.
  EXPECT_EQ(property_value("ORDER", 3, 1, 1), 0.97);

  // First atoms with a gap between them: atom 2 has no rows.
  ASSERT_EQ(read(head + "PROP  VALUE Q BYATOM BEGIN\n 1 2 3 4\nEND\n"
                        "PROP  VALUE P BYBOND 2 BEGIN\n  1   3  0.5\n  3   4  0.25\nEND\n"),
            2);
  // Four atoms need five entries, each atom's rows running from its own entry up to the next. Atom
  // 2 has 1 to 1, which is empty, and atom 3 has 1 to 2.
  EXPECT_EQ(find_property("P")->pair_first, (std::vector<int32_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(property_value("P", 3, 1, 1), 0.5);
  EXPECT_EQ(property_value("P", 4, 3, 1), 0.25);
  // Both atoms are in range here; the reference is empty because no row joins them.
  EXPECT_FALSE(property_element("P", nullptr, 2, 3, 1));

  ASSERT_EQ(read(head + "PROP STRING LABELS 3 BEGIN\n \"C1\"\n \"H2\"\n \"H3\"\nEND\n"), 1);
  const property_record* l = find_property("LABELS");
  EXPECT_EQ(l->property_class, kPropCountedTexts);
  EXPECT_EQ(l->strings, (std::vector<std::string>{"C1", "H2", "H3"}));

  // A quoted value under VALUE becomes a text class, words after the closing quote are dropped,
  // and a bare word is accepted as a text.
  ASSERT_EQ(read(head + "PROP  VALUE NAME = \"abc\"\nPROP STRING T = \"a \\\" b\" tail\nPROP STRING W = word\n"), 3);
  EXPECT_EQ(find_property("NAME")->property_class, kPropValueText);
  EXPECT_EQ(find_property("NAME")->text_value, "abc");
  EXPECT_EQ(find_property("T")->text_value, "a \\\" b") << "escaped quotes stay escaped";
  EXPECT_EQ(find_property("W")->property_class, kPropText);
  EXPECT_EQ(find_property("W")->text_value, "word");

  // The sink collects text across reads, so it is emptied before each one to leave only that
  // read's messages.
  OutputSink::text().clear();
  ASSERT_EQ(read(head + "PROP  VALUE X 0 BEGIN\nEND\n"), 0);
  EXPECT_EQ(OutputSink::text(), "WARNING: bad value count in proparc\n  > PROP  VALUE X 0 BEGIN\n");
  OutputSink::text().clear();
  ASSERT_EQ(read(head + "PROP OTHER X = 1\n"), 0);
  EXPECT_EQ(OutputSink::text(), "Unsupported entry in proparc file OTHER\n  >  PROP OTHER X = 1\n");
  OutputSink::text().clear();
  // DIPOLE is refused because no atom count is known when it is met; the later BYATOM block does
  // not help it. Reading goes on, so Q still makes the count 1.
  ASSERT_EQ(read(head + "DIPOLE\n   1.0 2.0 3.0\nPROP  VALUE Q BYATOM BEGIN\n 1\nEND\n"), 1);
  EXPECT_EQ(OutputSink::text(), "proparc error: unknown number of atoms in 'DIPOLE'\n");
}

TEST_F(Proparc, ReaderRefusals) {
  OutputSink sink;
  // The first line can be any text, as this header shows; the reader does not complain about it.
  const std::string head = "h\n    \n";
  struct Case {
    std::string body;
    int count;
    std::string message;
  };
  // The count tells what survives a complaint. VIBFREQ is dropped, leaving only Q, while a pair
  // property with a bad row still counts, giving 2. Bad rows are an atom number above the atom
  // count, a word in place of a number, and first atoms that go down from 2 to 1. The last case is
  // skipped without a message.
  const std::vector<Case> cases = {
      {"PROP  VALUE B BYBOND 2 BEGIN\n 1 2 0.5\nEND\n", 0,
       "WARNING: BYBOND used withouth knowing # of atoms\n  > PROP  VALUE B BYBOND 2 BEGIN\n"},
      {"PROP  VALUE B BYBOND 0 BEGIN\nEND\n", 0,
       "WARNING: bad count in BYBOND line of proparc\n  > PROP  VALUE B BYBOND 0 BEGIN\n"},
      {"PROP  VALUE V 2 -1 BEGIN\nEND\n", 0,
       "WARNING: bad vector length in proparc (-1)\n  > PROP  VALUE V 2 -1 BEGIN\n"},
      // A count no block of this small file can hold is refused like a bad one.
      {"PROP  VALUE V 2000000000 BEGIN\n 1\nEND\n", 0,
       "WARNING: bad value count in proparc\n  > PROP  VALUE V 2000000000 BEGIN\n"},
      {"PROP  VALUE Q BYATOM BEGIN\n 1 2\nEND\nVIBFREQ\n  none\n", 1,
       "proparc error: Error reading modes in 'VIBFREQ'\n --> '  none'\n"},
      {"PROP  VALUE Q BYATOM BEGIN\n 1 2\nEND\nPROP  VALUE B BYBOND 1 BEGIN\n  1   5  0.9\nEND\n", 2,
       "error reading start of byPair row\n  >    1   5  0.9\n"},
      {"PROP  VALUE Q BYATOM BEGIN\n 1 2\nEND\nPROP  VALUE B BYBOND 1 BEGIN\n  x  0.9\nEND\n", 2,
       "error reading start of byPair row\n  >    x  0.9\n"},
      {"PROP  VALUE Q BYATOM BEGIN\n 1 2 3\nEND\nPROP  VALUE B BYBOND 2 BEGIN\n  2   3  0.9\n  1   2  0.8\nEND\n", 2,
       "error reading start of byPair row\n  >    1   2  0.8\n"},
      {"SOMETHING else\nEND\nPROP  X\n", 0, ""},
  };
  for (const Case& c : cases) {
    OutputSink::text().clear();
    EXPECT_EQ(read(head + c.body), c.count) << c.body;
    EXPECT_EQ(OutputSink::text(), c.message) << c.body;
  }
  const double one = 1;
  add_property_by_value("X", 1, 1, kPropNumber, &one, nullptr);
  int count = 0;
  // Called directly, since the read helper would empty the list and hide the case.
  read_property_archive(&count);
  EXPECT_EQ(count, -1) << "the list is not empty";
  reset();
  fs::remove(path());
  read_property_archive(&count);
  EXPECT_EQ(count, 0) << "no archive is no failure";
}

TEST_F(Proparc, BlocksThatEndEarlyOrAreMeasured) {
  const std::string head = "h\n    \n";
  // Two rows of two need four values and the block has three, so the fourth stays 0 while the row
  // count stays 2.
  ASSERT_EQ(read(head + "PROP  VALUE Q BYATOM BEGIN\n 1 2 3\nEND\nPROP  VALUE V 2  2 BEGIN\n  5 6 7\nEND\n"), 2);
  const property_record* v = find_property("V");
  EXPECT_EQ(v->row_count, 2) << "a block that ends early keeps its count";
  EXPECT_EQ(v->values, (std::vector<double>{5, 6, 7, 0}));

  // A BYATOM block without an atom count grows while it is read.
  std::string many = head + "PROP  VALUE BIG BYATOM BEGIN\n";
  // 450 values are well past the 200 at which a block of texts stops, so the storage has to grow
  // during the read.
  for (int i = 0; i < 450; ++i) many += " " + std::to_string(i) + "\n";
  many += "END\nCHELP\n";
  for (int i = 0; i < 450; ++i) many += i % 9 == 8 ? " 0.5\n" : " 0.5";  // nine a line are read
  // CHELP needs the atom count that BIG has just set to 450. Fifty lines of nine hold exactly that
  // many values, so the last line is full.
  ASSERT_EQ(read(many), 2);
  EXPECT_EQ(property_atom_count(), 450);
  EXPECT_EQ(find_property("BIG")->values.size(), 450u);
  EXPECT_EQ(find_property("BIG")->values[449], 449.0);
  EXPECT_EQ(find_property("CHELP")->values.size(), 450u);

  // Texts do not grow: 200 of them at most.
  std::string texts = head + "PROP STRING NAMES BYATOM BEGIN\n";
  for (int i = 0; i < 205; ++i) texts += " \"A" + std::to_string(i) + "\"\n";
  ASSERT_EQ(read(texts + "END\n"), 1);
  // Of the 205 texts the last five are left out, and the atom count follows the rows kept, not the
  // lines in the file.
  EXPECT_EQ(find_property("NAMES")->row_count, 200);
  EXPECT_EQ(property_atom_count(), 200);
}

TEST_F(Proparc, WriterNumberFormats) {
  // Each value takes another branch of the writer: 0.5 is printed as a plain decimal, 1234567 is
  // too large for that, and -0.0005 is a small negative that gets one digit less.
  const double v[3] = {0.5, 1234567.0, -0.0005};
  add_property_by_value("F", 3, 1, kPropCounted, v, nullptr);
  // Eight values are two more than a line holds, so the block breaks after the sixth.
  const double a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  add_property_by_value("Q", 8, 1, kPropPerAtom, a, nullptr);
  int count = 0;
  write_property_archive(&count);
  ASSERT_EQ(count, 2);
  // Each number takes 16 characters with its trailing blank; the two further blanks at the start
  // of a line come from the block.
  const std::string n1 = "      1.0000000 ", n2 = "      2.0000000 ", n3 = "      3.0000000 ";
  EXPECT_EQ(file_text(), std::string(kPropertyArchiveHeader) + "\n    \n" +
                             "PROP  VALUE F 3 BEGIN\n"
                             "        0.5000000       1234567.0   -0.0005000000 \n"
                             "END\n"
                             "PROP  VALUE Q BYATOM BEGIN\n"
                             "  " + n1 + n2 + n3 + "      4.0000000       5.0000000       6.0000000 \n"
                             "        7.0000000       8.0000000 \n"
                             "END\n");
  EXPECT_EQ(property_atom_count(), 8) << "a BYATOM block written sets the atom count";
  // Each form is the C library's printf of the stated format.
  EXPECT_EQ(printed("% 15.7f ", 0.5), "      0.5000000 ");
  EXPECT_EQ(printed("%#15.8G ", 1234567.0), "      1234567.0 ");
  EXPECT_EQ(printed("%#15.7G ", -0.0005), "  -0.0005000000 ");
}

// Puts one record of each class the writer has a case for into the list, writes them, keeps
// copies, reads the file back and compares field by field.
TEST_F(Proparc, EveryClassRoundTrips) {
  const std::string head = "h\n    \n";
  const double e = -76.0107465, q[3] = {0.25, -0.125, -0.125};
  add_property_by_value("ENERGY", 1, 1, kPropNumber, &e, nullptr);
  // Q is added before the pair and section properties because list order is file order, and the
  // reader needs an atom count before it meets them.
  add_property_by_value("Q", 3, 1, kPropPerAtom, q, nullptr);
  // A 3 by 3 matrix row by row, of which the part above the diagonal is used. The threshold of 0.1
  // drops 0.05 for atoms 2 and 3, leaving two pairs.
  const double m[9] = {0, 0.95, 0.97, 0, 0, 0.05, 0, 0, 0};
  const int atoms = 3, form = 1;
  const double threshold = 0.1;
  add_pair_property("ORDER", m, &atoms, &threshold, &form, -1);
  // Rows of seven are longer than a line of six, so each row wraps. 1e-5 and 2e7 lie outside the
  // range printed as plain decimals.
  const double vec[14] = {1e-5, 2e7, -3.5, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  add_property_by_value("VEC", 2, 7, kPropCounted, vec, nullptr);
  add_property_by_value("NAME", 1, 1, kPropValueText, nullptr, "water molecule");
  add_property_by_value("METHOD", 1, 1, kPropText, nullptr, "RHF/6-31G*");
  const char* el[3] = {"O", "H", "H"};
  add_property_by_value("ELEMENTS", 3, 1, kPropTextsPerAtom, nullptr, el);
  const char* two[4] = {"a b", "c", "d", "e"};
  add_property_by_value("PAIRS2", 2, 2, kPropCountedTexts, nullptr, two);
  const double dip[3] = {0, 0, 1.8546};
  add_property_by_value("DIPOLE", 1, 3, kPropSection, dip, nullptr);
  const double freq[2] = {1650.55, 3832.2};
  const double disp[20] = {0.1, 0.2, -0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, -0.0707, 0.01, 0.02,
                           0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.5};
  // Nine components with the frequency in front make a stored vector length of 10.
  const int modes = 2, comps = 9;
  // The labels are packed fields of three characters: "A1 B2 " gives "A1" and "B2", each ending at
  // its blank.
  add_vibrations("VIBFREQ", &modes, &comps, disp, freq, "A1 B2 ", -1, 3);
  // No add operation makes class 9 (texts per pair): put one in the list.
  auto bonds = std::make_unique<property_record>();
  bonds->name = "BONDS";
  bonds->property_class = kPropTextsPerPair;
  bonds->row_count = 2;
  bonds->vector_length = 1;
  bonds->pair_atom_count = 3;
  bonds->strings = {"single", "double"};
  // One entry more than there are atoms: both rows belong to the first atom and the ranges of the
  // other two are empty.
  bonds->pair_first = {0, 2, 2, 2};
  bonds->pair_second = {1, 2};
  process_property_list().append(std::move(bonds));
  int count = 0;
  write_property_archive(&count);
  ASSERT_EQ(count, 11);
  const std::string written = file_text();
  // The empty line after each text is part of the format: one line end follows the text and
  // another closes the pair row.
  EXPECT_NE(written.find("PROP STRING BONDS BYBOND 2 BEGIN\n    1   2    \"single\"\n\n"
                         "    1   3    \"double\"\n\nEND\n"),
            std::string::npos);

  // Copies are needed because the read below resets the list and frees its records. The link to
  // the next record is left out, as the vector keeps the order.
  std::vector<std::unique_ptr<property_record>> before;
  for (const property_record* p = property_list_head(); p; p = p->next_property.get()) {
    auto c = std::make_unique<property_record>();
    c->name = p->name, c->row_count = p->row_count, c->vector_length = p->vector_length;
    c->property_class = p->property_class, c->pair_atom_count = p->pair_atom_count, c->value = p->value;
    c->values = p->values, c->text_value = p->text_value, c->strings = p->strings;
    c->pair_first = p->pair_first, c->pair_second = p->pair_second;
    before.push_back(std::move(c));
  }
  OutputSink sink;
  ASSERT_EQ(read(written), 11);
  EXPECT_EQ(OutputSink::text(), "") << "no complaint about what the writer wrote";
  const property_record* r = property_list_head();
  for (const auto& b : before) {
    ASSERT_NE(r, nullptr);
    SCOPED_TRACE(b->name);
    EXPECT_EQ(r->name, b->name);
    EXPECT_EQ(r->property_class, b->property_class);
    EXPECT_EQ(r->row_count, b->row_count);
    EXPECT_EQ(r->vector_length, b->vector_length);
    EXPECT_EQ(r->text_value, b->text_value);
    EXPECT_EQ(r->strings, b->strings);
    EXPECT_EQ(r->pair_second, b->pair_second);
    ASSERT_EQ(r->values.size(), b->values.size());
    // Read values are the printed digits, not the original doubles.
    const char* fmt = r->property_class == kPropVibrations ? "%8.4f" : "%#15.8G";
    for (size_t k = 0; k < b->values.size(); ++k) {
      double want = b->values[k];
      // For vibrations the first value of each row is the frequency, with its own format: at a
      // vector length of 10, k = 10 is the second mode's frequency and k = 11 its first
      // displacement.
      if (r->property_class == kPropVibrations) fmt = k % static_cast<size_t>(b->vector_length) == 0 ? "%10.2f" : "%8.4f";
      else if (r->property_class != kPropSection) {
        const double a = std::abs(want);
        // Repeats the writer's choice of format, so any change to the bounds there has to be made
        // here too.
        fmt = a > 0.09 && a < 999000 ? "% 15.7f" : want < 0 && (want > -0.001 || want < -1000) ? "%#15.7G" : "%#15.8G";
      }
      EXPECT_EQ(r->values[k], std::strtod(printed(fmt, want).c_str(), nullptr)) << k;
    }
    // A single number lives in its own field and not in the vector, so the loop above does not
    // cover it.
    if (b->property_class == kPropNumber) {
      EXPECT_EQ(r->value, std::strtod(printed("%#15.8G", b->value).c_str(), nullptr));
    }
    r = r->next_property.get();
  }
  // The walk over the copies must use up the new list exactly; a record left over would be one the
  // reader invented.
  EXPECT_EQ(r, nullptr);
  const property_record* b = find_property("BONDS");
  EXPECT_EQ(b->pair_first, (std::vector<int32_t>{0, 2, 2, 2}));
  bool is_text = false;
  const element_ref t = property_element("BONDS", &is_text, 3, 1, 1);
  ASSERT_TRUE(t.text);
  EXPECT_EQ(*t.text, "double");
  EXPECT_TRUE(is_text);

  // Written again, the list gives the same text (the header gains a blank).
  const double one = 1;
  // The addition replaces the ENERGY that was read and allows a write; the removal then takes the
  // new one out without lowering the added count. What remains starts at Q, so the texts are
  // compared from there.
  add_property_by_value("ENERGY", 1, 1, kPropNumber, &one, nullptr);
  remove_property_by_name("ENERGY");
  write_property_archive(&count);
  std::string again = written.substr(written.find('\n'));
  again = again.substr(again.find("PROP  VALUE Q"));
  EXPECT_NE(file_text().find(again), std::string::npos);
}

TEST_F(Proparc, FailedWriteLeavesTheOldArchive) {
  OutputSink sink;
  std::string old = " Orvane Properties Archive 6.0.12\n    \n";
  for (int i = 0; i < 20; ++i) old += "PROP  VALUE E" + std::to_string(i) + " =  -76.0107465\n";
  ASSERT_EQ(read(old), 20);
  const double one = 1;
  // Without an addition the writer would return early and the failure would never be reached.
  add_property_by_value("X", 1, 1, kPropNumber, &one, nullptr);

  const std::string messages = "Error opening property-archive '" + path() + "' file,\n   property not saved.\n";
  // The old archive holds twenty entries, well over 100 bytes, so the failure comes after part of
  // the new text has been written.
  ov::graphics::testing::fail_archive_write_after(100);
  int count = -9;
  write_property_archive(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(file_text(), old) << "byte-identical";
  EXPECT_EQ(entries(), (std::vector<std::string>{"QV1.ovproparc"})) << "no temporary file is left";
  EXPECT_EQ(OutputSink::text(), messages);
  ov::graphics::testing::fail_archive_write_after(-1);

  // An archive that cannot be replaced (here a folder in its place).
  OutputSink::text().clear();
  fs::remove(path());
  // A regular file cannot be renamed over a folder, so this failure comes at the last step, with
  // the temporary file already complete.
  fs::create_directory(path());
  write_property_archive(&count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(fs::is_directory(path()));
  EXPECT_EQ(entries(), (std::vector<std::string>{"QV1.ovproparc"}));
  EXPECT_EQ(OutputSink::text(), messages);

  // A job folder that does not exist.
  OutputSink::text().clear();
  const std::string gone = m_dir + "/missing/QV2";
  // The temporary file cannot be created in a missing folder, so this failure comes at the first
  // step, and the writer does not make the folder.
  ov::cmdline::set_args({"isosurf", "*PATH*" + gone});
  write_property_archive(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(OutputSink::text(), "Error opening property-archive '" + gone + ".ovproparc' file,\n   property not saved.\n");
  EXPECT_FALSE(fs::exists(m_dir + "/missing"));
}

TEST_F(Proparc, CLocaleWhateverTheProcessLocale) {
  if (!ov::graphics::testing::use_comma_locale()) GTEST_SKIP() << "no comma-decimal locale installed";
  const double e = -0.5, v[2] = {0.25, 1.5};
  add_property_by_value("E", 1, 1, kPropNumber, &e, nullptr);
  add_property_by_value("V", 2, 1, kPropCounted, v, nullptr);
  int count = 0;
  write_property_archive(&count);
  const std::string text = file_text();
  ASSERT_EQ(read(text), 2);
  // Writing and reading both ran under the comma locale; the C locale is put back before the texts
  // are compared.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, std::string(kPropertyArchiveHeader) +
                      "\n    \nPROP  VALUE E =     -0.50000000\nPROP  VALUE V 2 BEGIN\n"
                      "        0.2500000       1.5000000 \nEND\n");
  EXPECT_EQ(property_value("V", 2, 1, 1), 1.5);
}

TEST_F(Proparc, UnknownClassIsNotWritten) {
  OutputSink sink;
  property_record p;
  p.name = "TABLE";
  p.property_class = kPropTable;
  // The record goes straight to a stream, past the list and the archive path; the C library
  // deletes this file when it is closed.
  FILE* f = std::tmpfile();
  writeprop2file(f, p);
  std::rewind(f);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(line, "PROP STRING TABLE  ??? \n");
  EXPECT_EQ(OutputSink::text(), " Warning: class 10 not implemented in writeprop2file\n");
}

}  // namespace
}  // namespace ov::graphics
