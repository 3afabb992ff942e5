// The BLAS level-1 routines the engine's matrix code calls (OpenBLAS through
// FindBLAS), Fortran calling convention: every argument by address.  Counts
// and strides are the library's 32-bit integers.
#pragma once

extern "C" {
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* a, double* x, const int* incx);
// Single precision, for the grid kernels.
void saxpy_(const int* n, const float* a, const float* x, const int* incx, float* y, const int* incy);
void sscal_(const int* n, const float* a, float* x, const int* incx);
void scopy_(const int* n, const float* x, const int* incx, float* y, const int* incy);
}
