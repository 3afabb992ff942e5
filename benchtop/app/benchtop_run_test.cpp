// The benchtop program run on scripts, headless: the command states in each
// document state against the committed expected files (the update rules of
// the command table written out by hand), the model styles, the structure
// search, the switching between documents, the About box's components, and
// a bad script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/window/window_test_support.h"
#include "utils/test_support.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that start with `prefix`.
std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

class Script : public ::testing::Test {
 protected:
  // Runs the script (headless) with settings of its own; the status and
  // what it printed, split into lines.
  int run(const std::string& script, const std::string& program = BENCHTOP_PATH, const std::string& args = "",
          const std::string& env = "") {
    const std::string file = T + "/script.txt";
    std::ofstream(file) << script;
    const auto [status, out] =
        ov::testing::shell_output(env + "XDG_CONFIG_HOME='" + T + "/config' timeout 120 '" + program +
                                  "' --headless --script '" + file + "' " + args + " 2>'" + T + "/stderr'");
    output = lines_of(out);
    errors = read_file(T + "/stderr");
    return status;
  }
  // The n-th block of 64 "print commands" lines.
  std::string commands(size_t block) const {
    std::string text;
    size_t seen = 0;
    for (const std::string& l : output) {
      if (l.empty() || !std::isdigit(static_cast<unsigned char>(l[0])) || l.find('"') != std::string::npos ||
          std::count(l.begin(), l.end(), ' ') != 2)
        continue;
      if (seen / 64 == block) text += l + "\n";
      ++seen;
    }
    return text;
  }
  // The state of one command in a block: "<enabled> <checked>".
  std::string state(size_t block, int id) const {
    for (const std::string& l : lines_of(commands(block)))
      if (l.compare(0, std::to_string(id).size() + 1, std::to_string(id) + " ") == 0) return l.substr(l.find(' ') + 1);
    return "none";
  }
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  std::vector<std::string> output;
  std::string errors;
};

const std::string kWater = std::string(EXAMPLES_DIR) + "/water.ovinput";

TEST_F(Script, CommandStatesWithoutADocumentAfterNewAndWhileBusy) {
  ASSERT_EQ(run("print commands\nprint panes\nprint menu\nprint title\n"
                "new\nprint commands\nprint menu\nprint title\n"
                "busy 1\nprint commands\n"),
            0)
      << errors;
  EXPECT_EQ(commands(0), read_file(TESTDATA "/no_document.commands"));
  EXPECT_EQ(commands(1), read_file(TESTDATA "/new_document.commands"));
  EXPECT_EQ(commands(2), read_file(TESTDATA "/busy_document.commands"));
  EXPECT_EQ(with_prefix(output, "61"), (std::vector<std::string>{"61460 \"   \"", "61462 \"  \"", "61463 \"    \""}));
  EXPECT_EQ(with_prefix(output, "menu "), (std::vector<std::string>{"menu 140", "menu 144"}));
  EXPECT_EQ(with_prefix(output, "title "),
            (std::vector<std::string>{"title Orvane Lumen", "title Orvane Lumen - Orvane:Molecule001"}));
}

TEST_F(Script, ModelStylesFollowGlobalModelAndKeepTheRibbons) {
  ASSERT_EQ(run("new\nread-input " + kWater + "\nadd-molecule\nread-input " + kWater +
                "\nrun 32775\nprint show\nrun 32771\nprint show\n"
                "run 32985\nrun 32775\nprint show\n"
                "run 32965\nprint show\nrun 32771\nprint show\nrun 32965\nprint show\n"),
            0)
      << errors;
  EXPECT_EQ(with_prefix(output, "0 ").size(), 6u);
  const std::vector<std::string> shows = [&] {
    std::vector<std::string> v;
    for (const std::string& l : output)
      if (l.find(" Molecule00") != std::string::npos) v.push_back(l);
    return v;
  }();
  EXPECT_EQ(shows, (std::vector<std::string>{
                       // Space filling, then Wire, on both (Global Model).
                       "0 Molecule001 0x10", "1 Molecule002 0x10", "0 Molecule001 0x1", "1 Molecule002 0x1",
                       // Global Model off: only the active molecule (the second).
                       "0 Molecule001 0x1", "1 Molecule002 0x10",
                       // Ribbons on, Wire keeps them, ribbons off.
                       "0 Molecule001 0x1", "1 Molecule002 0x400000010", "0 Molecule001 0x1",
                       "1 Molecule002 0x400000001", "0 Molecule001 0x1", "1 Molecule002 0x1"}));
}

TEST_F(Script, StructureSearchModeFallsBackToViewWhenTheDialogCannotOpen) {
  ASSERT_EQ(run("new\nread-input " + kWater +
                "\ncsd-open 0\nrun 32926\nprint commands\ncsd-open 1\nrun 32926\nprint commands\n"
                "csd-hits 5\nprint panes\n"),
            0)
      << errors;
  EXPECT_EQ(state(0, 32792), "1 1");
  EXPECT_EQ(state(0, 32926), "1 0");
  EXPECT_EQ(state(1, 32926), "1 1");
  EXPECT_EQ(state(1, 32792), "1 0");
  EXPECT_EQ(with_prefix(output, "61462"), (std::vector<std::string>{"61462 \"Hits=5\""}));
}

TEST_F(Script, DocumentsTakeTurnsAndAnUntouchedOneCloses) {
  ASSERT_EQ(run("new\nnew\nprint documents\n"
                "read-input " +
                kWater + "\nnew\nread-input " + kWater + "\nnew\nread-input " + kWater +
                "\nprint documents\nnext-document\nprint documents\nprevious-document\nprint documents\n"),
            0)
      << errors;
  // The first new document was untouched: File New's view mode closed it.
  const std::vector<std::string> docs = with_prefix(output, "");
  std::vector<std::string> listed;
  for (const std::string& l : docs)
    if (l.find(" Orvane") != std::string::npos) listed.push_back(l);
  EXPECT_EQ(listed,
            (std::vector<std::string>{"0 Orvane 1 0x2000000 1 0.0000 0.0000 0.0000",
                                      // Three documents, the last active in add-fragment mode.
                                      "0 Orvane 0 0x1000000 1 0.0000 0.0000 0.3913", "1 Orvane1 0 0x1000000 1 0.0000 0.0000 0.3913", "2 Orvane2 1 0x2000000 1 0.0000 0.0000 0.3913",
                                      // Next after the last: the first; the one left is in view mode.
                                      "0 Orvane 1 0x1000000 1 0.0000 0.0000 0.3913", "1 Orvane1 0 0x1000000 1 0.0000 0.0000 0.3913", "2 Orvane2 0 0x1000000 1 0.0000 0.0000 0.3913",
                                      // Previous before the first: the last.
                                      "0 Orvane 0 0x1000000 1 0.0000 0.0000 0.3913", "1 Orvane1 0 0x1000000 1 0.0000 0.0000 0.3913", "2 Orvane2 1 0x1000000 1 0.0000 0.0000 0.3913"}));
}

TEST_F(Script, FileOpenTakesAnOrvPathForTheDocumentAndItsFolder) {
  const auto [packed, why] = ov::testing::shell_output(std::string(ORVDOC_PATH) +
                                                       " pack '" EXAMPLES_DIR "/water-doc' '" + T + "/a.orvane' 2>&1");
  ASSERT_EQ(packed, 0) << why;
  // The dialog checks that the typed file exists.
  std::ofstream(T + "/a.orv") << "";
  const std::string home = T + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(run("answer file " + T + "/a.orv\nrun 57601\nprint documents\nprint title\nrun 57601\n", BENCHTOP_PATH, "",
                "HOME='" + home + "' "),
            0)
      << errors;
  EXPECT_EQ(with_prefix(output, "file "), (std::vector<std::string>{"file open " + home, "file open " + T}));
  EXPECT_EQ(with_prefix(output, "0 "), (std::vector<std::string>{"0 a 1 0x0 1 0.0000 0.0000 0.3913"}));
  EXPECT_EQ(with_prefix(output, "title "), (std::vector<std::string>{"title Orvane Lumen - a:Water"}));
  EXPECT_TRUE(with_prefix(output, "box ").empty());
}

TEST_F(Script, AFileNamedOnTheCommandLineThatIsNoDocumentOpensNothing) {
  std::ofstream(T + "/b.orvane") << "not a document\n";
  ASSERT_EQ(run("print documents\nprint title\n", BENCHTOP_PATH, "'" + T + "/b.orvane'"), 0) << errors;
  EXPECT_EQ(with_prefix(output, "box "), (std::vector<std::string>{"box error Cannot open the Document."}));
  EXPECT_EQ(with_prefix(output, "0 "), std::vector<std::string>{});
  EXPECT_EQ(with_prefix(output, "title "), (std::vector<std::string>{"title Orvane Lumen"}));
}

TEST_F(Script, AnOldFileSetIsCopiedIntoANewDocumentThatOpens) {
  std::ofstream(T + "/N.ovinput") << read_file(kWater);
  std::ofstream(T + "/N.txt") << "output\n";
  ASSERT_EQ(run("answer box 1\nanswer file " + T + "/N.orv\nopen " + T + "/N.ovinput\nprint documents\nprint title\n"),
            0)
      << errors;
  EXPECT_EQ(with_prefix(output, "box "),
            (std::vector<std::string>{"box question " + T +
                                      "/N.ovinput is an old style orvane molecule.\\nThis data will be copied into a "
                                      "Orvane document.\\nThe original molecule files will be unchanged."}));
  EXPECT_EQ(with_prefix(output, "file "), (std::vector<std::string>{"file save " + T}));
  EXPECT_EQ(with_prefix(output, "0 "), (std::vector<std::string>{"0 N 1 0x0 1 0.0000 0.0000 0.3913"}));
  EXPECT_EQ(with_prefix(output, "title "), (std::vector<std::string>{"title Orvane Lumen - N:Molecule1"}));
  // Cancel at the question: nothing is written, nothing opens.
  ASSERT_EQ(unlink((T + "/N.orvane").c_str()), 0);
  ASSERT_EQ(run("answer box 2\nopen " + T + "/N.ovinput\nprint documents\n"), 0) << errors;
  EXPECT_EQ(with_prefix(output, "0 "), std::vector<std::string>{});
  EXPECT_EQ(with_prefix(output, "file "), std::vector<std::string>{});
  EXPECT_NE(access((T + "/N.orvane").c_str(), F_OK), 0);
}

TEST_F(Script, ASceneListPlacesItsExchangeFilesAlsoUnderADecimalComma) {
  // Two one-atom exchange files, exported through Save As.
  ASSERT_EQ(mkdir((T + "/sub").c_str(), 0755), 0);
  std::ofstream(T + "/h.ovinput") << "RHF STO-3G\nH\n0 2\nH 1 2 3\nENDCART\n";
  ASSERT_EQ(run("new\nread-input " + T + "/h.ovinput\nanswer file " + T + "/sub/a.oxf\nrun 57604\nanswer file " + T +
                "/b.oxf\nrun 57604\n"),
            0)
      << errors;
  ASSERT_EQ(with_prefix(output, "box ").size(), 2u);
  EXPECT_EQ(with_prefix(output, "box ")[0], "box information Orvane exported to " + T + "/sub/a.oxf");
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  const char* comma = ov::testing::comma_locale();
  // b 6 Angstrom along x: inside the box, zoom 0.9; at 24 the atoms sit at
  // +-12, widened to 14 against the box's 28/3: 28/3 / 14 x 0.9 = 0.6.
  for (const auto& [bx, half, zoom] : {std::tuple{"6.0", "3.0000", "0.9000"}, std::tuple{"24", "12.0000", "0.6000"}}) {
    std::ofstream(T + "/s.col") << "Ruva\r\n:sub:a.oxf\r\n0 0 0\r\n" + identity + "\r\n:b.oxf\r\n" + bx + " 0 0\r\n" +
                                       identity + "\r\n:none.oxf\r\n0 0 0\r\n" + identity + "\r\n";
    for (const std::string env : {std::string(), comma ? "LC_ALL=" + std::string(comma) + " " : std::string()}) {
      ASSERT_EQ(run("window 400 300\nopen " + T + "/s.col\nprint documents\nprint zoom\n", BENCHTOP_PATH, "", env), 0)
          << errors;
      EXPECT_EQ(with_prefix(output, "0 "), (std::vector<std::string>{"0 a 0 0x0 1 -" + std::string(half) + " 0.0000 0.0000"}))
          << env;
      EXPECT_EQ(with_prefix(output, "1 "), (std::vector<std::string>{"1 b 1 0x0 1 " + std::string(half) + " 0.0000 0.0000"}))
          << env;
      EXPECT_EQ(with_prefix(output, "zoom "), (std::vector<std::string>{"zoom " + std::string(zoom)})) << env;
      EXPECT_EQ(with_prefix(output, "box "), (std::vector<std::string>{"box error Cannot open the Document."})) << env;
    }
  }
  // Not a scene list: the usual road.
  std::ofstream(T + "/x.col") << "Scene\n";
  ASSERT_EQ(run("open " + T + "/x.col\n"), 0) << errors;
  EXPECT_EQ(with_prefix(output, "box "), (std::vector<std::string>{"box error Unable to determine import file type."}));
}

TEST_F(Script, TheAboutBoxListsTheInstalledComponentsWithTheirDates) {
  // An installation of its own: the program and two components.
  const std::string install = T + "/install";
  ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
  const auto [copied, why] = ov::testing::shell_output(
      "cp '" BENCHTOP_PATH "' '" + install + "/benchtop' && touch '" + install + "/orbitalis' '" + install +
      "/jobwright' && touch -d '2026-01-05 12:00' '" + install + "/orbitalis' '" + install + "/jobwright' 2>&1");
  ASSERT_EQ(copied, 0) << why;
  ASSERT_EQ(run("print about\nrun 57664\n", install + "/benchtop"), 0) << errors;
  EXPECT_EQ(with_prefix(output, "caption "), (std::vector<std::string>{"caption About Orvane"}));
  EXPECT_EQ(with_prefix(output, "line "),
            (std::vector<std::string>{"line orbitalis (Jan 5, 2026)", "line jobwright (Jan 5, 2026)"}));
  // The command shows the box itself (modal; the runner closes it).
  EXPECT_EQ(with_prefix(output, "dialog "), (std::vector<std::string>{"dialog 100 About Orvane"}));
}

// Pane 61460 on the engine's symmetry fixtures, each opened as a file.
// The groups are the textbook ones; where tools/pointgroup's first line
// (its committed expectations) names no fall-back, it is the same group
// (" CNV 2 4" is C2v, " DIH 1 4" D*h ...); for the icosahedron the driver
// falls back to S2N 5 (S10), where the element search alone, which the
// pane shows, names IH 5.
TEST_F(Script, ThePointGroupPaneOfEachFixture) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"water_yz", "C2v"},
      {"ammonia", "C3v"},
      {"methane", "Td"},
      {"benzene", "D6h"},
      {"ethane_staggered", "D3d"},
      {"allene", "D2d"},
      {"sf6", "Oh"},
      {"cube", "Oh"},
      {"hcn", "C*v"},
      {"nitrogen", "D*h"},
      {"one_atom", "C1"},
      {"bromochlorofluoromethane", "C1"},
      {"icosahedron", "Ih"},
  };
  std::string script = "new\nprint panes\n";
  for (const auto& [file, group] : table)
    script += "open " SYMMETRY_TESTDATA "/" + file + ".xyz\nprint panes\n";
  ASSERT_EQ(run(script), 0) << errors;
  std::vector<std::string> expected{"61460 \"   \""};  // an empty molecule
  for (const auto& [file, group] : table) expected.push_back("61460 \"" + group + "\"");
  EXPECT_EQ(with_prefix(output, "61460 "), expected);
  EXPECT_TRUE(with_prefix(output, "box ").empty());
}

// On-Line Help headless: the offscreen platform has no opener, so the
// installed page's path is shown (the opener itself: benchtop_xvfb_test).
TEST_F(Script, OnLineHelpWithoutAnOpenerShowsTheInstalledPage) {
  const std::string bin = std::string(BENCHTOP_PATH).substr(0, std::string(BENCHTOP_PATH).rfind('/'));
  const std::string page = bin + "/Orvane Home.html";
  struct stat st {};
  ASSERT_EQ(stat(page.c_str(), &st), 0) << page;
  ASSERT_EQ(run("run 32923\n"), 0) << errors;
  EXPECT_EQ(with_prefix(output, "box "),
            (std::vector<std::string>{"box error Unable to open the help page " + page + "."}));
}

TEST_F(Script, ALineThatCannotRunEndsTheProgram) {
  EXPECT_EQ(run("print title\nfly away\nprint title\n"), 2);
  EXPECT_EQ(with_prefix(output, "title ").size(), 1u);
  EXPECT_NE(errors.find("benchtop: line 2: unknown verb \"fly\""), std::string::npos) << errors;
  EXPECT_EQ(run("select 3\n"), 2);
  EXPECT_NE(errors.find("benchtop: line 1: select: no active document"), std::string::npos) << errors;
  EXPECT_EQ(run("new\nrun 57643\n"), 0);
  EXPECT_EQ(with_prefix(output, "refused "), (std::vector<std::string>{"refused 57643"}));
}

}  // namespace

namespace {
TEST_F(Script, ForeignFilesOpenThroughThePluginBesideTheProgram) {
  // obabel's conversions of water.xyz, the SDF through bin/libqvext.so, and
  // 300 random bytes; the same under a locale with a decimal comma.
  std::string noise(300, '\0');
  uint32_t x = 92;
  for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  std::ofstream(T + "/noise.bin", std::ios::binary) << noise;
  const std::string script = "open " QVEXT_TESTDATA "/water.mol2\nopen " QVEXT_TESTDATA "/water.pdb\nopen " QVEXT_TESTDATA
                             "/three.sdf\nopen " + T + "/noise.bin\nprint documents\nprint show\n";
  const char* comma = ov::testing::comma_locale();
  for (const std::string env : {std::string(), comma ? "LC_ALL=" + std::string(comma) + " " : std::string()}) {
    ASSERT_EQ(run(script, BENCHTOP_PATH, "", env), 0) << errors;
    EXPECT_EQ(with_prefix(output, "box "),
              (std::vector<std::string>{"box error Unable to determine import file type."})) << env;
    EXPECT_EQ(with_prefix(output, "0 "), (std::vector<std::string>{"0 water 0 0x0 1 0.0000 0.0000 -0.2737", "0 water 0x0"})) << env;
    EXPECT_EQ(with_prefix(output, "1 "), (std::vector<std::string>{"1 water1 0 0x0 1 0.0000 0.0000 -0.2737", "1 Molecule000 0x0"})) << env;
    EXPECT_EQ(with_prefix(output, "2 "), (std::vector<std::string>{"2 three 1 0x0 3 0.0000 0.0000 -0.2737", "2 Molecule001 0x0"})) << env;
  }
}
}  // namespace
