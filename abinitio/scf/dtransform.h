// Conversion of packed symmetric matrices between the SCF basis (pure shells
// at their pure size) and the cartesian basis the integral kernels work in.
//
// T (nbf x ncart, column order, leading dimension nbf): function p of the SCF
// basis = sum over cartesian functions c of T(p, c) times function c.
// Cartesian order within a shell: sp = s, x, y, z; d = xx, yy, zz, xy, xz, yz.
// Pure d order: d0, d(x2-y2), dxy, dxz, dyz.
#pragma once

#include <cstdint>

// Clears T and writes each shell's block: identity for a shell without the
// pure flag (and for an s shell that carries it); for a pure sp shell the
// three p functions x, y, z (its cartesian s column stays 0); for a pure d
// shell d0 = -0.5 xx - 0.5 yy + zz, d(x2-y2) = 0.86602540378444 (xx - yy),
// dxy, dxz, dyz.  first and firstcart are each shell's first function in the
// two bases.  A shell type outside 0..2 ends the job with code 3.
void getpt_(const int32_t& nshell, const int32_t& nbf, const int32_t& ncart,
            const int32_t* shell_info, const int32_t* first, const int32_t* firstcart, double* T);

// M: packed over nbf on entry, packed T^T M T over ncart on return, so it
// needs room for ncart(ncart+1)/2 values.  W: nbf x ncart work; S: at least
// nbf x nbf work; R: ncart x ncart work; S and R may be the same array.
void ptocm_(const int32_t& nbf, const int32_t& ncart, const double* T, double* W, double* S,
            double* R, double* M);

// M: packed over ncart on entry, packed T M T^T over nbf on return.  W: nbf x
// ncart work; R: nbf x nbf work; S: ncart x ncart work; R and S may be the
// same array.
void ctopm_(const int32_t& nbf, const int32_t& ncart, const double* T, double* W, double* R,
            double* S, double* M);
