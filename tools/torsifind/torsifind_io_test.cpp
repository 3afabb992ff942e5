// The probe on whole files: a round trip through every block, and a water
// job that the engine runs after the rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/record_compare.h"
#include "conformers/torsifind/test_helpers.h"
#include "platform/process/process.h"
#include "utils/test_support.h"

namespace ov::torsifind {
namespace {

using testing::TempDir;

struct Record {
  BRMolecule* mol;
  explicit Record(BRMolecule* m) : mol(m) {}
  ~Record() { BR_freeMolecule(mol); }
};

ov::testing::CommandRun probe(const std::string& in, const std::string& out) {
  return ov::testing::run_command(std::string(PROBE_PATH) + " '" + in + "' '" + out + "' 2>&1");
}

TEST(TorsifindIo, RoundTripThroughEveryBlock) {
  TempDir t;
  const std::string in = std::string(TESTDATA) + "/methylcyclohexane";
  const auto run = probe(in, t.path("y"));
  ASSERT_EQ(run.status, 0);
  ASSERT_GE(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0], "atoms 21 bonds 21 constraints 3 dyncon 1");
  EXPECT_EQ(run.lines[1], "rotatable bonds 1: 1-2 x3");
  EXPECT_EQ(run.lines[2], "ring corners 1: 5 x3");
  EXPECT_EQ(run.lines[3],
            "method 1 cycles 50 maxconfs 5 window 2.5000 starttemp 5000.0 seed 0 printlev 1 options 55");
  // The expected file was written by this probe once and checked block by block.
  EXPECT_EQ(testing::read_file(t.path("y.ovinput")), testing::read_file(std::string(TESTDATA) + "/expected-y.ovinput"));
  const std::string archive = testing::read_file(t.path("y.ovarchive"));
  EXPECT_EQ(archive.rfind("Conformer archive\n", 0), 0u);
  EXPECT_NE(archive.find(" MECH     SYBYL           NOOPT   "), std::string::npos);

  Record original(readJob(in.c_str()));
  Record back(readJob(t.path("y").c_str()));
  ASSERT_NE(original.mol, nullptr);
  ASSERT_NE(back.mol, nullptr);
  // Coordinates come back through y.ovarchive, within the bohr factors' mismatch.
  testing::expectSameRecord(original.mol, back.mol, 5e-6, false);
  EXPECT_EQ(back.mol->maxConformers, 100);  // "MAXCONFS = 5" is not read back
  EXPECT_EQ(back.mol->maxAtoms, 0);
  EXPECT_EQ(original.mol->maxAtoms, 10);
  EXPECT_EQ(original.mol->maxHits, 3);
  EXPECT_NE(back.mol->atoms[0].x, original.mol->atoms[0].x);  // the archive's geometry was taken
}

TEST(TorsifindIo, RefusedInput) {
  TempDir t;
  const auto run = probe(t.path("none"), t.path("y"));
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], "ERROR");
  EXPECT_FALSE(std::filesystem::exists(t.path("y.ovinput")));
  EXPECT_EQ(ov::testing::run_command(std::string(PROBE_PATH) + " only-one 2>/dev/null").status, 2);
}

TEST(TorsifindIo, EngineRunsTheRewrittenWater) {
  TempDir t;
  const auto run = probe(std::string(TESTDATA) + "/water", t.path("w"));
  ASSERT_EQ(run.status, 0);
  const std::string input = testing::read_file(t.path("w.ovinput"));
  EXPECT_NE(input.find(" 8\t 0.000000000\t 0.000000000\t 0.000000000\n"), std::string::npos);
  EXPECT_NE(input.find("ATOMLABELS\n\"O1\"\n\"H1\"\n\"H2\"\nENDATOMLABELS\nHESSIAN\n   0    0    0 \nENDHESS\n"),
            std::string::npos);
  const std::string status = t.path("status");
  // The engine keeps process-long blocks: its leak reports are off, as in the CI's sanitizer run.
  const auto engine = ov::testing::run_command("ASAN_OPTIONS=detect_leaks=0 ORVANE_STATUS_FILE='" + status + "' " +
                                               ORBITALIS_PATH + " '*PATH*" +
                                               t.path("w") + "' >/dev/null 2>&1");
  EXPECT_EQ(engine.status, 0);
  EXPECT_EQ(ov::platform::read_status_file(status), 0xA3000000u);
  // psi4 for water STO-3G at this geometry: -74.96306312 (abinitio/scf/testdata/README.md).
  const std::string out = testing::read_file(t.path("w.txt"));
  const size_t at = out.find("E(HF)  =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(out.substr(at + 8)), -74.96306312, 1e-6);
}

}  // namespace
}  // namespace ov::torsifind
