/*
 * Checks CmdList against a table of cases, each row giving a keyword text, a property text, the
 * exact script expected and the expected status. The loop passes fixed values for the remaining
 * arguments, which CmdList ignores, so a new rule needs only a new row.
 */
#include "outside/zozeza/zozeza.h"

#include <gtest/gtest.h>

using ov::zozeza::CmdList;

TEST(CmdList, ScriptsFromTheKeywordTexts) {
  const struct {
    const char* keywords;
    const char* property;
    const char* script;
    int status;
  } cases[] = {
      {"INCORE 6-31G* ", "", "RunAbinitio\nINCORE 6-31G*\nEndStep\n", 0},
      {"C OPT MAXCYCLE=5 C MP2 RHF 6-31G* ", "C MULLIKEN ESP ",
       "RunAbinitio\nOPT MAXCYCLE=5 MP2 RHF 6-31G*\nEndStep\nRunProperty\nMULLIKEN ESP\nEndStep\n", 0},
      {"RHF\t3-21G ", "   ", "RunAbinitio\nRHF 3-21G\nEndStep\n", 0},
      {"", "MULLIKEN ", "", 1},
      // A force-field line is the mechanics program's, whatever else it holds.
      {"MMFF94    ", "", "RunMechanics\nMMFF94\nEndStep\n", 0},
      {"C OPT C MMFF94S ", "", "RunMechanics\nOPT MMFF94S\nEndStep\n", 0},
      {"SYBYL OPT ", "", "RunMechanics\nSYBYL OPT\nEndStep\n", 0},
      {"MERCK ", "", "RunMechanics\nMERCK\nEndStep\n", 0},
      // MMOK (an optimiser option) and a basis are no force field.
      {"MMOK RHF STO-3G ", "", "RunAbinitio\nMMOK RHF STO-3G\nEndStep\n", 0},
  };
  for (const auto& c : cases) {
    // CmdList sets only 0 or 1, so starting from -1 shows up a call that left status unset.
    int32_t status = -1;
    EXPECT_EQ(CmdList(c.keywords, "", c.property, "", 1, "", "", {}, 0, 0, 5, status), c.script) << c.keywords;
    EXPECT_EQ(status, c.status);
  }
}
