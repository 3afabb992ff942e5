// Rys roots and weights for n = 1..5 roots: the n-point Gauss rule of
// exp(-T t^2) on 0 <= t <= 1 in x = t^2 (sum_k w_k x_k^m = F_m(T), m < 2n).
//
// Below the cutoff of n (33, 40, 47, 53, 60) the values come from Everett
// interpolation tables on T = 0, 0.05, 0.10, ... built from the samples of
// rysdata.h; at and above it from the large-T forms x_k = c_k / T and
// w_k = g_k sqrt(pi / (4T)), c_k the squared positive roots of the Hermite
// polynomial of degree 2n and g_k their Gauss-Hermite weights scaled to sum 1.
//
// One table set serves ryscal_ and rys_; srysinit_ and vrysinit_ both
// (re)build it, with identical contents each time.  A call of ryscal_ or rys_
// before the first build ends the job.
#pragma once

#include <cstdint>

// Builds the interpolation tables (either name: the scalar and the vector
// callers have always had one builder each).
void srysinit_();
void vrysinit_();

// Roots and weights at T >= 0 for n roots: out[0..n-1] the roots in ascending
// order, out[n..2n-1] their weights.  n other than 2..5 is served as n = 1.
void ryscal_(double T, double* out, int32_t n);

// ryscal_ for count arguments at once: the results of T[i] (0-based) at
// out[2n i .. 2n i + 2n - 1], the same values ryscal_ returns.  count <= 0
// writes nothing.
void rys_(int32_t count, const double* T, double* out, int32_t n);
