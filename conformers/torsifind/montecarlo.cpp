/*
 * Walks through conformers one step per cycle: a random move, a minimisation through
 * evaluateTrial, then a Metropolis decision to stay or to go back. The record itself is the
 * walker, its coordinates and bestEnergy forming one state that has to be saved, restored or
 * replaced together. Two ring buffers of length L hold recent energy changes and acceptances, and
 * a stall counter compared with the same L triggers restarts from the conformer list. The end
 * temperature is shared by all searches and keeps a lowered value until it is set again.
 */
#include "conformers/torsifind/montecarlo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "conformers/torsifind/exit.h"
#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/progress.h"
#include "conformers/torsifind/random.h"
#include "conformers/torsifind/services.h"
#include "conformers/torsifind/trial.h"

namespace ov::torsifind {
namespace {

double g_endTemperature = 300.0;
// At 300 K this adds about 1.19 kcal/mol to the energy window.
constexpr double kWindowWidening = 0.0039742;  // 2R

std::vector<BRAtom> copyAtoms(const BRMolecule& mol) { return {mol.atoms, mol.atoms + mol.atomCount}; }

// Coordinates only: labels and texts stay the record's own.
void restoreAtoms(BRMolecule& mol, const std::vector<BRAtom>& saved) {
  for (int i = 0; i < mol.atomCount; ++i) {
    mol.atoms[i].x = saved[i].x;
    mol.atoms[i].y = saved[i].y;
    mol.atoms[i].z = saved[i].z;
  }
}

std::vector<double> geometryOf(const BRAtom* atoms, int n) {
  std::vector<double> g;
  for (int i = 0; i < n; ++i) g.insert(g.end(), {atoms[i].x, atoms[i].y, atoms[i].z});
  return g;
}

bool anyKept(const ConformerList& list) {
  for (int i = 0; i < list.count; ++i)
    if (list.occupied[i]) return true;
  return false;
}

}  // namespace

double endTemperature() { return g_endTemperature; }
void setEndTemperature(double T) { g_endTemperature = T; }

// With 100 cycles, a start of 1300 K and an end of 300 K, step 50 gives 300 + 0.125 x 1000 = 425
// K.
double annealTemperature(const BRMolecule& mol, int k) {
  const double f = 1.0 - static_cast<double>(k) / mol.cycles;
  return g_endTemperature + f * f * f * (mol.startTemperature - g_endTemperature);
}

// A downhill step draws no random number. A rise of 1 kcal/mol at 300 K passes with probability
// exp(-1 / 0.596), about 0.19.
int metropolisAccept(double e0, double e, double T) {
  if (e < e0) return 1;
  return randomUnit() < std::exp(-(e - e0) / (kGasConstant * T)) ? 1 : 0;
}

int randomMove(BRMolecule& mol, bool forced, int* index) {
  const int d = mol.rotBondCount + mol.cornerRingCount;
  const int i = static_cast<int>(randomUnit() * d);
  *index = i;
  if (i < mol.rotBondCount) {
    const BRBond& bond = *mol.rotBonds[i];
    const int n = bond.rotamers;
    // s runs from 1 to n - 1, so the zero turn is never drawn: three rotamers give 120 or 240
    // degrees.
    const int s = static_cast<int>(randomUnit() * (n - 1) + 1);
    return rotateBond(mol, bond, s * kTwoPi / n);
  }
  const BRRing& ring = *mol.cornerRings[i - mol.rotBondCount];
  if (ring.partner != nullptr) {
    flipCorner(mol, ring);
    flipCorner(mol, *ring.partner);
    return 1;
  }
  const int n = ring.cornerCount;
  int g = static_cast<int>(randomUnit() * (n - 1) + 1);
  // Tries each non-zero step once from a random start, wrapping from n - 1 to 1: with n = 4 and g
  // = 3 the order is 3, 1, 2.
  for (int tries = 0; tries < n - 1; ++tries) {
    if (moveCorner(mol, ring, g * kTwoPi / n, forced) == 1) return 1;
    if (++g >= n) g = 1;
  }
  const double f = -2.0 * flapTorsion(mol, ring);
  // The flip is a last resort, tried when it would turn the corner by more than about 45 degrees.
  if (f * f > 0.6168502750680849 && moveCorner(mol, ring, f, false) == 1) return 1;
  return 0;
}

int monteCarloSearch(BRMolecule& mol, ConformerList& list) {
  if (mol.startTemperature < g_endTemperature) g_endTemperature = mol.startTemperature;
  printBanner("MONTECARLO");
  setupMechanics(&mol);
  const int d = mol.rotBondCount + mol.cornerRingCount;
  // With d = 4, L is 12 and rMax is 5.
  const int L = 2 * d + 2 + d / 2;
  const int rMax = d / 2 + 3;
  const int M = mol.cornerRingCount / 2 + 1;
  const double W = mol.energyWindow;
  BondTable table;
  printSearchHeader(mol, table, L);

  int stall = 0, restarts = 0, accepted = 0, h = 0, lastMove = -1;
  std::vector<char> marks(L, 0);
  std::vector<double> changes(L, 0.0);
  int result = 1;
  for (int k = 0; k < mol.cycles; ++k) {
    const double T = annealTemperature(mol, k);
    const double e0 = mol.bestEnergy;
    mol.energyWindow = W + kWindowWidening * T;
    const std::vector<BRAtom> backup = copyAtoms(mol);
    if (k > 0) {
      // After M checked attempts without effect the moves are forced, and after M + 2 attempts the
      // trial goes ahead anyway. With M = 1 that is one checked and two forced attempts.
      for (int i = 0;;) {
        const int moved = randomMove(mol, i >= M, &lastMove);
        if (moved == kFailed) {
          result = kFailed;
          break;
        }
        if (moved != 0) break;
        if (++i > M + 1) break;
        ++stall;
      }
      if (result == kFailed) break;
    }
    int m = evaluateTrial(mol, list, lastMove);
    if (m == kFailed) {
      result = kFailed;
      break;
    }
    if (k == 0 && m == kNoMinimum) m = 1;
    const double e = mol.bestEnergy;
    updateListStatistics(mol, list);
    if (m > 0) {
      stall = 0;
    } else if (m == -3) {
      ++stall;
    } else if (m != -2 && e >= list.lowest + W) {
      // Compared with the job's own window W, not with the one widened for this step.
      ++stall;
    }
    const double q = std::fabs(e0 - e);
    if (k > 0) {
      const std::vector<double> before = geometryOf(backup.data(), mol.atomCount);
      const std::vector<double> now = geometryOf(mol.atoms, mol.atomCount);
      // Falling back into the previous minimum counts as stalling and leaves no sample in the
      // energy changes.
      if (q < 1.0 && isSameConformer(mol, before.data(), e0, now.data(), e)) {
        m = kTrialSameMinimum;
        ++stall;
      } else {
        const int position = h % L;
        changes[position] = q;
        ++h;
        const int n = std::min(h, L);
        double mu = 0, s2 = 0;
        for (int i = 0; i < n; ++i) mu += changes[i], s2 += changes[i] * changes[i];
        mu /= n;
        s2 /= n;
        // Position 0 with 1 < h < 2L occurs just at h = L + 1, so the start temperature can rise
        // once at most, after the buffer has filled.
        if (h > 1 && position == 0 && h < 2 * L &&
            std::exp(-mu / (kGasConstant * T)) < 0.9) {
          // Solves exp(-(mu + rms) / (2RT)) = 0.95 for T, the last factor being -1 / (2R). With mu
          // and rms both 1 kcal/mol this is about 9800 K.
          const double tNew = (mu + std::sqrt(s2 + 1e-36)) / std::log(0.95) * -251.62296814453225;
          if (tNew > mol.startTemperature) {
            mol.startTemperature = tNew > 100 * mol.startTemperature ? 50 * mol.startTemperature : tNew;
            printText("  Increasing initial temperature\n");
          }
        }
      }
    }
    const int accept = metropolisAccept(e0, e, T);
    const int p = k % L;
    if (accept) {
      // accepted counts the marks of the last L steps, so a slot changes it only when its mark
      // changes.
      if (k < L || marks[p] == 0) ++accepted;
      marks[p] = 'a';
    } else {
      if (k >= L && marks[p] != 0) --accepted;
      marks[p] = 0;
    }
    const double local = 100.0 * accepted / std::min(k + 1, L);
    printStepLine(mol, list, k, T, local, m, accept != 0, table);
    if (stall > L) {
      stall = 0;
      // The test precedes the increment, so rMax + 1 restarts are made before the next stall ends
      // the search, still with result 1.
      if (restarts > rMax) {
        printText(" \nNo improvements found, exiting search early\n");
        break;
      }
      ++restarts;
      sortConformerList(mol, list);
      updateListStatistics(mol, list);
      std::vector<double> c(list.count, 0.0);
      double total = 0;
      for (int j = 0; j < list.count; ++j) {
        if (list.occupied[j]) total += std::exp(-(list.energies[j] - list.lowest) / (kGasConstant * T));
        // An empty slot repeats the running sum and so has no width for the draw to hit. Energies
        // 0 and 1 above the lowest at 300 K give the limits 0.84 and 1.
        c[j] = total;
      }
      if (total < 0.0001) total += 1e-6;
      for (double& v : c) v /= total;
      const double r = randomUnit();
      int j = 0;
      while (j < list.count && !(r < c[j])) ++j;
      if (j == list.count) j = 0;
      if (anyKept(list) && j < list.count && list.occupied[j]) {
        const std::vector<double>& g = list.geometries[j];
        for (int a = 0; a < mol.atomCount; ++a) {
          mol.atoms[a].x = g[3 * a];
          mol.atoms[a].y = g[3 * a + 1];
          mol.atoms[a].z = g[3 * a + 2];
        }
        // The energy comes back with its geometry.
        mol.bestEnergy = list.energies[j];
        printText("Restarting from a new minima %.3f\n", list.energies[j]);
      }
    } else if (!accept) {
      // Coordinates and energy go back together, or the next step would compare against the wrong
      // e0.
      restoreAtoms(mol, backup);
      ++stall;
      mol.bestEnergy = e0;
    }
  }
  // The failure exits break out of the loop and pass here too, so the caller gets its window back.
  mol.energyWindow = W;
  return result;
}

}  // namespace ov::torsifind
