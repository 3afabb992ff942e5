/*
 * Writes one block of integrals into the supermatrix at its own quartet, then once more for each
 * symmetry operation that moves at least one of its shells. The block is first brought to its
 * final d components, because the images are made from it by sign changes alone. One template
 * serves both precisions, and the scratch array serves first the pure transformation and then each
 * image.
 */
#include "abinitio/twoint/replic.h"

#include <algorithm>
#include <cassert>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/store.h"

using ov::intbase::kAllComponents;
using ov::intbase::kClassSize;
using ov::intbase::kClassStart;
using ov::intbase::kFirstDClass;
using ov::intbase::kLargestBlock;

namespace {

template <class Real>
void replicate(double* block, const ov::twoint::BlockQuartet& b, const ov::twoint::StoreTables& st,
               const ov::twoint::ReplicationTables& rt, Real* sm) {
  using namespace ov::twoint;
  const int32_t iclass = b.iclass, pure_d = st.pure_d, nbf = st.nbf, nops = rt.nops;
  const int32_t *shell_info = st.shell_info, *first = st.first, *ranges = st.ranges, *ia = st.ia,
                *shell_map = rt.shell_map;
  const double *products = st.products, *sign1 = rt.sign1, *sign2 = rt.sign2;
  const int64_t* off = st.off;
  // Needed for every class, since each image is built there; it must hold kClassSize[iclass]
  // doubles.
  assert(st.scratch && "replics_: no block scratch");
  double* scratch = st.scratch;
  const int32_t A = b.A, B = b.B, C = b.C, D = b.D;
  const int32_t size = kClassSize[iclass];
  const BlockShells q = block_shells(iclass, A, B, C, D);
  if (iclass >= kFirstDClass) {
    vnormd_(ranges + 2 * (iclass - 1), products, block);
    if (pure_d != 0) {
      // The images are made from the pure components, whose signs the tables hold.
      std::copy(block, block + size, scratch);
      pure_transform(scratch, q, shell_info, block);
    }
  }
  store_block(block, q, shell_info, first, nbf, ia, off, sm);

  // The two tables order components differently, so the choice must match the block's own order.
  const double* signs = iclass >= kFirstDClass ? sign2 : sign1;
  const auto image = [&](int32_t t, int32_t s) { return shell_map[kShellMapRows * (s - 1) + (t - 1)]; };
  // Operation 1 is the identity, whose block is already stored.
  for (int32_t t = 2; t <= nops; ++t) {
    BlockShells r = q;
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
      r.shell[k] = image(t, q.shell[k]);
      moved = moved || r.shell[k] != q.shell[k];
    }
    if (!moved) continue;
    const double* sign = signs + static_cast<int64_t>(t - 1) * kAllComponents + kClassStart[iclass];
    // Signs are applied to the untouched block, never to the previous image, so they do not
    // accumulate.
    for (int32_t e = 0; e < size; ++e) scratch[e] = block[e] * sign[e];
    store_block(scratch, r, shell_info, first, nbf, ia, off, sm);
  }
}

}  // namespace

void replics_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t,
              const ov::twoint::ReplicationTables& r, double* sm) {
  replicate(block, q, t, r, sm);
}

void replicsp_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t,
               const ov::twoint::ReplicationTables& r, float* sm) {
  replicate(block, q, t, r, sm);
}
