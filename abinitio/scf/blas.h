// The BLAS level-1 routines the SCF code calls (OpenBLAS through FindBLAS),
// Fortran calling convention: every argument by address.
#pragma once

extern "C" {
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
}
