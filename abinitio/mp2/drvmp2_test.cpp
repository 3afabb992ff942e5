// The in-core MP2 driver: its paths, memory plan and shortage message,
// summary lines and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/mp2/drvmp2.h"
#include "abinitio/mp2/mp2_fixture.h"
#include "utils/test_support.h"

namespace {

using ov::mp2::Mp2Request;
using ov::mp2::Mp2Result;
using ov::mp2::testing::ClosedShell;

struct DriverRun {
  std::vector<double> work, dens;
  Mp2Result out;
  std::vector<std::string> lines;
};

Mp2Request request(const ClosedShell& s, int32_t mode, int32_t kind) {
  Mp2Request r;
  r.mode = mode;
  r.print = 1;
  r.store_kind = kind;
  r.ncore = s.ncore;
  r.nalpha = s.nocc;
  r.nbf = s.nbf;
  r.eps_a = s.eps.data();
  r.C_a = s.C.data();
  r.ia = s.ia.data();
  r.lists = s.lists.data();
  r.npair = s.npair;
  r.store = kind == 0 ? s.square.data() : s.packed.data();
  return r;
}

// Runs the driver with `words` words of work (the requirement when -1).
DriverRun run(Mp2Request r, int64_t words = -1) {
  DriverRun x;
  if (words < 0) words = ov::mp2::requirement(r.mode, r.ncore, r.nalpha, r.nbeta, r.nbf);
  x.work.assign(size_t(words) + 1, 0.0);
  x.work.back() = 12345.0;  // nothing is written past the words given
  x.dens.assign(size_t(r.npair), -9.0);
  r.work = x.work.data();
  r.work_words = words;
  x.out.energy = 99.0;
  x.out.dens_a = x.dens.data();
  ov::testing::CapturedOutput cap;
  drvmp2_(r, x.out);
  x.lines = cap.lines();
  EXPECT_EQ(x.work.back(), 12345.0);
  return x;
}

// Mode 2 and every other mode give the same energy on both stores; mode 2
// fills the density and its status is its extent.
TEST(Drvmp2, PathsAndStoresAgree) {
  const ClosedShell s = ov::mp2::testing::synthetic_water();
  const double plain = ov::mp2::testing::mp2_energy_plain(s, s.mo_all());
  for (int32_t mode : {1, 2, 3, 4})
    for (int32_t kind : {0, 1}) {
      const DriverRun x = run(request(s, mode, kind));
      EXPECT_NEAR(x.out.energy, plain, 1e-12) << mode << kind;
      EXPECT_GT(x.out.status, 0);
      EXPECT_EQ(x.dens[0] == -9.0, mode != 2) << mode;
    }
}

TEST(Drvmp2, SummaryLines) {
  ClosedShell s = ov::mp2::testing::synthetic_water();
  const struct {
    int32_t mode, ncore, print;
    const char* line;
  } cases[] = {{1, 1, 1, "  Frozen-core MP2 energy correction computed"},
               {1, 0, 2, "  Full MP2 energy correction computed"},
               {2, 1, 1, "  Frozen-core MP2 energy and density corrections computed"},
               {2, 0, 1, "  Full MP2 energy and density corrections computed"},
               {1, 1, 0, nullptr}};
  for (const auto& c : cases) {
    s.ncore = c.ncore;
    Mp2Request r = request(s, c.mode, 1);
    r.print = c.print;
    const DriverRun x = run(r);
    if (c.line)
      EXPECT_EQ(x.lines, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(x.lines.empty());
  }
}

// A requirement equal to the work passes; D words short prints S = D + D/2
// whatever the print level, status -1, nothing written.
TEST(Drvmp2, MemoryShortage) {
  const ClosedShell s = ov::mp2::testing::synthetic_water();
  for (int32_t mode : {1, 2}) {
    Mp2Request r = request(s, mode, 1);
    const int64_t need = ov::mp2::requirement(mode, r.ncore, r.nalpha, r.nbeta, r.nbf);
    EXPECT_GT(run(r, need).out.status, 0);
    const struct {
      int64_t d;
      const char* s;
    } cases[] = {{1, "         1"}, {3, "         4"}, {10, "        15"}};
    for (const auto& c : cases)
      for (int32_t print : {0, 1}) {
        r.print = print;
        const DriverRun x = run(r, need - c.d);
        EXPECT_EQ(x.out.status, -1);
        EXPECT_EQ(x.out.energy, 99.0);
        EXPECT_EQ(x.dens[0], -9.0);
        EXPECT_EQ(x.lines, (std::vector<std::string>{
                               "", std::string("  MP2 calculation requires ") + c.s +
                                       " additional doublewords to continue",
                               ""}));
      }
  }
}

// The plan: R = max(F, extent) with F the planning formula; water 6-31G*
// (19 functions, 5 occupied, 1 frozen: nov = 4 x 15 = 60, npair 190):
//   energy:  F = 1830 + 22 x 190 + 38 = 6048, extent = 1 + 3610 + 1 + 190 +
//            1 + 361 + 1 + 19 + 1 + 190 + 1 + 1830 + 1 = 6207 (the row
//            offsets take npair words)
//   density: F = 212 x 190 + 38 = 40318, extent = 36102 + 3611 + 191 + 362 +
//            20 + 20 + 191 = 40497
// A basis whose counts overflow 64 bits reads as the largest count.
TEST(Drvmp2, Requirement) {
  EXPECT_EQ(ov::mp2::requirement(1, 1, 5, 0, 19), 6207);
  EXPECT_EQ(ov::mp2::requirement(2, 1, 5, 0, 19), 40497);
  EXPECT_EQ(ov::mp2::requirement(2, 0, 50000, 0, 2000000000), INT64_MAX);
  EXPECT_EQ(ov::mp2::requirement(1, 0, 1000000000, 0, 2000000000), INT64_MAX);
}

// nocc = ncore: E = 0 and a zero density; one active and one virtual orbital
// (H2): E = -(12|12)^2 / (2 (eps2 - eps1)) on the density path too.
TEST(Drvmp2, Windows) {
  ClosedShell s = ov::mp2::testing::synthetic_water();
  s.ncore = s.nocc;
  const DriverRun x = run(request(s, 2, 0));
  EXPECT_EQ(x.out.energy, 0.0);
  for (double v : x.dens) EXPECT_EQ(v, 0.0);
  const ClosedShell h2 = ov::mp2::testing::h2_sto3g();
  const std::vector<double> mo = h2.mo_all();
  const double closed = -std::pow(h2.mo(mo, 1, 2, 1, 2), 2) / (2.0 * (h2.eps[1] - h2.eps[0]));
  for (int32_t mode : {1, 2}) EXPECT_NEAR(run(request(h2, mode, 1)).out.energy, closed, 1e-14);
}

// Swapped orbital energies leave a virtual orbital below an occupied one:
// the job ends with code 1 and the message, never a division by zero.
TEST(Drvmp2, VirtualBelowOccupied) {
  ClosedShell s = ov::mp2::testing::synthetic_water();
  std::swap(s.eps[4], s.eps[5]);
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput cap;
  Mp2Request r = request(s, 1, 1);
  std::vector<double> work(size_t(ov::mp2::requirement(1, 1, 5, 0, 19)));
  r.work = work.data();
  r.work_words = int64_t(work.size());
  Mp2Result out;
  try {
    drvmp2_(r, out);
    ADD_FAILURE() << "no exit";
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{
                "", "  ***ERROR*** MP2 needs every virtual orbital above every occupied orbital", ""}));
}

}  // namespace
