// The BLAS level-1 routines the SCF code calls; the declarations live with
// the matrix code, which calls them too.
#pragma once

#include "abinitio/matrix/blas.h"
