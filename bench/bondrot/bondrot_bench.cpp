// Time of BR_selectBR (rings, proposal, selection and method in one call)
// through libbondrot.so on long molecules: an n-alkane chain, a chain with a
// methyl on every second carbon, a chain of cyclohexane rings joined 1,4 and
// one of benzene rings joined 1,4.  The last column is a hash of the
// proposal, to compare builds.  Built, never run by the tests:
//   build-rel/bench/bondrot/bondrot_bench [REPEATS [ATOMS ...]]
// (default 3 repeats of 1000, 10000 and 100000 atoms; the best is shown).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libraries/bondrot/bondrot.h"

namespace {

struct Molecule {
  std::string name;
  std::vector<std::array<double, 3>> xyz;
  std::vector<int> element;
  std::vector<std::array<int, 3>> bonds;

  int add(int z, double x, double y, double w) {
    element.push_back(z);
    xyz.push_back({x, y, w});
    return static_cast<int>(element.size()) - 1;
  }
  void bond(int a, int b) { bonds.push_back({a, b, 1}); }
};

// Hydrogens on a backbone carbon at (x, y), pointing away from the chain.
void hydrogens(Molecule& m, int c, int count, double side) {
  const std::array<double, 3> p = m.xyz[static_cast<size_t>(c)];
  const double dz[3] = {0.89, -0.89, 0.0};
  for (int h = 0; h < count; ++h) m.bond(c, m.add(1, p[0], p[1] + side * 0.51, p[2] + dz[h]));
}

// A zig-zag backbone of k carbons (C-C 1.54 Angstrom, about 109.5 degrees),
// every `every`-th carbon from the second carrying a methyl.
Molecule chain(int k, int every, const char* name) {
  Molecule m{name, {}, {}, {}};
  std::vector<int> c;
  for (int i = 0; i < k; ++i) {
    c.push_back(m.add(6, 1.26 * i, (i % 2) * 0.89, 0));
    if (i > 0) m.bond(c[i - 1], c[i]);
  }
  for (int i = 0; i < k; ++i) {
    const double side = i % 2 ? 1 : -1;
    const int terminal = i == 0 || i == k - 1;
    if (every > 0 && !terminal && i % every == 1) {
      const std::array<double, 3> p = m.xyz[static_cast<size_t>(c[i])];
      const int methyl = m.add(6, p[0], p[1] + side * 1.54, p[2]);
      m.bond(c[i], methyl);
      hydrogens(m, methyl, 3, side);
      hydrogens(m, c[i], 1, -side * 0.3);
    } else {
      hydrogens(m, c[i], 2 + terminal, side);
    }
  }
  return m;
}

// Cyclohexane chairs joined 1,4 by single bonds (poly(1,4-cyclohexylene)),
// a hydrogen on each joined carbon, two on the others, one more at the ends.
Molecule rings(int units) {
  Molecule m{"cyclohexane rings", {}, {}, {}};
  const double ring[6][3] = {{0, 0, 0},     {0.77, 1.26, 0.25}, {2.31, 1.26, 0.25},
                             {3.08, 0, 0},  {2.31, -1.26, -0.25}, {0.77, -1.26, -0.25}};
  int previous = -1;
  for (int u = 0; u < units; ++u) {
    const double x0 = 4.62 * u;
    int atoms[6];
    for (int k = 0; k < 6; ++k) atoms[k] = m.add(6, x0 + ring[k][0], ring[k][1], ring[k][2]);
    for (int k = 0; k < 6; ++k) m.bond(atoms[k], atoms[(k + 1) % 6]);
    for (int k : {1, 2, 4, 5}) hydrogens(m, atoms[k], 2, ring[k][1] > 0 ? 1 : -1);
    hydrogens(m, atoms[0], previous >= 0 ? 1 : 2, 0);
    hydrogens(m, atoms[3], u < units - 1 ? 1 : 2, 0);
    if (previous >= 0) m.bond(previous, atoms[0]);
    previous = atoms[3];
  }
  return m;
}

// Benzene rings joined 1,4 (poly(p-phenylene)), aromatic ring bonds.  Every
// joining bond ends in a ring whose two ortho carbons are alike, so the
// rules make each one a symmetric rotor, found from the chain's ends one
// ring per bond looked at.
Molecule phenylenes(int units) {
  Molecule m{"p-phenylene rings", {}, {}, {}};
  int previous = -1;
  for (int u = 0; u < units; ++u) {
    const double x0 = 4.29 * u;
    int atoms[6];
    for (int k = 0; k < 6; ++k)
      atoms[k] = m.add(6, x0 + 1.4 * (1 - std::cos(k * M_PI / 3)), 1.4 * std::sin(k * M_PI / 3), 0);
    for (int k = 0; k < 6; ++k) m.bonds.push_back({atoms[k], atoms[(k + 1) % 6], 5});
    for (int k : {1, 2, 4, 5}) hydrogens(m, atoms[k], 1, k < 3 ? 1 : -1);
    if (previous >= 0)
      m.bond(previous, atoms[0]);
    else
      hydrogens(m, atoms[0], 1, 0);
    if (u == units - 1) hydrogens(m, atoms[3], 1, 0);
    previous = atoms[3];
  }
  return m;
}

struct Run {
  double seconds = 1e300;
  int status = 0, method = 0, rings = 0, rotatable = 0, corners = 0, cycles = 0;
  uint32_t proposal = 0;  // FNV-1a of the bond and atom values, to compare builds
};

uint32_t fnv(const std::vector<int>& a, const std::vector<int>& b) {
  uint32_t h = 2166136261u;
  for (const std::vector<int>* v : {&a, &b})
    for (int x : *v)
      for (int k = 0; k < 4; ++k) h = (h ^ ((static_cast<uint32_t>(x) >> (8 * k)) & 0xFFu)) * 16777619u;
  return h;
}

Run select(const Molecule& m) {
  const int n = static_cast<int>(m.element.size()), nb = static_cast<int>(m.bonds.size());
  BRMolecule* mol = BR_createMolecule(n, nb, 0);
  for (int i = 0; i < n; ++i)
    BR_setAtom(mol, i, m.element[i], 0, nullptr, m.xyz[i][0], m.xyz[i][1], m.xyz[i][2]);
  for (int i = 0; i < nb; ++i) BR_setBond(mol, i, m.bonds[i][0], m.bonds[i][1], m.bonds[i][2]);
  std::vector<int> bondValue(static_cast<size_t>(nb)), atomValue(static_cast<size_t>(n));
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  r.status = BR_selectBR(mol, bondValue.data(), atomValue.data(), &r.method);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.rings = mol->ringCount;
  r.rotatable = mol->rotBondCount;
  r.corners = mol->cornerRingCount;
  r.cycles = getCyclesBR(mol, r.method);
  r.proposal = fnv(bondValue, atomValue);
  BR_freeMolecule(mol);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::printf("| molecule | atoms | bonds | BR_selectBR s | rings | rotatable | corners | method | cycles | values |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (int atoms : sizes) {
    // 3k + 2 atoms for the alkane of k carbons, 9 for every two backbone
    // carbons with one methyl, 16 per ring.
    // The p-phenylene chain only up to 20000 atoms: it grows as the square.
    std::vector<Molecule> molecules{chain(std::max(2, (atoms - 2) / 3), 0, "n-alkane"),
                                    chain(std::max(3, 2 * atoms / 9), 2, "methyl on every second carbon"),
                                    rings(std::max(1, atoms / 16))};
    if (atoms <= 20000) molecules.push_back(phenylenes(std::max(1, atoms / 10)));
    for (const Molecule& m : molecules) {
      Run best;
      for (int k = 0; k < repeats; ++k) {
        const Run r = select(m);
        if (r.seconds < best.seconds) best = r;
      }
      std::printf("| %s | %zu | %zu | %.3f | %d | %d | %d | %s | %d | %08x |\n", m.name.c_str(), m.element.size(),
                  m.bonds.size(), best.seconds, best.rings, best.rotatable, best.corners,
                  best.status != 1 ? "failed" : best.method == BR_MONTECARLO ? "Monte Carlo" : "systematic",
                  best.cycles, best.proposal);
    }
  }
  return 0;
}
