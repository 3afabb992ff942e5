#include "abinitio/twoint/replic.h"

#include <algorithm>
#include <array>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/store.h"

using ov::intbase::kAllComponents;
using ov::intbase::kClassSize;
using ov::intbase::kClassStart;
using ov::intbase::kFirstDClass;
using ov::intbase::kLargestBlock;

namespace {

template <class Real>
void replicate(double* block, int32_t pure_d, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
               const ov::twoint::StoreTables& tables, const ov::twoint::ReplicationTables& ops, Real* sm) {
  using namespace ov::twoint;
  const int32_t* shell_info = tables.shell_info;
  const int32_t* first = tables.first;
  const double* products = tables.products;
  const int32_t* ranges = tables.ranges;
  const int32_t nbf = tables.nbf;
  const int32_t* ia = tables.ia;
  const int64_t* off = tables.off;
  const int32_t nops = ops.nops;
  const int32_t* shell_map = ops.shell_map;
  const double *sign1 = ops.sign1, *sign2 = ops.sign2;
  std::array<double, kLargestBlock> scratch;  // the call's own: replications may run side by side
  const int32_t size = kClassSize[iclass];
  const BlockShells q = block_shells(iclass, A, B, C, D);
  if (iclass >= kFirstDClass) {
    vnormd_(ranges + 2 * (iclass - 1), products, block);
    if (pure_d != 0) {
      // The images are made from the pure components, whose signs the tables hold.
      std::copy(block, block + size, scratch.begin());
      pure_transform(scratch.data(), q, shell_info, block);
    }
  }
  store_block(block, q, shell_info, first, nbf, ia, off, sm);

  const double* signs = iclass >= kFirstDClass ? sign2 : sign1;
  const auto image = [&](int32_t t, int32_t s) { return shell_map[kShellMapRows * (s - 1) + (t - 1)]; };
  for (int32_t t = 2; t <= nops; ++t) {
    BlockShells r = q;
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
      r.shell[k] = image(t, q.shell[k]);
      moved = moved || r.shell[k] != q.shell[k];
    }
    if (!moved) continue;
    const double* sign = signs + static_cast<int64_t>(t - 1) * kAllComponents + kClassStart[iclass];
    for (int32_t e = 0; e < size; ++e) scratch[e] = block[e] * sign[e];
    store_block(scratch.data(), r, shell_info, first, nbf, ia, off, sm);
  }
}

}  // namespace

void replics_(double* block, int32_t pure_d, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
              const ov::twoint::StoreTables& t, const ov::twoint::ReplicationTables& r, double* sm) {
  replicate(block, pure_d, iclass, A, B, C, D, t, r, sm);
}

void replicsp_(double* block, int32_t pure_d, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
               const ov::twoint::StoreTables& t, const ov::twoint::ReplicationTables& r, float* sm) {
  replicate(block, pure_d, iclass, A, B, C, D, t, r, sm);
}
