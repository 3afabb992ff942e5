/*
 * Carves the one-electron matrices from the work array, has oneint_ fill overlap and core
 * Hamiltonian, and completes them if only symmetry-unique shell pairs were computed. The carving
 * order matters: the mark is taken just before S, so going back to it keeps H, X and Scopy. X is
 * only reserved.
 */
#include "abinitio/basis/onee_matrices.h"

#include <algorithm>
#include <span>

#include "abinitio/basis/oneint.h"
#include "abinitio/symmetry/symgcl.h"

namespace ov::basis {

OneElectronMatrices one_electron_matrices(const BasisView& b, const BasisIndex& x,
                                          const ov::symmetry::SymmetryTables& sym, bool skeleton, int32_t natoms,
                                          const int32_t* ian, const double* coord, const double* coef,
                                          double* onee_scr, ov::frame::WorkArray& w) {
  const int32_t nbf = b.nbf, nshell = b.nshell;
  const int64_t npair = b.npair(), nn = int64_t{nbf} * nbf;
  OneElectronMatrices m;
  m.H = w.reals(npair + 1);
  m.X = w.reals(nn + 1);
  m.Scopy = w.reals(npair + 1);
  m.mark_S = w.mark();
  m.S = w.reals(npair + 1);
  {
    const int64_t na1 = int64_t{natoms} + 1;
    double* scr = onee_scr;
    // Nine vectors at a stride of natoms + 1 words, then 5 Boys values per atom, then two 32-bit
    // integers per atom packed into one word. For 3 atoms the vectors start every 4 words, boys at
    // 36 and iw at 51, ending before 54.
    auto vec = [&](int k) { return std::span<double>(scr + k * na1, static_cast<size_t>(natoms)); };
    double* boys = scr + 9 * na1;
    int32_t* iw = reinterpret_cast<int32_t*>(boys + 5 * int64_t{natoms});
    oneint_(b.pure_d() ? 1 : 0, natoms, std::span<const int32_t>(ian, static_cast<size_t>(natoms)),
            std::span<const double>(coord, 3 * static_cast<size_t>(natoms)), nshell,
            std::span<const int32_t>(b.shell_info, 5 * static_cast<size_t>(nshell)),
            std::span<const int32_t>(x.first, static_cast<size_t>(nshell)),
            std::span<const double>(b.EXX, static_cast<size_t>(b.nprim)),
            std::span<const double>(coef, 4 * static_cast<size_t>(b.nprim)), nbf,
            std::span<const int32_t>(x.ia, static_cast<size_t>(nn)),
            {skeleton ? 1 : 0, sym.nunique,
             std::span<const int32_t>(sym.smap, static_cast<size_t>(int64_t{ov::symmetry::kMaxOps} * nshell))},
            std::span<double>(m.S, static_cast<size_t>(npair)), std::span<double>(m.H, static_cast<size_t>(npair)),
            {vec(0), vec(1), vec(2), vec(3), vec(4), vec(5), vec(6), vec(7), vec(8),
             std::span<double>(boys, 5 * static_cast<size_t>(natoms)),
             std::span<int32_t>(iw, 2 * static_cast<size_t>(natoms))});
  }
  if (skeleton) {
    // The skeleton of the unique shell pairs made whole.
    double* pw = w.reals(npair + 1);
    for (double* M : {m.H, m.S})
      symgcl_(M, pw, nbf, x.ia, nshell, sym.nunique, sym.smap, sym.inverse, sym.pmat, sym.dmat, sym.dmat_pure(),
              x.first, x.count);
  }
  // The copy must follow symgcl_, or Scopy would keep the bare skeleton.
  std::copy(m.S, m.S + npair, m.Scopy);
  return m;
}

}  // namespace ov::basis
