// incore2e file.xyz BASIS [PURED]: the in-core supermatrix the engine's
// get2e_ computes for the atoms of an xyz file (Angstrom; 1 bohr =
// 0.529177249 Angstrom) in a built-in basis, without symmetry.  PURED makes
// the d shells pure.  Prints "nbf n", "npair n", "elements n" and the sums
// J = sum (ii|kk), K = sum (ij|ij), F = sum (ij|kl)^2 over all function
// indices, 10 decimals.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/twoint/supermatrix.h"
#include "tools/incore2e/incore_run.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

struct Sums {
  double J = 0, K = 0, F = 0;
};

// The sums from the supermatrix: each element (ij|kl), i >= j, k >= l,
// p(i, j) <= p(k, l), stands for the index orders that share it.
Sums sums(int32_t nbf, const std::vector<double>& sm, const std::vector<int64_t>& off) {
  Sums s;
  const auto functions = [](int64_t p, int64_t& i, int64_t& j) {
    i = 1;
    while (i * (i + 1) / 2 < p) ++i;
    j = p - i * (i - 1) / 2;
  };
  const int64_t npair = ov::twoint::pair_count(nbf);
  for (int64_t P = 1; P <= npair; ++P) {
    int64_t i, j;
    functions(P, i, j);
    for (int64_t Q = P; Q <= npair; ++Q) {
      int64_t k, l;
      functions(Q, k, l);
      const double v = sm[static_cast<size_t>(ov::twoint::position(P, Q, off.data()) - 1)];
      const double bra = i == j ? 1 : 2, ket = k == l ? 1 : 2, swap = P == Q ? 1 : 2;
      s.F += bra * ket * swap * v * v;
      if (i == j && k == l) s.J += swap * v;
      if (P == Q) s.K += bra * v;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pured = argc == 4 && ov::tools::upper(argv[3]) == "PURED";
  if (argc < 3 || argc > 4 || (argc == 4 && !pured)) {
    std::fputs("usage: incore2e file.xyz BASIS [PURED]\n", stderr);
    return 2;
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("incore2e", argv[1], mol)) return 1;
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  std::vector<double> xyz = mol.xyz;
  cvttoau_(natoms, xyz.data());

  ov::tools::IncoreRun job(mol.z, xyz, ov::tools::upper(argv[2]), pured);
  job.run();

  const Sums s = sums(job.nbf(), job.supermatrix(), job.offsets());
  ov::out::write_line(ov::fmt::FreeLine().text("nbf").integer(job.nbf()).str());
  ov::out::write_line(ov::fmt::FreeLine().text("npair").integer(job.npair()).str());
  ov::out::write_line(
      ov::fmt::FreeLine().text("elements").integer(static_cast<int64_t>(job.supermatrix().size())).str());
  ov::out::write_line(" J" + ov::fmt::F(s.J, 24, 10));
  ov::out::write_line(" K" + ov::fmt::F(s.K, 24, 10));
  ov::out::write_line(" F" + ov::fmt::F(s.F, 24, 10));
  ov::out::flush_unit();
  return 0;
}
