/*
 * Runs request texts through parse_request and compares the result code, the printed message and
 * the request left in the table. The Requests fixture loads a molecule, resets the process-wide
 * state and works inside the job's folder; its parse adds a slot and a table entry together, so
 * last() is the outcome of the latest text. Single words and operand splits are tested directly,
 * without a request. The closing random test also sends the created requests on to
 * process_request.
 */
#include "graphics/isosurf/requests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/test_sink.h"
#include "graphics/isosurf/operands.h"
#include "graphics/isosurf/processor.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::load_fixture;
using testing::OutputSink;
using testing::read_file;
using testing::TestJob;
using testing::write_file;

// The molecule list holds one fixture molecule; each parse goes through
// request slots as the program fills them.
class Requests : public ::testing::Test {
 protected:
  // The working directory is saved first because use changes it to the job folder, where the
  // relative file names of the tests are then found.
  void SetUp() override {
    m_cwd = std::filesystem::current_path();
    use("water");
  }
  void TearDown() override {
    // Requests go before the lists, because their operands point to objects and molecules held
    // there. The old working directory is restored before the members, job among them, are
    // destroyed.
    for (graphics_request*& r : table) free_request(r);
    clear_object_list();
    clear_molecule_list();
    std::filesystem::current_path(m_cwd);
  }
  void use(const char* fixture) { use(load_fixture(fixture)); }
  void use(std::unique_ptr<molecule_record> m) {
    clear_molecule_list();
    // The slots are emptied but the table is not, so use has to come before the first parse of a
    // test: with a longer table the next index would lie beyond the slots and parse_request would
    // return 2.
    request_slots().clear();
    ov::graphics::testing::reset_graphics_state();
    ov::graphics::testing::reset_request_state();
    ov::graphics::testing::reset_density_counter();
    ASSERT_NE(m, nullptr);
    molecule = add_molecule(std::move(m));
    std::filesystem::current_path(job.dir());
  }
  // Parses the text in a new slot; the result code.
  int parse(const std::string& text) {
    // The blanks after 7 let the tests see that the tag reaches the request trimmed.
    request_slots().push_back({text, "7  "});
    // Slot and entry are added as a pair, which keeps the index valid for both; the null entry
    // stays null unless a request is created.
    table.push_back(nullptr);
    return parse_request(static_cast<int>(table.size()) - 1, table, job.base());
  }
  graphics_request* last() const { return table.back(); }
  const std::string& printed() const { return sink.text(); }

  TestJob job;
  OutputSink sink;
  molecule_record* molecule = nullptr;
  std::vector<graphics_request*> table;
  std::filesystem::path m_cwd;
};

TEST(RequestWords, KeywordsByUniquePrefix) {
  // An abbreviation counts when it fits one keyword: surf and writes do, while e fits exact, eadd
  // and edel, w fits two write keywords and read fits two read keywords. The code is compared only
  // for accepted words.
  const struct {
    const char* word;
    int result, code;
  } cases[] = {
      {"surf=density", 0, kKeySurface}, {"surfaces=density", 17, 0}, {"s=density", 17, 0},
      {"=x", 17, 0},                    {"Grid2:", 0, kKeyLabel},    {"a#b=1", 0, kKeyLabel},
      {"LABEL=x", 0, kKeyLabel},        {"x=1~2", 0, kKeyX},         {"PENDING", 0, kKeyPending},
      {"dep", 0, kKeyDependent},        {"e=1", 17, 0},              {"writes=a", 0, kKeyWriteSurface},
      {"w=1", 17, 0},                   {"isurface", 0, kKeyIsurface}, {"read=1", 17, 0},
  };
  for (const auto& c : cases) {
    int code = 0;
    EXPECT_EQ(match_keyword(c.word, code), c.result) << c.word;
    if (c.result == 0) {
      EXPECT_EQ(code, c.code) << c.word;
    }
  }
  double low = 0, high = 0, v = 0;
  EXPECT_EQ(parse_range_value("x=-2~2.5", low, high), 0);
  EXPECT_EQ(low, -2.0);
  EXPECT_EQ(high, 2.5);
  // The cases lack, in turn, "=", "~", the high end, the low end, and numbers altogether.
  for (const char* bad : {"x", "x=1", "x=1~", "x=~2", "x=a~b"}) EXPECT_EQ(parse_range_value(bad, low, high), -1) << bad;
  EXPECT_EQ(parse_number_value("value=-0.05", v), 0);
  EXPECT_EQ(v, -0.05);
  EXPECT_EQ(parse_number_value("value", v), -1);
  // A nan must be refused by the number scan, so it cannot travel on as a value.
  EXPECT_EQ(parse_number_value("value=nan", v), -1);
  std::string t = "AbC  \t ";
  lower_and_trim(t);
  EXPECT_EQ(t, "abc");
}

// The request-level results of single texts and the message each prints.
TEST_F(Requests, FailuresAndTheirMessages) {
  // Each text fails at a different step, from the single word through the request checks to the
  // operands. Since messages are compared in full, a change in the order of the checks can show up
  // here as another message.
  const struct {
    const char* text;
    int code;
    const char* message;
  } cases[] = {
      {"s=density pending", 17, "\nInvalid or ambiguous command (s=density)\n"},
      {"surfaces=density pending", 17, "\nInvalid or ambiguous command (surfaces=density)\n"},
      {"none: surface=density pending", 17, "\nInvalid label\n"},
      {"surface=density value pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density resolution=0 pending", 17, "\nResolution must be greater than 0.0\n"},
      {"surface=density resolution=fine pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density size=-1 pending", 17, "\nSize must be greater than 0.0\n"},
      {"surface=density x=2~2 pending", 17, "\nXmax must be greater than Xmin\n"},
      {"surface=density y=3~1 pending", 17, "\nYmax must be greater than Ymin\n"},
      {"surface=density z=1 pending", 17, "\nNumeric value must be specified\n"},
      {"eadd denmat", 17, "\nMO must be specified\n"},
      {"edel denmat", 17, "\nInvalid mo choice\n"},
      {"surface=density writesurface=my_mesh pending", 17, "\nInvalid filename specified\n"},
      {"surface=density writevolume=../g pending", 17, "\nInvalid filename specified\n"},
      {"surface=density writesurface=a/b pending", 17, "\nInvalid filename specified\n"},
      {"surface=density writevolume=.. pending", 17, "\nInvalid filename specified\n"},
      {"surface=density writevolume=. pending", 17, "\nInvalid filename specified\n"},
      {"surface=density writevolume=g[ascii] pending", 17, "\nInvalid filename specified\n"},
      {"surface=density writesurface pending", 17, "\nFilename must be specified\n"},
      {"G: readvolume", 17, "\nFilename must be specified"},
      {"readsurface pending", 17, "\nFilename must be specified\n"},
      {"value=1 pending", 17, "\nA SURFACE, VOLUME or PROPERTY keyword must be specified\n"},
      {"surface=density volume=density pending", 17, "\nSURFACE and VOLUME cannot be specified together\n"},
      {"property=elpot volume=density pending", 17, "\nPROPERTY and VOLUME cannot be specified together\n"},
      {"surface=mo0 pending", 17, "\nInvalid MO choice (4)\n"},
      {"surface=density.- pending", 17, "\nBadly formed command\n"},
      {"surface=density.x.fdensity pending", 17, "\nInvalid operator\n"},
      {"surface=density_alpha pending", 17, "\nUnable to find density matrix\n"},
      {"surface= pending", 17, "\nUnable to parse command\n"},
      {"surface=density[nosuch,x] pending", 17, "\nUnable to parse command\n"},
      {"surface=spin pending", 3, ""},  // a closed shell has no spin density
      {"readsurface=missing pending", 17, "   Unable to open file 'missing'\n\nUnable to read list (1)\n"},
      {"G: readvolume=missing", 17, "\nUnable to read grid\n"},
      {"denmat=[nosuch]", 7, "\nUnable to find specified molecule\n"},
  };
  for (const auto& c : cases) {
    // The sink collects output across texts, so it is emptied before each one to compare a single
    // message.
    sink.text().clear();
    EXPECT_EQ(parse(c.text), c.code) << c.text;
    EXPECT_EQ(printed(), c.message) << c.text;
    // The entry is still null because these failures happen before the request is stored; the
    // property case that does leave a request has its own test.
    EXPECT_EQ(last(), nullptr) << c.text;
  }
}

TEST_F(Requests, TextsThatMakeNoRequest) {
  // Covers a finished state, an ignored text with an unknown word, a dependent one, a text without
  // pending and a blank one; none of them may print.
  for (const char* text : {"surface=density completed", "surface=density failed", "isurface foo=bar pending",
                           "surface=density dependent", "surface=density", "   "}) {
    EXPECT_EQ(parse(text), 0) << text;
    EXPECT_EQ(last(), nullptr) << text;
  }
  EXPECT_EQ(printed(), "");
}

TEST_F(Requests, LabelsResolutionsRangesAndFlags) {
  ASSERT_EQ(parse("surf=density pending"), 0);
  graphics_request* r = last();
  ASSERT_NE(r, nullptr);
  // A plain request has its normals estimated; the word exact takes that flag away further down.
  EXPECT_EQ(r->flags, kRequestGridBased | kRequestSurface | kRequestEstimateNormals);
  EXPECT_EQ(r->tag, "7");
  EXPECT_FALSE(r->label.has_value());
  EXPECT_EQ(r->resolution_x, 0.5f);
  // Without range words and without a group box both ends stay 0.
  EXPECT_EQ(r->xmin, 0.0f);
  EXPECT_EQ(r->xmax, 0.0f);

  ASSERT_EQ(parse("Pot: property=elpot surface=density pending"), 0);
  // The label loses its colon but keeps its case.
  EXPECT_EQ(last()->label, "Pot");
  EXPECT_EQ(last()->flags & kRequestProperty, kRequestProperty);
  // The surface operand comes first although property was written first, because make_request
  // parses the surface expression before the property expression.
  ASSERT_EQ(last()->operand_count(), 2);
  EXPECT_EQ(last()->operands[1]->role, kRoleProperty);
  EXPECT_EQ(last()->operands[1]->kind, kKindPotential);
  EXPECT_EQ(last()->operands[1]->subkind, kSubkindWaveFunctionPotential);
  EXPECT_EQ(last()->size, 2.0f);  // a property word leaves the size alone

  // The words are matched by a fragment and without regard to case; a plain number is taken as it
  // is.
  const struct {
    const char* word;
    float spacing;
  } resolutions[] = {{"resolution=medium", 0.5f}, {"resolution=high", 0.25f}, {"res=Intermediate", 0.375f},
                     {"resolution=low", 0.7f},    {"resolution=accurate", 0.0855f}, {"resolution=0.3", 0.3f}};
  for (const auto& c : resolutions) {
    ASSERT_EQ(parse(std::string("surface=density pending ") + c.word), 0) << c.word;
    EXPECT_EQ(last()->resolution_x, c.spacing) << c.word;
    EXPECT_EQ(last()->resolution_z, c.spacing) << c.word;
  }

  ASSERT_EQ(parse("surface=density x=-2~2 z=0~1 exact dual pending"), 0);
  // -2 angstrom times 1.8897 gives -3.779452 bohr. The y axis has no range word and stays at 0.
  EXPECT_EQ(last()->xmin, -3.779452f);
  EXPECT_EQ(last()->xmax, 3.779452f);
  EXPECT_EQ(last()->zmax, static_cast<float>(1.8897259885789233));
  EXPECT_EQ(last()->ymin, 0.0f);
  // The mask leaves the two flags in question: exact removes the estimated normals and dual adds
  // its own flag.
  EXPECT_EQ(last()->flags & (kRequestEstimateNormals | kRequestDual), kRequestDual);

  // A label word always loses its last character, here the x and not a colon.
  ASSERT_EQ(parse("label=x surface=density pending"), 0);
  EXPECT_EQ(last()->label, "label=");
  // The colon turns the whole word into a label, so no volume file is requested.
  ASSERT_EQ(parse("writevolume=c:grid surface=density pending"), 0);
  EXPECT_EQ(last()->label, "writevolume=c:gri");
  EXPECT_EQ(last()->flags & kRequestWriteVolume, 0u);
  EXPECT_EQ(printed(), "");
}

TEST_F(Requests, OutputFileNames) {
  // SetUp has reset the name counter, so the first unnamed volume gets number 1 and the next
  // request number 2.
  ASSERT_EQ(parse("surface=density writevolume pending"), 0);
  EXPECT_EQ(last()->volume_file, "grid_file.1");
  EXPECT_EQ(last()->flags & (kRequestWriteVolume | kRequestTextFormat), kRequestWriteVolume);
  ASSERT_EQ(parse("volume=density writevolume pending"), 0);
  EXPECT_EQ(last()->volume_file, "grid_file.2");
  EXPECT_EQ(last()->flags & kRequestVolume, kRequestVolume);

  // The part after the underscore is the format and does not belong to the file name.
  ASSERT_EQ(parse("surface=density writesurface=mesh_ascii pending"), 0);
  EXPECT_EQ(last()->surface_file, "mesh");
  EXPECT_EQ(last()->flags & (kRequestWriteSurface | kRequestTextFormat), kRequestWriteSurface | kRequestTextFormat);
  EXPECT_FALSE(last()->volume_file.has_value());

  // The volume name asks for text and the surface name gives no format; the one flag covers both
  // files.
  ASSERT_EQ(parse("surface=density writevolume=g_ascii writesurface=s pending"), 0);
  EXPECT_EQ(last()->volume_file, "g");
  EXPECT_EQ(last()->surface_file, "s");
  EXPECT_EQ(last()->flags & (kRequestWriteVolume | kRequestWriteSurface | kRequestTextFormat),
            kRequestWriteVolume | kRequestWriteSurface | kRequestTextFormat);
  // The format is recognised in capitals, while the name keeps its case and its dot.
  ASSERT_EQ(parse("surface=density writevolume=My.Grid_BINARY pending"), 0);
  EXPECT_EQ(last()->volume_file, "My.Grid");
  EXPECT_EQ(last()->flags & kRequestTextFormat, 0u);
}

TEST_F(Requests, GroupBoxAppliesToLaterRequests) {
  // Made before the group text, to show that a request holds its own copy of the box and does not
  // change later.
  ASSERT_EQ(parse("surface=density pending"), 0);
  graphics_request* before = last();
  // A group text is a definition, so the entry stays null although the parse succeeds.
  ASSERT_EQ(parse("group resolution=0.25 size=4 x=-1~1"), 0);
  EXPECT_EQ(last(), nullptr);
  // Its own resolution and size are expected to lose against the group's 0.25 and 4.
  ASSERT_EQ(parse("surface=density resolution=0.7 size=1 pending"), 0);
  graphics_request* after = last();
  EXPECT_EQ(before->xmin, 0.0f);
  EXPECT_EQ(before->resolution_x, 0.5f);
  EXPECT_EQ(before->size, 2.0f);
  EXPECT_EQ(after->resolution_x, 0.25f);
  EXPECT_EQ(after->resolution_y, 0.25f);
  EXPECT_EQ(after->size, 4.0f);
  EXPECT_EQ(after->xmin, static_cast<float>(-1.8897259885789233));
  // y: the molecule's box with margins of 3 van der Waals radii.
  float xmin, xmax, ymin, ymax, zmin, zmax;
  // The same call compute_group_box makes for its first molecule; with one molecule loaded the two
  // boxes must agree exactly. Only x was given in the group text, so y and z show the computed
  // box.
  molecule_box(*molecule, 3.0, xmin, xmax, ymin, ymax, zmin, zmax, true);
  EXPECT_EQ(after->ymin, ymin);
  EXPECT_EQ(after->zmax, zmax);
  EXPECT_LT(after->ymin, -3.0f);

  // A new run starts without the group box.
  ov::graphics::testing::reset_request_state();
  ASSERT_EQ(parse("surface=density pending"), 0);
  EXPECT_EQ(last()->xmin, 0.0f);
  EXPECT_EQ(last()->size, 2.0f);
}

// Role-1 and role-2 operands on the closed-shell water molecule.
TEST_F(Requests, OperandsOfTheWaterMolecule) {
  ASSERT_EQ(parse("surface=density pending"), 0);
  graphics_request* r = last();
  ASSERT_EQ(r->operand_count(), 1);
  const request_operand& op = *r->operands[0];
  EXPECT_EQ(op.role, kRoleSurface);
  EXPECT_EQ(op.kind, kKindDensity);
  EXPECT_EQ(op.spin_or_orbital, kSpinSetTotal);
  ASSERT_NE(op.density, nullptr);
  // A density word without a matrix name takes the total density of the first molecule.
  EXPECT_EQ(op.density->name, "total");
  EXPECT_EQ(op.molecule, molecule);
  EXPECT_EQ(op.op, kOpNone);
  EXPECT_FLOAT_EQ(r->value, 0.002f);
  EXPECT_FLOAT_EQ(r->cutoff, 0.7f);
  EXPECT_FLOAT_EQ(r->size, 2.0f);  // 0.261 - 0.279 ln 0.002 = 1.995

  // A smaller value lies farther out, so the default size grows: 0.261 + 0.279 times 9.21 is about
  // 2.83, above the plain default of 2.
  ASSERT_EQ(parse("surface=density value=0.0001 pending"), 0);
  EXPECT_NEAR(last()->size, 0.261 - 0.279 * std::log(0.0001), 1e-5);
  EXPECT_NEAR(last()->size, 2.83, 0.005);
  EXPECT_FLOAT_EQ(last()->value, 0.0001f);

  // Water has five doubly occupied orbitals, so homo is 5 and lumo is 6; lumo+1 gives 7 and homo-1
  // gives 4. The trailing g adds the gradient bit to the kind.
  const struct {
    const char* text;
    int kind, orbital, subkind;
  } orbitals[] = {{"surface=homo pending", kKindOrbital, 5, kSubkindAlpha},
                  {"surface=lumo+1 pending", kKindOrbital, 7, kSubkindAlpha},
                  {"surface=homo-1g pending", kKindOrbital | kKindGradient, 4, kSubkindAlpha},
                  {"surface=MO3 pending", kKindOrbital, 3, kSubkindAlpha},
                  {"surface=alumo pending", kKindOrbital, 6, kSubkindAlpha}};
  for (const auto& c : orbitals) {
    ASSERT_EQ(parse(c.text), 0) << c.text << printed();
    const request_operand& o = *last()->operands[0];
    EXPECT_EQ(o.kind, c.kind) << c.text;
    EXPECT_EQ(o.spin_or_orbital, c.orbital) << c.text;
    EXPECT_EQ(o.subkind, c.subkind) << c.text;
    EXPECT_FLOAT_EQ(last()->value, 0.032f) << c.text;
    EXPECT_FLOAT_EQ(last()->cutoff, 3.2f) << c.text;
    EXPECT_FLOAT_EQ(last()->size, 2.0f) << c.text;  // 0.826 - 0.26 ln 0.032 = 1.72
  }
  // The size follows the magnitude of the value, since a negative one has no logarithm: 0.826 +
  // 0.26 times 9.21 is about 3.22.
  ASSERT_EQ(parse("surface=homo value=-0.0001 pending"), 0);
  EXPECT_NEAR(last()->size, 0.826 - 0.26 * std::log(0.0001), 1e-5);

  // Wrong spin and unknown words are label references, with their case.
  for (const char* word : {"bhomo", "Grid1"}) {
    ASSERT_EQ(parse(std::string("surface=") + word + " pending"), 0) << word;
    EXPECT_EQ(last()->operands[0]->kind, kKindLabel);
    EXPECT_EQ(last()->operands[0]->label, word);
    EXPECT_FLOAT_EQ(last()->value, 0.002f);
  }

  ASSERT_EQ(parse("surface=density property=elpot_mulliken pending"), 0);
  // Operand 1 is the property; the part after the underscore chooses the charge set and shows up
  // as the option.
  const request_operand& pot = *last()->operands[1];
  EXPECT_EQ(pot.kind, kKindPotential);
  EXPECT_EQ(pot.subkind, kSubkindAtomicCharges);
  EXPECT_EQ(pot.option, 2);
  EXPECT_EQ(pot.spin_or_orbital, 0);
  EXPECT_EQ(pot.density->name, "total");

  // The charge set is remembered by later potential operands of the request.
  ASSERT_EQ(parse("surface=elpot_nbo.-.potential pending"), 0);
  ASSERT_EQ(last()->operand_count(), 2);
  EXPECT_EQ(last()->operands[0]->op, kOpDifference);
  EXPECT_EQ(last()->operands[0]->option, 3);
  // The second word names no charge set, yet it must get the same subkind and option 3 as the
  // first.
  EXPECT_EQ(last()->operands[1]->subkind, kSubkindAtomicCharges);
  EXPECT_EQ(last()->operands[1]->option, 3);
  EXPECT_FLOAT_EQ(last()->value, -5.0f);
  EXPECT_FLOAT_EQ(last()->size, 3.0f);

  // Besides kind and subkind, the rows fix the default value, cutoff and size of each quantity.
  // The last row gives value and size itself and must keep them, even a size below the default.
  const struct {
    const char* text;
    int kind, spin_set, subkind, option;
    float value, cutoff, size;
  } words[] = {
      {"surface=fdensity pending", 65, 4, 0, 0, 0.002f, 0.7f, 2.0f},
      {"surface=DensityG pending", 513, 4, 0, 0, 0.002f, 0.7f, 2.0f},
      {"surface=lipo3 pending", 4128, 4, 1, 0, 12.0f, 200.0f, 3.0f},
      {"surface=elpotg pending", 516, 4, 3, 0, -5.0f, 500.0f, 3.0f},
      {"surface=polpot pending", 4, 4, 5, 0, -5.0f, 500.0f, 3.0f},
      {"surface=elpot+polpot pending", 4, 4, 6, 0, -5.0f, 500.0f, 3.0f},
      {"surface=vdwsurface pending", 1048576, 0, 0, 0, 0.0f, 200.0f, 2.0f},
      {"surface=SAS pending", 1048576, 0, 0, 1, 0.0f, 400.0f, 2.0f},
      {"surface=extreme1+3 pending", 16384, 4, 0, 3, 0.0035f, 0.7f, 2.0f},
      {"surface=locali value=5 size=1 pending", 16, 4, 1, 0, 5.0f, 200.0f, 1.0f},
  };
  for (const auto& c : words) {
    ASSERT_EQ(parse(c.text), 0) << c.text << printed();
    const request_operand& o = *last()->operands[0];
    EXPECT_EQ(o.kind, c.kind) << c.text;
    EXPECT_EQ(o.spin_or_orbital, c.spin_set) << c.text;
    EXPECT_EQ(o.subkind, c.subkind) << c.text;
    EXPECT_EQ(o.option, c.option) << c.text;
    EXPECT_FLOAT_EQ(last()->value, c.value) << c.text;
    EXPECT_FLOAT_EQ(last()->cutoff, c.cutoff) << c.text;
    EXPECT_NEAR(last()->size, c.size, 1e-5) << c.text;
  }
  // last() is still the request of the final row, locali, whose word names no matrix.
  EXPECT_EQ(last()->operands[0]->density->name, "total");
  // A van der Waals surface is built without a density, so the pointer stays null.
  ASSERT_EQ(parse("surface=vdw pending"), 0);
  EXPECT_EQ(last()->operands[0]->density, nullptr);
  // vdw is no property word of PROPERTY: it names a label there.
  ASSERT_EQ(parse("surface=density property=vdw pending"), 0);
  EXPECT_EQ(last()->operands[1]->kind, kKindLabel);
  EXPECT_EQ(printed(), "");
}

// The bracket forms of an operand word.
TEST_F(Requests, OperandBrackets) {
  word_list parts;
  int form = 0;
  molecule_record* m = nullptr;
  // Taken from the loaded molecule, so the bracket texts do not depend on how the fixture is
  // named.
  const std::string name = molecule->name;
  ASSERT_EQ(split_operand("density[" + name + "]", parts, form, &m), 0);
  // The form tells how many parts came out: 1 for the word alone, 2 for the word and its argument.
  EXPECT_EQ(form, 1);
  EXPECT_EQ(m, molecule);
  EXPECT_EQ(parts, word_list{"density"});
  ASSERT_EQ(split_operand("density[" + name + ",total]", parts, form, &m), 0);
  EXPECT_EQ(form, 2);
  EXPECT_EQ(parts, (word_list{"density", "total"}));
  // A single bracket entry that is no molecule name is taken as the argument of the word.
  ASSERT_EQ(split_operand("elpot[mulliken]", parts, form, &m), 0);
  EXPECT_EQ(parts, (word_list{"elpot", "mulliken"}));
  ASSERT_EQ(split_operand("density_mp2", parts, form, &m), 0);
  // The method suffix alone is completed to the total density of that method.
  EXPECT_EQ(parts, (word_list{"density", "total_mp2"}));
  // With two entries the first has to be a molecule, so an unknown one fails instead of becoming
  // an argument.
  EXPECT_EQ(split_operand("density[nosuch,total]", parts, form, &m), 17);
  EXPECT_EQ(split_operand("density[eadd=9]", parts, form, &m), 17);  // water has 7 orbitals
  ASSERT_EQ(split_operand("density[" + name + ",eadd=6,edel=5]", parts, form, &m), 0);
  // The name is made up by the program because the change was given inside the operand; the
  // rejected eadd=9 before it must not have taken number 01.
  EXPECT_EQ(parts, (word_list{"density", "DMAT#01"}));  // the refused change used no number
  // Without a molecule: the file-name forms.
  ASSERT_EQ(split_operand("g.txt[ascii]", parts, form, nullptr), 0);
  EXPECT_EQ(parts, (word_list{"g.txt", "ascii"}));
  ASSERT_EQ(split_operand("a_b_c", parts, form, nullptr), 0);
  // The split is at the first underscore; the second stays in the argument.
  EXPECT_EQ(parts, (word_list{"a", "b_c"}));
  ASSERT_EQ(split_value_list("surface=mo1..-.mo2", parts), 0);
  // The empty piece between the two dots disappears.
  EXPECT_EQ(parts, (word_list{"mo1", "-", "mo2"}));
  EXPECT_EQ(split_value_list("surface=", parts), 17);
  EXPECT_EQ(split_value_list("surface", parts), 17);
  // The last three rows are no operators and give 0; the capital R does not count as ratio.
  const std::pair<const char*, int> operators[] = {{"+", 1}, {"-", 2}, {"*", 3}, {"/", 4}, {"ratio", 5},
                                                  {"p", 6}, {"x", 0}, {"", 0}, {"R", 0}};
  for (const auto& [word, code] : operators) EXPECT_EQ(operator_code(word), code) << word;

  ASSERT_EQ(parse("surface=density[" + name + "] pending"), 0) << printed();
  EXPECT_EQ(last()->operands[0]->molecule, molecule);
  EXPECT_EQ(last()->operands[0]->density->name, "total");
}

TEST_F(Requests, PropertyFailureLeavesTheRequest) {
  EXPECT_EQ(parse("surface=density property=mo0 pending"), 17);
  EXPECT_EQ(printed(), "\nInvalid MO choice (5)\n");
  // The surface was accepted and stored before the property failed, so the request exists with one
  // operand and with the property flag already set.
  ASSERT_NE(last(), nullptr);
  EXPECT_EQ(last()->operand_count(), 1);
  EXPECT_EQ(last()->flags & kRequestProperty, kRequestProperty);
}

TEST_F(Requests, NumericalBasis) {
  // Set after SetUp, because use resets the graphics state. The first two words are refused for
  // this kind of basis, while posthf only prints its message and the request is still made.
  settings().numerical_basis = 1;
  EXPECT_EQ(parse("surface=locali pending"), 17);
  EXPECT_EQ(printed(), "\nLOCALI is not supported at this time for DFT-based graphics\n");
  sink.text().clear();
  EXPECT_EQ(parse("surface=polpot pending"), 17);
  EXPECT_EQ(printed(), "\nPOLPOT is not supported for DFT-based graphics\n");
  sink.text().clear();
  EXPECT_EQ(parse("surface=density posthf pending"), 0);
  EXPECT_EQ(printed(), "\nPOSTHF has no meaning for DFT-based graphics\n");
  ASSERT_NE(last(), nullptr);
}

TEST_F(Requests, OpenShellMolecule) {
  // Replaces water before the first parse, as the fixture needs.
  use("methyl");
  ASSERT_EQ(parse("surface=density_alpha pending"), 0) << printed();
  EXPECT_EQ(last()->operands[0]->density->name, "alpha");
  ASSERT_EQ(parse("surface=spin pending"), 0);
  EXPECT_EQ(last()->operands[0]->density->name, "spin");
  ASSERT_EQ(parse("surface=bhomo pending"), 0);
  EXPECT_EQ(last()->operands[0]->kind, kKindOrbital);
  EXPECT_EQ(last()->operands[0]->subkind, kSubkindBeta);
  // The highest occupied beta orbital has the number of beta electrons as its index, counted from
  // 1.
  EXPECT_EQ(last()->operands[0]->spin_or_orbital, molecule->beta_electrons);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(parse("surface=polpot pending"), 17);
  EXPECT_EQ(printed(), "\nNot supported for open-shell molecules\n");
  // The refusal comes from the operand parser, before the request is stored.
  EXPECT_EQ(last(), nullptr);
}

// sum over k of occ(k) C(i,k) C(j,k), packed, in double precision.
std::vector<double> occupation_density(const molecule_record& m, const std::vector<double>& occ) {
  // The orbital coefficients lie orbital after orbital, so k * n + i is function i in orbital k.
  // The result is the lower triangle row by row, n(n+1)/2 values: 28 for n = 7, with element (i,
  // j) at i(i+1)/2 + j.
  const int n = m.basis_count;
  std::vector<double> p;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (size_t k = 0; k < occ.size(); ++k)
        s += occ[k] * m.alpha_orbitals[k * n + i] * m.alpha_orbitals[k * n + j];
      p.push_back(s);
    }
  return p;
}

TEST_F(Requests, DensityMatrixDefinitions) {
  const int before = molecule->density_entry_count();
  // One electron moves from orbital 5 to orbital 6, which turns the occupation 2 2 2 2 2 0 0 into
  // 2 2 2 2 1 1 0 and keeps ten electrons.
  ASSERT_EQ(parse("D1: denmat edel=5 eadd=6"), 0) << printed();
  EXPECT_EQ(last(), nullptr);
  ASSERT_EQ(molecule->density_entry_count(), before + 1);
  // The reference stays valid while later definitions are added, because the list holds pointers
  // to its entries and growing it does not move them.
  const density_entry& d1 = *molecule->density_entries.back();
  EXPECT_EQ(d1.name, "D1");
  const std::vector<double> want = occupation_density(*molecule, {2, 2, 2, 2, 1, 1, 0});
  ASSERT_EQ(d1.matrix.size(), want.size());
  for (size_t e = 0; e < want.size(); ++e) EXPECT_NEAR(d1.matrix[e], want[e], 1e-5) << e;

  // The definition is found by later operands.
  ASSERT_EQ(parse("surface=density_D1 pending"), 0);
  EXPECT_EQ(last()->operands[0]->density, &d1);

  EXPECT_EQ(parse("D2: denmat=total.-"), 7);
  EXPECT_EQ(printed(), "\nDensity matrix failure\n");
  // Checks the spin, the form and the range of the orbital, then the list limit, which eleven
  // changes of the same kind exceed.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {{"denmat eadd=b3", "\nClosed-shell molecule\n"},
                 {"denmat eadd=x", "\nInvalid MO choice (2)\n"},
                 {"denmat eadd=mox", "\nInvalid MO choice (1)\n"},
                 {"denmat eadd=8", "\nInvalid MO choice (3)\n"},
                 {"denmat edel=0", "\nInvalid MO choice (3)\n"},
                 {"denmat eadd=6 eadd=6 eadd=6 eadd=6 eadd=6 eadd=6 eadd=6 eadd=6 eadd=6 eadd=6 eadd=6",
                  "\nToo many e- transitions specified\n"}};
  for (const auto& c : refused) {
    sink.text().clear();
    EXPECT_EQ(parse(c.text), 17) << c.text;
    EXPECT_EQ(printed(), c.message) << c.text;
  }
  // One entry more than at the start is D1 alone: the failed D2 and the refused texts must not
  // leave a partly built matrix behind.
  EXPECT_EQ(molecule->density_entry_count(), before + 1);
  // EADD/EDEL without DENMAT define nothing.
  EXPECT_EQ(parse("eadd=6 edel=5"), 0);
  EXPECT_EQ(molecule->density_entry_count(), before + 1);

  sink.text().clear();
  // The same change written inside the operand makes a matrix of its own with a generated name; D1
  // had a label and so used no number.
  ASSERT_EQ(parse("surface=density[eadd=6,edel=5] pending"), 0) << printed();
  ASSERT_EQ(molecule->density_entry_count(), before + 2);
  EXPECT_EQ(molecule->density_entries.back()->name, "DMAT#01");
  EXPECT_EQ(last()->operands[0]->density, molecule->density_entries.back().get());
  for (size_t e = 0; e < want.size(); ++e) EXPECT_NEAR(molecule->density_entries.back()->matrix[e], want[e], 1e-5);
}

TEST_F(Requests, CorrelatedMethodWithoutItsDensity) {
  // The water archive with an MP2 job line and no MP2DENS section.
  std::string archive = read_file(std::string(TESTDATA) + "/water.ovarchive");
  const size_t at = archive.find("RHF      STO-3G");
  ASSERT_NE(at, std::string::npos);
  // Replaces exactly eight characters, RHF and five blanks, by the eight of RMP2(FC), so the
  // columns that follow do not move.
  archive.replace(at, 8, "RMP2(FC)");
  TestJob mp2_job;  // names its base path on the command line
  mp2_job.write(".ovarchive", archive);
  std::filesystem::copy_file(std::string(TESTDATA) + "/water.ovinput", mp2_job.base() + ".ovinput");
  std::unique_ptr<molecule_record> m;
  ASSERT_EQ(read_archive(mp2_job.base(), m), 0) << printed();
  EXPECT_EQ(m->method, "RMP2(FC)");
  // Hands the new molecule to the list and resets the state, so the option set further down must
  // come after it.
  use(std::move(m));
  sink.text().clear();
  EXPECT_EQ(parse("surface=density pending"), 17);
  EXPECT_EQ(printed(),
            " Warning post HF densities not availble\n   Check the density button or use the NOPOSTHF keyword\n");
  EXPECT_EQ(last(), nullptr);
  // With this option the request falls back to the total density, even though the text asks for
  // posthf.
  settings().no_post_hf = 1;
  EXPECT_EQ(parse("surface=density posthf pending"), 0);
  EXPECT_EQ(last()->operands[0]->density->name, "total");
}

TEST_F(Requests, GridAndListFiles) {
  // Both files are written into the job folder, which use made the working directory, so the texts
  // can name them without a path.
  write_file("g.txt", "0 1 1 2\n0 1 1 1\n0 1 1 1\n3 4\n");
  write_file("p.txt", "1\n0 0 1\n");
  ASSERT_EQ(parse("Grid1: readvolume=g.txt[ascii]"), 0) << printed();
  // The grid is kept in the object list under the label of its text, without the colon; no request
  // is made for it.
  const graphical_object* g = find_object_by_label("Grid1");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->values, (std::vector<float>{3, 4}));
  EXPECT_EQ(last(), nullptr);

  // The format is accepted after an underscore as well as in brackets, and in capitals.
  ASSERT_EQ(parse("L: readsurface=p.txt_ASCII property=density pending"), 0) << printed();
  graphics_request* r = last();
  ASSERT_NE(r, nullptr);
  // A point list takes the place of a surface, so the grid-based flag must be absent although the
  // request has a property.
  EXPECT_EQ(r->flags & (kRequestList | kRequestGridBased | kRequestProperty), kRequestList | kRequestProperty);
  ASSERT_EQ(r->operand_count(), 2);
  EXPECT_EQ(r->operands[0]->role, kRoleList);
  ASSERT_NE(r->operands[0]->list_object, nullptr);
  // The point's z of 1 in the file is in angstrom and arrives as 1.8897 bohr.
  EXPECT_FLOAT_EQ(r->operands[0]->list_object->z[0], static_cast<float>(1.8897259885789233));
  EXPECT_EQ(r->operands[1]->role, kRoleProperty);
  // The surface of "Grid1" by its label.
  ASSERT_EQ(parse("surface=Grid1 pending"), 0);
  EXPECT_EQ(last()->operands[0]->label, "Grid1");
  // The grid and the point list; a request that refers to Grid1 by label adds no object.
  EXPECT_EQ(object_count(), 2);
}

// Random printable and control bytes: every text ends with a known code.
TEST_F(Requests, RandomTextsNeverCrash) {
  write_file("g.txt", "0 1 1 2\n0 1 1 1\n0 1 1 1\n3 4\n");
  // The fixed seed gives the same texts in each run, so a failing text can be produced again.
  std::mt19937 random(58);
  const std::string pieces[] = {"surface=", "property=", "density", "homo", "mo", "[", "]", ",", "eadd=", "edel=",
                                "_", ".", "-", "=", ":", "#", "~", "pending", "denmat", "group", "x=", "value=",
                                "readvolume=g.txt", "writevolume", "lumo+", "elpot", " ", " ", "\t", "\r", "\n"};
  for (int t = 0; t < 2000; ++t) {
    std::string text;
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) {
      // About one piece in three is a word or sign of the request language, which takes some texts
      // past the keyword check; the rest are single bytes from 0 to 127, zero bytes included.
      if (random() % 3 == 0)
        text += pieces[random() % std::size(pieces)];
      else
        text += static_cast<char>(random() % 128);
    }
    // Every second text is marked pending, as without the word only definitions and failures would
    // be reached in most cases.
    if (t % 2) text += " pending";
    sink.text().clear();
    const int code = parse(text);
    EXPECT_TRUE(code == 0 || code == 2 || code == 3 || code == 7 || code == 17) << code << " " << text;
    // Code 3 is left out because it can come without a message, as surface=spin shows for a closed
    // shell.
    if (code != 0 && code != 3) {
      EXPECT_FALSE(printed().empty()) << text;
    }
    // A request can be present even after a failing code, when only its property was refused, so
    // the test looks at the entry and not at the code.
    if (last() && !last()->failed && (last()->flags & (kRequestList | kRequestGridBased))) {
      const int processed = process_request(last(), job.base());
      EXPECT_TRUE(processed == 0 || processed == 2 || processed == 3 || processed == 7 || processed == 8 ||
                  processed == 17)
          << processed << " " << text;
    }
  }
}

}  // namespace
}  // namespace ov::graphics
