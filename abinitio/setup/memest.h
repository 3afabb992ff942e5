// Memory model of the job dispatch: the work-array estimate of the drivers
// and the largest basis whose in-core integral store fits a word count.
//
// All sizes are 8-byte words and 64-bit: the store of a 950-function basis
// alone holds 1.02e11 words.
#pragma once

#include <cstdint>

#include "abinitio/frame/options.h"

// Work words a driver needs for the job:
//   mode 1 energy, 2 gradient, 3 optimisation, 4 one-electron integrals only.
// Mode 3 holds the blocks of the optimiser that kOptConstrain chooses
// (either constrained one for the value 3, sized for the most constraints
// the reader accepts) with the drivers' work behind them: the gradient
// run's, or with numerical gradients (kOptNumerical) numgrad_'s words and
// the larger of the energy and the gradient runs'.
// natoms counts the input centres, nreal the real atoms (IAN their atomic
// numbers); shell_info holds 5 words per shell (type, primitives, first
// primitive, atom, pure mark); symflag is the symmetry-in-use flag with
// nsymop operations.  model is the memory-model key the estimate is made
// for (a MemoryKey; any but kKeyIncore counts the direct model's buffers),
// so the caller need not change the option record to ask.  Read from iopt:
// kOptAbel, kOptUhf, kOptMp2, kOptGdiis, kOptSmallMem, kOptExtraMem, and for
// mode 3 kOptConstrain, kOptNumerical and kOptTsopt.
// The MP2 work term of a closed-shell MP2 energy (with or without its
// density) is never below the in-core MP2 driver's requirement; that of an
// analytic MP2 gradient (kOptNumerical 0, closed shell) is the gradient
// term on every model, never below what the MP2 gradient stage carves
// (mp2_gradient_words, its integral block included).
int64_t memest_(int32_t natoms, int32_t nreal, const int32_t* IAN, int32_t nbf, int32_t nshell,
                const int32_t* shell_info, int32_t nprim, int32_t symflag, int32_t nsymop,
                int32_t charge, int32_t mult, const int32_t* iopt, int32_t model, int32_t mode);

// Memory available to the job in words when nothing else says so: the value
// given, 0 when none (or a negative one) is given.
int64_t readmaxmemory_(int64_t value);

// The largest basis size n (9 ... 200) whose in-core store and two pair
// vectors, P(P + 1)/2 + 2P words with P = n(n + 1)/2, fit into `words`.
int32_t maxbfn_(const int64_t& words);
int32_t maxbfnc(int64_t words);
