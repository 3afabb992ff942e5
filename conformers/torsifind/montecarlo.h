// The Monte Carlo search: random moves of the selected torsions, each
// minimised and accepted by a Metropolis test at a falling temperature, with
// a start temperature that raises itself once when it proves too low and
// restarts from a Boltzmann-weighted kept conformer when the walk stalls.
#pragma once

#include "conformers/torsifind/conformer_list.h"
#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

constexpr double kGasConstant = 0.0019871;  // kcal/(mol K)

// 1, or -10 after a fatal failure.
int monteCarloSearch(BRMolecule& mol, ConformerList& list);

// One random move; *index gets the move: 0 no effect, 1 moved, -20 a bond
// that cannot be turned.
int randomMove(BRMolecule& mol, bool forced, int* index);

// T(k) = Tend + (1 - k / cycles)^3 (startTemperature - Tend).
double annealTemperature(const BRMolecule& mol, int k);
// 1 when E < E0, else 1 with the probability exp(-(E - E0) / (R T)).
int metropolisAccept(double e0, double e, double T);

// The end temperature (300 K until a search with a lower start sets it).
double endTemperature();
void setEndTemperature(double T);

}  // namespace ov::torsifind
