// Constrained optimisation jobs through the built engine: the constraint
// block's listing before the optimiser runs, its refusals with their exit
// codes, and a job whose block holds no constraint, which runs as an
// unconstrained optimisation.
#include <string>
#include <vector>

#include "orbitalis_testkit.h"

namespace {

const char* const kH2O2 =
    "0 1\n"
    "H 0.9816271834 0 0.1908089954\n"
    "O 0 0 0\n"
    "O 0 0 1.4\n"
    "H 0 0.9816271834 1.2091910046\n"
    "ENDCART\n";

// No line of the output reports an energy.
bool computed_energy(const std::vector<std::string>& out) {
  for (const auto& l : out)
    if (l.find("E(HF)") != std::string::npos) return true;
  return false;
}

TEST_F(Orbitalis, ConstraintBoxIsListedBeforeTheOptimiser) {
  const Job j = job("RHF STO-3G OPT CONSTRAIN OPTCYCLE=1\nH2O2 with three constraints\n" + std::string(kH2O2) +
                    "CONSTRAINT\n2 3 0 0 1.40\n1 2 3 0 100.0\n1 2 3 4 200.0\nENDCON\n");
  const std::string stars(58, '*');
  const std::vector<std::string> box = {
      stars,
      "*  Optimization is subject to the following Constraints  *",
      "*                 (angstroms and degrees)                *",
      "*                                                        *",
      "*  Distance     2   3            set to         1.400000 *",
      "*  Angle        1   2   3        set to          100.000 *",
      "*  Dihedral     1   2   3   4    set to          200.000 *",
      "*                                                        *",
      stars,
  };
  auto at = std::find(j.out.begin(), j.out.end(), stars);
  ASSERT_NE(at, j.out.end());
  ASSERT_GE(at - j.out.begin(), 1);
  EXPECT_EQ(*(at - 1), "");  // the box opens with an empty line
  for (size_t k = 0; k < box.size(); ++k) {
    ASSERT_LT(at + static_cast<long>(k), j.out.end());
    EXPECT_EQ(*(at + static_cast<long>(k)), box[k]) << "box line " << k;
  }
  // The Lagrange optimiser runs after the listing: one cycle, then the
  // limit ends the job as out of cycles.
  EXPECT_EQ(j.code, 2);
  const auto limit = std::find(j.out.begin(), j.out.end(), "  Optimization has exceeded    1 steps - stop");
  EXPECT_TRUE(limit != j.out.end() && limit > at);
  EXPECT_FALSE(has_text(j.out, "not available yet"));
}

struct BadBlock {
  const char* name;
  std::string block;
  std::string message;
  int code;
};

class BadConstraints : public Orbitalis, public ::testing::WithParamInterface<BadBlock> {};

TEST_P(BadConstraints, EndTheJobBeforeAnyEnergy) {
  const BadBlock& c = GetParam();
  // Water with a dummy centre after its atoms, so that a constraint on it
  // can be written; dummies do not change the molecule.
  const Job j = job(
      "RHF STO-3G OPT CONSTRAIN\nWater, bad constraints\n0 1\n"
      "O 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\nX 0 0 2\nENDCART\n" +
      c.block);
  EXPECT_EQ(j.code, c.code);
  EXPECT_TRUE(has_line(j.out, c.message)) << c.message;
  EXPECT_FALSE(computed_energy(j.out));
  EXPECT_FALSE(j.archived);
}

const std::string kIncompatible = " Incompatible constraints.  Check input";

INSTANTIATE_TEST_SUITE_P(
    Table, BadConstraints,
    ::testing::Values(
        BadBlock{"beyond_the_atoms", "CONSTRAINT\n1 5 0 0 1.0\nENDCON\n", kIncompatible, 1},
        BadBlock{"atom_zero", "CONSTRAINT\n0 2 0 0 1.0\nENDCON\n", kIncompatible, 1},
        BadBlock{"same_atom_twice", "CONSTRAINT\n1 1 0 0 1.0\nENDCON\n", kIncompatible, 1},
        BadBlock{"negative_distance", "CONSTRAINT\n1 2 0 0 -1.0\nENDCON\n", kIncompatible, 1},
        BadBlock{"dummy_centre", "CONSTRAINT\n1 4 0 0 1.0\nENDCON\n", kIncompatible, 1},
        BadBlock{"ligand_point", "CONSTRAINT\n-1 2 0 0 1.0\nENDCON\n",
                 "  Constraints on Ligand Points not implemented", 1},
        BadBlock{"no_end_line", "CONSTRAINT\n1 2 0 0 1.0\n", "  Problem reading constraints in READCON", 1},
        BadBlock{"end_line_with_text", "CONSTRAINT\n1 2 0 0 1.0\nENDCONXY\n",
                 "  Problem reading constraints in READCON", 1},
        BadBlock{"ten_lines",
                 "CONSTRAINT\n" + [] {
                   std::string s;
                   for (int k = 0; k < 10; ++k) s += "1 2 0 0 1.0\n";
                   return s;
                 }() + "ENDCON\n",
                 "  Too many constraints. Maximum allowed is   9", 1},
        BadBlock{"unreadable_value", "CONSTRAINT\n1 2 0 0 abc\nENDCON\n",
                 "  Cannot read constraint line   1: 1 2 0 0 abc", 16}),
    [](const ::testing::TestParamInfo<BadBlock>& i) { return std::string(i.param.name); });

// Without constraints the job is an ordinary optimisation and reaches the
// unconstrained minimum (psi4 1.3.2, abinitio/optimise/testdata).
TEST_F(Orbitalis, NoConstraintsRunUnconstrained) {
  const double psi4_minimum = -74.9659011923;
  for (const std::string& block : {std::string(), std::string("CONSTRAINT\nENDCON\n")}) {
    const Job j = job(example("water", "RHF STO-3G OPT CONSTRAIN TOLG=0.00001 NOSUFF") + block);
    SCOPED_TRACE(block.empty() ? "no block" : "empty block");
    EXPECT_EQ(j.code, 0);
    EXPECT_TRUE(has_line(j.out, "  No constraints found"));
    EXPECT_EQ(reason(j), "  Reason for exit: Successful completion");
    ASSERT_TRUE(j.archived);
    EXPECT_NEAR(archive_energy(j.arc), psi4_minimum, 1e-6);
  }
}

}  // namespace
