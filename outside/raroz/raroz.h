// Stand-in for the outside mechanics minimiser: a molecule built atom by atom,
// minimised on Open Babel's MMFF94 energy and analytic gradient by our own
// quasi-Newton method. Atom indices are 1-based, as the callers pass them.
// Keywords given by setMmKeys hold for the next startMmMinimize only, on top
// of those given to createMmMolecule, which stay; atoms, bonds and
// constraints stay until replaced.
#pragma once

#include <vector>

namespace orvane::raroz {

struct MmMolecule;
using OutputCallback = void (*)(const char* text);

// Result codes of startMmMinimize.
inline constexpr int kMinimumFound = 0;
inline constexpr int kFailedSetup = 1;
inline constexpr int kOutOfSteps = 2;

MmMolecule* createMmMolecule(int atomSlots, int bondSlots, const char* keys, int* error);
void setMmAtom(MmMolecule* m, int atom, int atomicNumber, const char* label, int unused,
               const double* xyz, int frozen);
void setMmBond(MmMolecule* m, int first, int second, int order);
void resetMmCons(MmMolecule* m, int unused);
void setMmCons(MmMolecule* m, int a, int b, int c, int d, double value, int unused);
int setMmKeys(MmMolecule* m, const char* keys);
int checkMmSanity(MmMolecule* m);
// Fills *energy (kcal/mol), *coords (3 per atom, Angstrom) and, after FREQ,
// *hessian ((3N)^2, kcal/(mol Angstrom^2)); the pointers stay owned by m.
int startMmMinimize(MmMolecule* m, int unused1, int* unread1, int* unread2, double** energy,
                    int unused2, double** coords, int* unread3, double** hessian);
void MMSetOutputCB(OutputCallback cb);
void freeMmMolecule(MmMolecule* m);
void freeFmercks();

// Largest gradient component (kcal/(mol Angstrom)) at the last point
// minimised, and the quasi-Newton iterations that minimisation took.
double lastMaxGradient(const MmMolecule* m);
int lastIterations(const MmMolecule* m);

// The force-field energy (kcal/mol) at the atoms as set and, into gradient,
// the gradient the minimiser follows (3 per atom); NaN when the set-up fails.
// For tests and probes.
double mmEnergy(MmMolecule* m, std::vector<double>* gradient);

}  // namespace orvane::raroz
