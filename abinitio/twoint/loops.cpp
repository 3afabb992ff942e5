#include "abinitio/twoint/loops.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/dispatch.h"
#include "abinitio/twoint/replic.h"
#include "abinitio/twoint/store.h"
#include "abinitio/twoint/trace.h"

namespace {

using ov::twoint::kGeneralMode;
using ov::twoint::kPlanarMode;

// Shells of an atom, lo .. hi (empty when hi < lo).
struct ShellRange {
  int32_t lo, hi;
};

// What the loops read of the basis and the primitive tables.
struct Basis : ov::twoint::ShellTables {
  int32_t natoms;
  const int32_t* first;
  const int32_t* atom_shells;

  // The first-shell word of an atom without shells is not read: it may never
  // have been written.
  ShellRange shells(int32_t X) const {
    const int32_t more = atom_shells[2 * (X - 1) + 1];
    if (more < 0) return {1, 0};
    const int32_t f = atom_shells[2 * (X - 1)];
    return {f, f + more};
  }
  // Mode of a block of these atoms: planar when no two differ in y by more
  // than the tolerance.
  int32_t mode(std::initializer_list<int32_t> atoms) const {
    for (const int32_t* p = atoms.begin(); p != atoms.end(); ++p)
      for (const int32_t* q = p + 1; q != atoms.end(); ++q)
        if (!(std::fabs(atom_centre(*p)[1] - atom_centre(*q)[1]) <= ov::twoint::kPlanarTolerance)) return kGeneralMode;
    return kPlanarMode;
  }
};

// The symmetry test of the atom blocks.
struct Symmetry {
  bool test;     // run it (skeleton flag set, or a replicating loop)
  bool weights;  // skeleton: weight kept blocks by nops / invariant count
  int32_t nops;
  const int32_t* atom_map;
  ov::intbase::LabelBase labels;

  int32_t image(int32_t t, int32_t a) const { return atom_map[ov::twoint::kShellMapRows * (a - 1) + (t - 1)]; }

  // Whether the block (W X|Y Z) is the one of its set that is computed, and
  // its weight when it is.
  bool keep(int32_t W, int32_t X, int32_t Y, int32_t Z, double& weight) const {
    weight = 1.0;
    if (!test) return true;
    const int64_t L = nprio_(W, X, Y, Z, labels);
    int32_t count = 1;
    for (int32_t t = 2; t <= nops; ++t) {
      const int64_t Lt = nprio_(image(t, W), image(t, X), image(t, Y), image(t, Z), labels);
      if (Lt > L) return false;
      if (Lt == L) ++count;
    }
    if (weights) weight = static_cast<double>(nops) / count;
    return true;
  }
  // The same for the one-centre block of atom I.
  bool keep(int32_t I, double& weight) const {
    weight = 1.0;
    if (!test) return true;
    int32_t count = 1;
    for (int32_t t = 2; t <= nops; ++t) {
      const int32_t It = image(t, I);
      if (It > I) return false;
      if (It == I) ++count;
    }
    if (weights) weight = static_cast<double>(nops) / count;
    return true;
  }
};

// The supermatrix every store and replication call writes, with its tables.
template <class T>
struct Target {
  ov::twoint::StoreTables tables;
  T* sm;
};

// Blocks of the skeleton loops go to the store.
template <class T>
struct Stow {
  Target<T> t;
  void operator()(double* block, const ov::twoint::BlockQuartet& q) const {
    if constexpr (std::is_same_v<T, double>)
      stows_(block, q, t.tables, t.sm);
    else
      stowsp_(block, q, t.tables, t.sm);
  }
};

// Blocks of the replicating loops go to the store with their images.
template <class T>
struct Replicate {
  Target<T> t;
  ov::twoint::ReplicationTables images;
  void operator()(double* block, const ov::twoint::BlockQuartet& q) const {
    if constexpr (std::is_same_v<T, double>)
      replics_(block, q, t.tables, images, t.sm);
    else
      replicsp_(block, q, t.tables, images, t.sm);
  }
};

using Frame = ov::kernels::AxisFrame;

// The quartet loops of one call over one atom or one ordered atom pair.
template <class Sink>
class Walker {
 public:
  Walker(const Basis& b, const Symmetry& s, const Sink& sink, ov::twoint::IntegralWorkspace& work)
      : b_(b), sym_(s), sink_(sink), work_(work) {}

  void one_centre(int32_t I) {
    const ShellRange r = b_.shells(I);
    if (r.hi < r.lo) return;
    one_centre_ = true;
    mode_ = kPlanarMode;
    if (!sym_.keep(I, weight_)) return;
    note('o', I, 0, {I, I, I, I});
    for (int32_t i = r.lo; i <= r.hi; ++i)
      for (int32_t j = r.lo; j <= i; ++j)
        for (int32_t k = r.lo; k <= i; ++k)
          for (int32_t l = r.lo, le = k == i ? j : k; l <= le; ++l) quartet(i, j, k, l);
  }

  void pair(int32_t I, int32_t J) {
    one_centre_ = false;
    pair_J_ = J;
    weight_ = 1.0;
    const int32_t natoms = b_.natoms;
    const int32_t two = b_.mode({I, J});
    if (I == J) return;
    const ShellRange rI = b_.shells(I), rJ = b_.shells(J);
    if (open('a', {I, I, I, J}, two))
      for (int32_t i = rI.lo; i <= rI.hi; ++i)
        for (int32_t j = rI.lo; j <= i; ++j)
          for (int32_t k = rI.lo; k <= rI.hi; ++k)
            for (int32_t l = rJ.lo; l <= rJ.hi; ++l) quartet(i, j, k, l);
    if (J > I) {
      if (open('b', {I, I, J, J}, two))
        for (int32_t i = rI.lo; i <= rI.hi; ++i)
          for (int32_t j = rI.lo; j <= i; ++j)
            for (int32_t k = rJ.lo; k <= rJ.hi; ++k)
              for (int32_t l = rJ.lo; l <= k; ++l) quartet(i, j, k, l);
      if (open('c', {I, J, I, J}, two))
        for (int32_t i = rI.lo; i <= rI.hi; ++i)
          for (int32_t j = rJ.lo; j <= rJ.hi; ++j)
            for (int32_t k = i; k <= rI.hi; ++k)
              for (int32_t l = k == i ? j : rJ.lo; l <= rJ.hi; ++l) quartet(i, j, k, l);
    }
    if (natoms != 2 && J != natoms)
      for (int32_t K = J + 1; K <= natoms; ++K) {
        if (K == I) continue;
        const ShellRange rK = b_.shells(K);
        const int32_t three = b_.mode({I, J, K});
        if (open('d', {I, I, J, K}, three))
          for (int32_t i = rI.lo; i <= rI.hi; ++i)
            for (int32_t j = rI.lo; j <= i; ++j)
              for (int32_t k = rJ.lo; k <= rJ.hi; ++k)
                for (int32_t l = rK.lo; l <= rK.hi; ++l) quartet(i, j, k, l);
        if (open('e', {I, J, I, K}, three))
          for (int32_t i = rI.lo; i <= rI.hi; ++i)
            for (int32_t j = rJ.lo; j <= rJ.hi; ++j)
              for (int32_t k = rI.lo; k <= rI.hi; ++k)
                for (int32_t l = rK.lo; l <= rK.hi; ++l) quartet(i, j, k, l);
      }
    if (natoms != 3 && I <= natoms - 3 && J > I)
      for (int32_t K = I + 1; K <= natoms - 1; ++K) {
        if (K == J) continue;
        const ShellRange rK = b_.shells(K);
        for (int32_t L = K + 1; L <= natoms; ++L) {
          if (L == J) continue;
          const ShellRange rL = b_.shells(L);
          if (open('f', {I, J, K, L}, b_.mode({I, J, K, L})))
            for (int32_t i = rI.lo; i <= rI.hi; ++i)
              for (int32_t j = rJ.lo; j <= rJ.hi; ++j)
                for (int32_t k = rK.lo; k <= rK.hi; ++k)
                  for (int32_t l = rL.lo; l <= rL.hi; ++l) quartet(i, j, k, l);
        }
      }
  }

 private:
  // Starts an atom block: the symmetry test, then a clear frame cache.
  bool open(char kind, std::array<int32_t, 4> atoms, int32_t mode) {
    mode_ = mode;
    if (!sym_.keep(atoms[0], atoms[1], atoms[2], atoms[3], weight_)) return false;
    note(kind, atoms[0], pair_J_, atoms);
    for (bool& h : have_) h = false;
    return true;
  }

  void note(char kind, int32_t I, int32_t J, std::array<int32_t, 4> atoms) const {
    if (ov::twoint::trace::Recorder* r = work_.recorder) r->blocks.push_back({kind, I, J, atoms, weight_, mode_});
  }

  void quartet(int32_t i, int32_t j, int32_t k, int32_t l) {
    int32_t A, B, C, D, iclass, code;
    switch_(i, j, k, l, b_.shell_info, A, B, C, D, iclass, code);
    // Within a block the atoms at A, B, C, D depend on the permutation code
    // alone, so one frame per code serves the whole block.
    const Frame* f = &kOneCentre;
    if (!one_centre_) {
      Frame& slot = cache_[code - 1];
      if (!have_[code - 1]) {
        frmps_(b_.centre(A), b_.centre(B), b_.centre(C), b_.centre(D), slot.rab, slot.rab2, slot.rcd, slot.rcd2,
               slot.cosg, slot.sing, slot.G, slot.xc, slot.yc, slot.zc);
        have_[code - 1] = true;
      }
      f = &slot;
    }
    spd2e_(ov::twoint::incore_quartet(b_, iclass, A, B, C, D, mode_, f, weight_), block_, work_);
    sink_(block_, {iclass, A, B, C, D});
  }

  static constexpr Frame kOneCentre{};

  const Basis& b_;
  const Symmetry& sym_;
  const Sink& sink_;
  ov::twoint::IntegralWorkspace& work_;
  double weight_ = 1.0;
  int32_t mode_ = kGeneralMode;
  bool one_centre_ = false;
  int32_t pair_J_ = 0;  // for the recorder
  Frame cache_[8];
  bool have_[8] = {};
  double block_[ov::intbase::kLargestBlock];
};

Basis basis(const ov::twoint::LoopArgs& a) { return {a.shells, a.natoms, a.store.first, a.atom_shells}; }

// The skeleton loops test only when the skeleton flag is set and weight what
// they keep; the replicating loops always test and never weight.
Symmetry skeleton_test(const ov::twoint::LoopArgs& a) {
  return {(a.skeleton & 1) != 0, true, a.ops.nops, a.atom_map, a.labels};
}
Symmetry replicating_test(const ov::twoint::LoopArgs& a) { return {true, false, a.ops.nops, a.atom_map, a.labels}; }

// The one body of the eight loops: atom I alone (J = 0) or the ordered pair
// (I, J), skeleton or replicating, into the store of precision T.
template <class T, bool Replicating>
void walk(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, T* sm) {
  const Basis b = basis(a);
  const Target<T> t{a.store, sm};
  if constexpr (Replicating) {
    // The walker keeps references: every record it reads lives here.
    const Symmetry s = replicating_test(a);
    const Replicate<T> sink{t, a.ops};
    Walker<Replicate<T>> w(b, s, sink, *a.work);
    if (J == 0) w.one_centre(I);
    else w.pair(I, J);
  } else {
    const Symmetry s = skeleton_test(a);
    const Stow<T> sink{t};
    Walker<Stow<T>> w(b, s, sink, *a.work);
    if (J == 0) w.one_centre(I);
    else w.pair(I, J);
  }
}

}  // namespace

void twoea_(int32_t I, const ov::twoint::LoopArgs& a, double* sm) { walk<double, false>(I, 0, a, sm); }
void twoeasp_(int32_t I, const ov::twoint::LoopArgs& a, float* sm) { walk<float, false>(I, 0, a, sm); }
void twoeat_(int32_t I, const ov::twoint::LoopArgs& a, double* sm) { walk<double, true>(I, 0, a, sm); }
void twoeatsp_(int32_t I, const ov::twoint::LoopArgs& a, float* sm) { walk<float, true>(I, 0, a, sm); }

void twoecd_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, double* sm) { walk<double, false>(I, J, a, sm); }
void twoecdsp_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, float* sm) { walk<float, false>(I, J, a, sm); }
void twoecdt_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, double* sm) { walk<double, true>(I, J, a, sm); }
void twoecdtsp_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, float* sm) { walk<float, true>(I, J, a, sm); }
