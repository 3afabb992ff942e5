// The gradient (dz/dx, dz/dy) at every node that the C1 interpolant needs,
// by a weighted least-squares fit over the node's natural neighbours: the
// weight of neighbour i is lambda_i / |d_i|^2, lambda_i being the area the
// node's cell would give to neighbour i if the node were removed.  Nodes whose
// cell touches the region boundary use a richer model that falls back to
// simpler ones when the neighbours are too few or badly placed.
#pragma once

#include "naturalneighbour.h"
#include "voronoi.h"

namespace ov::benchtop {

// The least determinant ratio D/W of the boundary models: 1.0e-6 held in
// single precision.
inline constexpr double kGradientModelThreshold = static_cast<double>(1.0e-6f);

// Every slot's gradient is first set to zero; then every node in the
// structure gets its fit.  `values` holds one z per slot and `gradients` one
// pair per slot.  Status 0, or the first status other than 0 and 9 from
// NodeCoordinates (10 in practice), which leaves the nodes after it at zero.
int EstimateNodeGradients(const Diagram& d, const double* values, const NeighbourScratch& scratch, double* gradients);

// Node k's coordinates lambda_i and offsets d_i over its record's sites
// (`count` of them).  Status 0, or 10 for more sites than the capacity.
int NodeCoordinates(const Diagram& d, int k, const NeighbourScratch& scratch, int& count);

// The gradient fit of node k from its coordinates (`count` of them).  Status
// 0, or 9 for a node that is not in the structure.  `mode`, when not null,
// receives the model used: 0 interior, 1 linear plus r^2, 2 linear, 3 the
// weighted mean of the directional slopes, 4 no node neighbour (zero).
int FitNodeGradient(const Diagram& d, const double* values, int k, const double* coordinates, const double* offsets,
                    int count, double& gx, double& gy, int* mode = nullptr);

}  // namespace ov::benchtop
