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
               const int32_t* shell_info, const int32_t* first, int32_t nops, const int32_t* shell_map,
               const double* sign1, const double* sign2, const double* products, const int32_t* ranges, int32_t nbf,
               const int32_t* ia, const int64_t* off, Real* sm) {
  using namespace ov::twoint;
  static std::array<double, kLargestBlock> scratch;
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
              const int32_t* shell_info, const int32_t* first, int32_t nops, const int32_t* shell_map,
              const double* sign1, const double* sign2, const double* products, const int32_t* ranges, int32_t nbf,
              const int32_t* ia, const int64_t* off, int64_t /*npair*/, double* sm) {
  replicate(block, pure_d, iclass, A, B, C, D, shell_info, first, nops, shell_map, sign1, sign2, products, ranges, nbf,
            ia, off, sm);
}

void replicsp_(double* block, int32_t pure_d, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
               const int32_t* shell_info, const int32_t* first, int32_t nops, const int32_t* shell_map,
               const double* sign1, const double* sign2, const double* products, const int32_t* ranges, int32_t nbf,
               const int32_t* ia, const int64_t* off, int64_t /*npair*/, float* sm) {
  replicate(block, pure_d, iclass, A, B, C, D, shell_info, first, nops, shell_map, sign1, sign2, products, ranges, nbf,
            ia, off, sm);
}
