// The conformer list of the search.
#include "conformers/torsifind/conformer_list.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "conformers/torsifind/exit.h"
#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/services.h"
#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/vecgeom.h"

namespace ov::torsifind {

namespace {

// Stands for an energy that is not known. It is recognised by exact comparison, so it must be
// stored and passed on unchanged. As the lowest energy of an empty list it also lets the first
// conformer through the window test.
constexpr double kNoEnergy = 1e38;
// Below this difference two conformers count as the same without a look at their torsions. It is
// also the slack of the window pruning.
constexpr double kSameEnergy = 1e-6;
constexpr double kCloseEnergy = 0.25;
// In radians, about 5 degrees.
constexpr double kCloseTorsion = 0.087;
constexpr int kFirstCapacity = 25;

bool g_failPairTable = false;

// The four atoms a-b-c-d of a bond's torsion.
struct Quad {
  int a, b, c, d;
};

// The neighbour of x, other than y, with the highest atomic number (the
// first in list order among equals); -1 when x has no other neighbour.
int heaviestOther(const BRMolecule& mol, int x, int y) {
  int best = -1;
  for (const BRNeighbour* n = mol.neighbours[x]; n != nullptr; n = n->next) {
    const int z = bondrot::partnerOf(*n->bond, x);
    if (z == y) continue;
    if (best < 0 || mol.atoms[z].atomicNumber > mol.atoms[best].atomicNumber) best = z;
  }
  return best;
}

// The bonds' torsions in bond order; bonds without other neighbours at both
// ends are left out.
std::vector<Quad> torsionQuads(BRMolecule& mol) {
  std::vector<Quad> quads;
  // Perception runs only when the neighbour lists are not there yet. With an empty result the
  // torsion differences come out as 0, and sameness then rests on the energies alone.
  if (mol.neighbours == nullptr && bondrot::ensurePerceived(mol) != BR_OK) return quads;
  for (int i = 0; i < mol.bondCount; ++i) {
    const int b = mol.bonds[i]->atom1, c = mol.bonds[i]->atom2;
    const int a = heaviestOther(mol, b, c), d = heaviestOther(mol, c, b);
    // In butane the ten C-H bonds drop out because the hydrogen has no other neighbour, which
    // leaves the three C-C bonds. For an end C-C bond, a is a hydrogen and d a carbon.
    if (a >= 0 && d >= 0) quads.push_back({a, b, c, d});
  }
  return quads;
}

// An xSign of -1 reflects the atom in the yz plane, which reverses the sign of the torsions built
// from such points.
bondrot::Vec3 point(const double* g, int atom, double xSign) {
  return {xSign * g[3 * atom], g[3 * atom + 1], g[3 * atom + 2]};
}

// Entry i belongs to quad i, so two results can be compared by index only when they come from the
// same quads.
std::vector<double> torsionsOf(const std::vector<Quad>& quads, const double* g, double xSign) {
  std::vector<double> t;
  t.reserve(quads.size());
  for (const Quad& q : quads)
    t.push_back(bondrot::torsionAngle(point(g, q.a, xSign), point(g, q.b, xSign), point(g, q.c, xSign),
                                      point(g, q.d, xSign)));
  return t;
}

// Expects both vectors to have the same length, as t1 sets the loop. Angles of 3.1 and -3.1 differ
// by 6.2 and wrap to about 0.083, which is below the torsion limit. One wrap is enough for
// differences up to 2 pi.
double largestDifference(const std::vector<double>& t1, const std::vector<double>& t2) {
  double worst = 0.0;
  for (size_t i = 0; i < t1.size(); ++i) {
    double d = std::fabs(t1[i] - t2[i]);
    if (d > M_PI) d = kTwoPi - d;
    worst = std::max(worst, d);
  }
  return worst;
}

// The torsions of one geometry and of its mirror image.
struct Signature {
  std::vector<double> plain, mirror;
};

Signature signatureOf(const std::vector<Quad>& quads, const double* g) {
  return {torsionsOf(quads, g, 1.0), torsionsOf(quads, g, -1.0)};
}

// Mirroring one side is enough, since mirroring the other gives the same differences. Torsions of
// 1.05 and -1.05 differ by 2.1 as they stand and by 0 after the reflection, so mirror-image
// conformers count as equal.
double signatureDifference(const Signature& s1, const Signature& s2) {
  return std::min(largestDifference(s1.plain, s2.plain), largestDifference(s1.mirror, s2.plain));
}

bool sameBySignature(const Signature& s1, double e1, const Signature& s2, double e2) {
  if (e1 == kNoEnergy || e2 == kNoEnergy) return false;
  const double de = std::fabs(e1 - e2);
  if (de < kSameEnergy) return true;
  return de < kCloseEnergy && signatureDifference(s1, s2) < kCloseTorsion;
}

std::vector<double> recordGeometry(const BRMolecule& mol) {
  std::vector<double> g(3 * static_cast<size_t>(mol.atomCount));
  for (int i = 0; i < mol.atomCount; ++i) {
    g[3 * i] = mol.atoms[i].x;
    g[3 * i + 1] = mol.atoms[i].y;
    g[3 * i + 2] = mol.atoms[i].z;
  }
  return g;
}

// Differs from list.count, which includes slots that were emptied but not yet compacted.
int occupiedCount(const ConformerList& list) {
  int n = 0;
  for (int i = 0; i < list.count; ++i) n += list.occupied[i] ? 1 : 0;
  return n;
}

// One pair of the count pruning: 24 bytes as the table's size rule counts them.
struct Pair {
  int sequence;
  int drop;
  int keep;
  double difference;
};
// Three ints, four bytes of padding and a double. The memory check and the size reported on
// failure are computed from this.
static_assert(sizeof(Pair) == 24);

// conformerExit must not return, because running off the end of a noreturn function is undefined
// behaviour.
[[noreturn]] void outOfMemory(uint64_t bytes) {
  printText("\n !!Warning:  Running out of memory\n");
  printText("     Requested %.2f Mb\n", static_cast<double>(bytes) / 1048576.0);
  printText("     Most likely too many intermediate results are being saved.\n");
  printText("     Rerun with lower MAXITR and/or MAXCONFS\n");
  conformerExit(8, "Out of memory", -1);
}

uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  // When the system gives no figure the largest value is returned, so the size check refuses
  // nothing and malloc decides.
  if (pages <= 0 || size <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

// Drops the most similar conformers until maxConformers are left.
void pruneByCount(BRMolecule& mol, ConformerList& list) {
  const int n = occupiedCount(list);
  if (n <= mol.maxConformers) return;
  const int excess = n - mol.maxConformers;
  printText("  Removing %d of %d similar molecules.\n", excess, list.count);

  const uint64_t slots = static_cast<uint64_t>(list.count);
  // The table covers empty slots too. 200 slots give 19900 pairs and 477600 bytes; 64-bit
  // arithmetic keeps the product from overflowing an int.
  const uint64_t pairs = slots * (slots - 1) / 2;
  const uint64_t bytes = pairs * sizeof(Pair);
  Pair* raw = nullptr;
  // The size is compared with physical memory first, because some systems grant a malloc that they
  // cannot back. At least one byte is requested, since malloc(0) may return null and would be
  // taken for a failure when there are no pairs.
  if (!g_failPairTable && bytes <= physicalMemory() && bytes <= SIZE_MAX)
    raw = static_cast<Pair*>(std::malloc(std::max<size_t>(static_cast<size_t>(bytes), 1)));
  if (raw == nullptr) outOfMemory(bytes);
  std::unique_ptr<Pair, decltype(&std::free)> table(raw, &std::free);

  const std::vector<Quad> quads = torsionQuads(mol);
  // Torsions are computed once per conformer; doing it inside the pair loop would repeat the work
  // for each partner.
  std::vector<Signature> signatures(static_cast<size_t>(list.count));
  for (int i = 0; i < list.count; ++i)
    if (list.occupied[i]) signatures[i] = signatureOf(quads, list.geometries[i].data());

  size_t k = 0;
  for (int p = 0; p < list.count; ++p) {
    // k moves with q, so the pairs follow in the order (0,1), (0,2), ..., (1,2) and fill the table
    // exactly.
    for (int q = p + 1; q < list.count; ++q, ++k) {
      Pair& pair = raw[k];
      pair.sequence = static_cast<int>(k);
      const bool both = list.occupied[p] && list.occupied[q];
      pair.difference = both ? signatureDifference(signatures[p], signatures[q]) : kNoEnergy;
      if (!both) {
        pair.drop = pair.keep = -1;  // a pair with an empty slot drops nothing
      } else if (list.energies[p] > list.energies[q]) {
        pair.drop = p;
        pair.keep = q;
      } else {
        // The conformer of higher energy is dropped; at equal energies the later slot goes.
        pair.drop = q;
        pair.keep = p;
      }
    }
  }
  // Equal differences keep table order, so a seeded run repeats exactly.
  std::stable_sort(raw, raw + pairs, [](const Pair& x, const Pair& y) { return x.difference < y.difference; });

  // A pair that names a slot emptied earlier in this walk is passed over.
  std::vector<char> removed(static_cast<size_t>(list.count), 0);
  int removals = 0;
  // A pair met with both slots still present costs one of them, so a full walk would leave a
  // single conformer. The loop therefore has to stop at excess, which leaves maxConformers
  // occupied.
  for (size_t i = 0; i < pairs && removals < excess; ++i) {
    const Pair& pair = raw[i];
    if (pair.drop < 0 || removed[pair.drop] || removed[pair.keep]) continue;
    removed[pair.drop] = 1;
    list.occupied[pair.drop] = 0;
    ++removals;
  }
}

// Moves the occupied slots to the front in their order (the geometry
// vectors are swapped, so every allocation stays with the list).
void compact(ConformerList& list) {
  int kept = 0;
  for (int i = 0; i < list.count; ++i) {
    if (!list.occupied[i]) continue;
    // When i is ahead of kept, slot kept is empty, so nothing is overwritten. Flags 1, 0, 1 become
    // 1, 1, 0 with a count of 2. The statistics are not touched here.
    if (i != kept) {
      std::swap(list.geometries[kept], list.geometries[i]);
      list.energies[kept] = list.energies[i];
      list.occupied[kept] = 1;
      list.occupied[i] = 0;
    }
    ++kept;
  }
  list.count = kept;
}

std::string conformerName(const std::string& base, int number) {
  return base + ".Conformer" + "." + std::to_string(number);
}

}  // namespace

// The setting holds for the whole process until it is called again with false.
void failPairTable(bool fail) { g_failPairTable = fail; }

ConformerList* newConformerList(const BRMolecule& mol) {
  ConformerList* list = new (std::nothrow) ConformerList;
  if (list != nullptr) updateListStatistics(mol, *list);
  return list;
}

void freeConformerList(ConformerList* list) { delete list; }

// Finds the quads and both signatures anew on each call. Loops over the list use stored signatures
// instead.
double maxTorsionDifference(BRMolecule& mol, const double* g1, const double* g2) {
  const std::vector<Quad> quads = torsionQuads(mol);
  return signatureDifference(signatureOf(quads, g1), signatureOf(quads, g2));
}

// The torsions, the costly part, are computed only when the energies differ by at least 1e-6 and
// less than 0.25.
bool isSameConformer(BRMolecule& mol, const double* g1, double e1, const double* g2, double e2) {
  if (e1 == kNoEnergy || e2 == kNoEnergy) return false;
  const double de = std::fabs(e1 - e2);
  if (de < kSameEnergy) return true;
  return de < kCloseEnergy && maxTorsionDifference(mol, g1, g2) < kCloseTorsion;
}

int addConformer(BRMolecule& mol, ConformerList& list) {
  const double e = mol.bestEnergy, w = mol.energyWindow;
  // Relies on list.lowest being current, so code that changes slots must refresh the statistics
  // before the next offer.
  if (list.lowest + w < e) return -2;
  // A new lowest energy moves the window down. With a lowest of -10 and a window of 5, an offer of
  // -12 lowers the limit from -5 to -7, and a stored conformer at -6 is emptied.
  if (e < list.lowest) list.lowest = e;
  for (int i = 0; i < list.count; ++i)
    if (list.occupied[i] && list.energies[i] > list.lowest + w) list.occupied[i] = 0;
  const int kept = occupiedCount(list);

  const std::vector<double> geometry = recordGeometry(mol);
  if (kept > 0) {
    const std::vector<Quad> quads = torsionQuads(mol);
    const Signature mine = signatureOf(quads, geometry.data());
    for (int i = 0; i < list.count; ++i)
      if (list.occupied[i] &&
          sameBySignature(mine, e, signatureOf(quads, list.geometries[i].data()), list.energies[i]))
        return -3;
  }

  // Slots emptied by the window are filled again before the list grows.
  int slot = 0;
  while (slot < list.count && list.occupied[slot]) ++slot;
  // The count goes up first and is then checked against the capacity, which runs 25, 40, 58, 79.
  // The three arrays are resized together, so a slot index is valid in all of them.
  if (slot == list.count) {
    ++list.count;
    if (list.capacity == 0) {
      list.capacity = kFirstCapacity;
    } else if (list.count > list.capacity) {
      list.capacity = 10 + static_cast<int>(1.2 * list.capacity);
    }
    list.geometries.resize(static_cast<size_t>(list.capacity));
    list.energies.resize(static_cast<size_t>(list.capacity), 0.0);
    list.occupied.resize(static_cast<size_t>(list.capacity), 0);
  }
  list.geometries[slot] = geometry;
  list.energies[slot] = e;
  list.occupied[slot] = 1;

  // With maxConformers 10 and 100 cycles the limit is 40 + 20 + 2 = 62. Between prunings the list
  // may thus exceed maxConformers. Pruning moves slots, so the index in slot must not be used
  // after it.
  const int limit = 4 * mol.maxConformers + static_cast<int>(0.2 * mol.cycles) + 2;
  if (kept + 1 >= limit) pruneConformerList(mol, list, kPruneCount);
  updateListStatistics(mol, list);

  const double now = cpuSeconds();
  // An interval of 0 saves after each accepted conformer. Otherwise the first one is saved at once
  // and later ones when more than the interval has passed. The clock is read again afterwards, so
  // the time of the save itself is not counted.
  if (mol.saveInterval == 0 || !list.saved || now - list.lastSave > mol.saveInterval) {
    saveConformerFiles(mol, list);
    list.saved = true;
    list.lastSave = cpuSeconds();
  }
  return limit;
}

// The mode bits combine and run in a fixed order: window, duplicates, count. The costly pair table
// thus sees only what the first two left. Compaction and fresh statistics follow for any mode, so
// slot indices held by a caller become invalid.
int pruneConformerList(BRMolecule& mol, ConformerList& list, int mode) {
  if (mode & kPruneWindow) {
    // With searchFlag set the window shrinks to the 1e-6 slack, which keeps just the lowest energy
    // and its equals. Conformers with an energy of 1e38 are exempt from this rule.
    const double slack = (mol.searchFlag ? 0.0 : mol.energyWindow) + kSameEnergy;
    int removed = 0;
    for (int i = 0; i < list.count; ++i) {
      if (list.occupied[i] && list.energies[i] != kNoEnergy && list.energies[i] > list.lowest + slack) {
        list.occupied[i] = 0;
        ++removed;
      }
    }
    if (removed > 0 && !mol.searchFlag) printText("  Removed %d molecules outside of energy window.\n", removed);
  }
  if (mode & kPruneDuplicates) {
    const std::vector<Quad> quads = torsionQuads(mol);
    std::vector<Signature> signatures(static_cast<size_t>(list.count));
    for (int i = 0; i < list.count; ++i)
      if (list.occupied[i]) signatures[i] = signatureOf(quads, list.geometries[i].data());
    int removed = 0;
    // The earlier slot of a duplicate pair stays, so on a list sorted beforehand that is the one
    // of lower energy. An emptied slot is not compared further, which makes the result depend on
    // the slot order.
    for (int i = 0; i < list.count; ++i) {
      if (!list.occupied[i]) continue;
      for (int k = i + 1; k < list.count; ++k) {
        if (list.occupied[k] && sameBySignature(signatures[i], list.energies[i], signatures[k], list.energies[k])) {
          list.occupied[k] = 0;
          ++removed;
        }
      }
    }
    if (removed > 0) printText("  Removed %d duplicate molecules.\n", removed);
  }
  if ((mode & kPruneCount) && !mol.searchFlag) pruneByCount(mol, list);
  compact(list);
  if (!mol.searchFlag) printText("  Keeping %d conformations.\n", list.count);
  updateListStatistics(mol, list);
  return 1;
}

int sortConformerList(BRMolecule& mol, ConformerList& list) {
  (void)mol;
  // order[i] names the slot that moves to place i. Sorting these indices avoids moving geometries
  // during the sort.
  std::vector<int> order(static_cast<size_t>(list.count));
  for (int i = 0; i < list.count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // Two empty slots compare as equal, as neither may come before the other; the sort needs this
    // for a consistent order.
    if (list.occupied[a] != list.occupied[b]) return list.occupied[a] > list.occupied[b];
    return list.occupied[a] && list.energies[a] < list.energies[b];
  });
  std::vector<std::vector<double>> geometries(static_cast<size_t>(list.count));
  std::vector<double> energies(static_cast<size_t>(list.count));
  std::vector<char> occupied(static_cast<size_t>(list.count));
  for (int i = 0; i < list.count; ++i) {
    // order names each slot once, so a geometry can be swapped out without a copy. The results go
    // back element by element because the list's arrays are longer than count when spare capacity
    // exists.
    geometries[i].swap(list.geometries[order[i]]);
    energies[i] = list.energies[order[i]];
    occupied[i] = list.occupied[order[i]];
  }
  for (int i = 0; i < list.count; ++i) {
    list.geometries[i].swap(geometries[i]);
    list.energies[i] = energies[i];
    list.occupied[i] = occupied[i];
  }
  return 1;
}

void updateListStatistics(const BRMolecule& mol, ConformerList& list) {
  (void)mol;
  // With no occupied slot these starting values remain, and the mean stays 0.0 without a division
  // by zero.
  list.lowest = kNoEnergy;
  list.highest = -kNoEnergy;
  list.mean = 0.0;
  int n = 0;
  double sum = 0.0;
  for (int i = 0; i < list.count; ++i) {
    if (!list.occupied[i]) continue;
    list.lowest = std::min(list.lowest, list.energies[i]);
    list.highest = std::max(list.highest, list.energies[i]);
    sum += list.energies[i];
    ++n;
  }
  if (n > 0) list.mean = sum / n;
}

void saveConformerFiles(BRMolecule& mol, ConformerList& list, const std::string& base) {
  if (mol.searchFlag) return;
  const std::string jobBase = base.empty() ? readPathArgument() : base;
  list.savedNames.clear();
  // writeJobInput is given no energy of its own, so each slot's energy is lent to it through the
  // record. The record's value must be put back after the loop, or the search would go on with the
  // last slot's energy.
  const double energy = mol.bestEnergy;
  int written = 0;
  for (int i = 0; i < list.count; ++i) {
    if (!list.occupied[i]) continue;
    // Numbers count occupied slots, so the names run from 1 without gaps even when the list has
    // holes.
    const std::string name = conformerName(jobBase, ++written);
    mol.bestEnergy = list.energies[i];
    // A failed write is reported by the writer; the other conformers are still saved.
    writeJobInput(&mol, name.c_str(), list.geometries[i].data());
    list.savedNames.push_back(name);
  }
  mol.bestEnergy = energy;
  // If the last save wrote five files and this one three, numbers 4 and 5 are deleted. This works
  // only while the base stays the same from save to save.
  for (int i = written; i < list.filesWritten; ++i) std::remove((conformerName(jobBase, i + 1) + ".ovinput").c_str());
  list.filesWritten = written;
}

}  // namespace ov::torsifind
