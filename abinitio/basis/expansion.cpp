// Expansion tables of one primitive pair (getcc_) and the overlap and
// first-order factors that the attraction kernel reads (formf_).
#include "abinitio/basis/oneint.h"
#include "abinitio/basis/oneint_terms.h"

namespace ov::oneint {

// Builds the factors of one direction from its table C. E[i][j] sums coefficient times even
// factor: for i = j = 1 the k = 0 term gives ab and the k = 2 term, with coefficient 1, gives h. E
// is built up to i = la + 2, O and D only up to la and only when with_odd is set.
void make_factors(const double* C, double h, int la, int lb, bool with_odd, Factors1D& out) {
  // (k-1)!! h^(k/2) for even k = 0, 2, 4, 6 and k!! h^((k-1)/2) for odd k.
  const double h2 = h * h;
  // Indexed by k itself; the zeros sit at the parity the loops step over. With la = lb = 2 the
  // largest k is 4 + 2 = 6, the last slot.
  const double even[7] = {1.0, 0.0, h, 0.0, 3.0 * h2, 0.0, 15.0 * h2 * h};
  const double odd[6] = {0.0, 1.0, 0.0, 3.0 * h, 0.0, 15.0 * h2};
  for (int i = 0; i <= la + 2; ++i) {
    if (la == 0 && i == 1) continue;  // no p on A: those entries are not built
    for (int j = 0; j <= lb; ++j) {
      double e = 0.0;
      for (int k = 0; k <= i + j; k += 2) e += expansion_coef(C, i, j, k) * even[k];
      out.E[i][j] = e;
    }
  }
  if (!with_odd) return;
  for (int i = 0; i <= la; ++i)
    for (int j = 0; j <= lb; ++j) {
      double o = 0.0, d = 0.0;
      for (int k = 1; k <= i + j; k += 2) o += expansion_coef(C, i, j, k) * odd[k];
      // This sum is -h times the derivative of E by h, since h^(k/2) brings down k/2; the constant
      // k = 0 term drops out. For (1,1) it gives -h.
      for (int k = 2; k <= i + j; k += 2) d -= expansion_coef(C, i, j, k) * even[k] * (k / 2);
      out.O[i][j] = o;
      out.D[i][j] = d;
    }
}

namespace {

// The 33 entries of one direction, a = PA, b = PB (table layout in
// expansion_entry).
void all_entries(double a, double b, double* e) {
  // Entry (i,j) k is the coefficient of x^k in (x + a)^i (x + b)^j. With a = 1 and b = 2, (1,2) is
  // x^3 + 5x^2 + 8x + 4, so e[6] = 4, e[7] = 8 and e[8] = 5; the leading 1 is not stored.
  const double a2 = a * a, b2 = b * b, ab = a * b, a3 = a2 * a, a4 = a2 * a2;
  e[0] = b;                 // (0,1) 0
  e[1] = b2;                // (0,2) 0
  e[2] = 2.0 * b;           // (0,2) 1
  e[3] = a;                 // (1,0) 0
  e[4] = ab;                // (1,1) 0
  e[5] = a + b;             // (1,1) 1
  e[6] = ab * b;            // (1,2) 0
  e[7] = 2.0 * ab + b2;     // (1,2) 1
  e[8] = a + 2.0 * b;       // (1,2) 2
  e[9] = a2;                // (2,0) 0
  e[10] = 2.0 * a;          // (2,0) 1
  e[11] = a2 * b;           // (2,1) 0
  e[12] = a2 + 2.0 * ab;    // (2,1) 1
  e[13] = 2.0 * a + b;      // (2,1) 2
  e[14] = a2 * b2;                  // (2,2) 0
  e[15] = 2.0 * a2 * b + 2.0 * ab * b;  // (2,2) 1
  e[16] = a2 + 4.0 * ab + b2;       // (2,2) 2
  e[17] = 2.0 * a + 2.0 * b;        // (2,2) 3
  // From i = 3 on only even k are kept.
  e[18] = a3;                       // (3,0) 0
  e[19] = 3.0 * a;                  // (3,0) 2
  e[20] = a3 * b;                   // (3,1) 0
  e[21] = 3.0 * a2 + 3.0 * ab;      // (3,1) 2
  e[22] = a3 * b2;                  // (3,2) 0
  e[23] = a3 + 6.0 * a2 * b + 3.0 * a * b2;  // (3,2) 2
  e[24] = 3.0 * a + 2.0 * b;        // (3,2) 4
  e[25] = a4;                       // (4,0) 0
  e[26] = 6.0 * a2;                 // (4,0) 2
  e[27] = a4 * b;                   // (4,1) 0
  e[28] = 4.0 * a3 + 6.0 * a2 * b;  // (4,1) 2
  e[29] = 4.0 * a + b;              // (4,1) 4
  e[30] = a4 * b2;                  // (4,2) 0
  e[31] = a4 + 8.0 * a3 * b + 6.0 * a2 * b2;  // (4,2) 2
  e[32] = 6.0 * a2 + 8.0 * ab + b2;           // (4,2) 4
}

// 1-based entries each class writes, ended by 0; the others keep what they
// held.
constexpr int kEntries[7][34] = {
    {10},
    {10},
    {1, 10, 12, 14},
    {1, 2, 3, 10, 12, 14, 15, 17},
    {1, 4, 5, 6, 10, 12, 14, 19, 20, 21, 22},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 17, 19, 20, 21, 22, 23, 24, 25},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
     18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33},
};

}  // namespace
}  // namespace ov::oneint

void getcc_(const double* PA, const double* PB, double* CX, double* CY, double* CZ, const int32_t& iclass) {
  using namespace ov::oneint;
  const int* list = kEntries[class_index(iclass)];
  double* tables[3] = {CX, CY, CZ};
  for (int d = 0; d < 3; ++d) {
    double e[33];
    all_entries(PA[d], PB[d], e);
    // List values are 1-based so that 0 can mark the end; the full row needs 34 columns for its 33
    // entries and that 0.
    for (const int* k = list; *k != 0; ++k) tables[d][*k - 1] = e[*k - 1];
  }
}

// Multiplies the x, y and z factors of each function pair into the shared oneint_blocks. getcc_
// must first have filled CX, CY and CZ for the same iclass; class indices up to 2 return with the
// blocks unchanged.
void formf_(const double* FB, const double* CX, const double* CY, const double* CZ, const int32_t& iclass,
            const int32_t& same) {
  using namespace ov::oneint;
  const int ic = class_index(iclass);
  if (ic <= 2) return;
  const ClassShape& sh = kShape[ic];
  const double h = FB[0];
  Factors1D fx, fy, fz;
  make_factors(CX, h, sh.la, sh.lb, ic == 6, fx);
  make_factors(CY, h, sh.la, sh.lb, ic == 6, fy);
  make_factors(CZ, h, sh.la, sh.lb, ic == 6, fz);
  OneIntBlocks& bk = oneint_blocks;
  // Class 4 needs only the p-p pairs; the s rows and columns come from the
  // tables directly.
  const int a_first = ic == 4 ? 2 : sh.a_first;
  const int b_first = ic == 4 ? 2 : sh.b_first;
  for (int a = a_first; a <= sh.a_last; ++a)
    for (int b = b_first; b <= sh.b_last; ++b) {
      // With same equal to 0, pairs with b below a are skipped and their block entries keep what
      // they held.
      if (same == 0 && b < a) continue;
      const int* ea = kExp[a];
      const int* eb = kExp[b];
      const double ex = fx.E[ea[0]][eb[0]], ey = fy.E[ea[1]][eb[1]], ez = fz.E[ea[2]][eb[2]];
      bk.f[blk(b, a)] = ex * ey * ez;
      if (ic != 6) continue;
      const int m = dblk(b, a);
      // Where neither function has a power in this direction O is 0, and the entry is left as it
      // was rather than set to zero.
      if (ea[0] + eb[0] >= 1) bk.x[m] = fx.O[ea[0]][eb[0]] * ey * ez;
      if (ea[1] + eb[1] >= 1) bk.y[m] = ex * fy.O[ea[1]][eb[1]] * ez;
      if (ea[2] + eb[2] >= 1) bk.z[m] = ex * ey * fz.O[ea[2]][eb[2]];
      // Product rule: each term swaps one direction's E for its D, giving -h times the derivative
      // of the whole product by h.
      bk.xyz[m] = fx.D[ea[0]][eb[0]] * ey * ez + ex * fy.D[ea[1]][eb[1]] * ez + ex * ey * fz.D[ea[2]][eb[2]];
    }
}
