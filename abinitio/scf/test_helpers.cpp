/*
 * Reads a text fixture of overlap, core-Hamiltonian and two-electron integrals and derives from it
 * the packed stores that the SCF tests consume. Indices are 1-based throughout, and one triangular
 * numbering of pairs serves the one-electron matrices, the stores and the pair table alike. The
 * reader unfolds the listed integrals into a full four-index array, from which both store builders
 * take their values. Malformed input throws rather than yielding a partial fixture.
 */
#include "abinitio/scf/test_helpers.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "abinitio/frame/exit_test_support.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace scf_testing {

int32_t exit_code_of(const std::function<void()>& fn, std::string* text) {
  return ov::frame::testing::exit_code_of(fn, text);
}

namespace {

// The whole word must parse: an empty word, a leading plus sign or a trailing character throws.
double number(const std::string& word) {
  double v = 0.0;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  if (r.ec != std::errc() || r.ptr != word.data() + word.size())
    throw std::runtime_error("not a number: " + word);
  return v;
}

// Either order gives the same 1-based position: (3,2) and (2,3) both give 3*2/2 + 2 = 5.
int64_t packed(int64_t i, int64_t j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }

template <class Value>
std::vector<double> store(const AoFixture& f, Value value) {
  const int64_t ntt = int64_t{f.n} * (f.n + 1) / 2;
  // One element for each pair of pairs with q >= p: n = 2 gives ntt = 3 and 6 elements, in the
  // order 11, 12, 13, 22, 23, 33.
  std::vector<double> sm(ntt * (ntt + 1) / 2);
  // Slot 0 stays unused because pair numbers start at 1.
  std::vector<int> row(ntt + 1), col(ntt + 1);
  for (int i = 1; i <= f.n; ++i)
    for (int j = 1; j <= i; ++j) {
      row[packed(i, j)] = i;
      col[packed(i, j)] = j;
    }
  size_t at = 0;
  for (int64_t p = 1; p <= ntt; ++p)
    for (int64_t q = p; q <= ntt; ++q) sm[at++] = value(row[p], col[p], row[q], col[q]);
  return sm;
}

}  // namespace

AoFixture read_ao_fixture(const std::string& name) {
  std::ifstream in("testdata/" + name + ".txt");
  if (!in) throw std::runtime_error("cannot open testdata/" + name + ".txt");
  AoFixture f;
  std::string line;
  auto next = [&]() -> std::istringstream {
    // Skips blank lines and # comments; a carriage return is stripped first, so a blank line with
    // CRLF ending counts as empty.
    do {
      if (!std::getline(in, line)) throw std::runtime_error("fixture " + name + " ends early");
      if (!line.empty() && line.back() == '\r') line.pop_back();
    } while (line.empty() || line[0] == '#');
    return std::istringstream(line);
  };
  auto keyword = [&](const std::string& key) {
    auto ls = next();
    std::string k, v;
    ls >> k >> v;
    if (k != key) throw std::runtime_error("fixture " + name + ": expected " + key);
    return v;
  };
  f.n = static_cast<int32_t>(number(keyword("nbf")));
  f.enuc = number(keyword("enuc"));
  f.ehf = number(keyword("ehf"));
  const int64_t ntt = int64_t{f.n} * (f.n + 1) / 2;
  // The file must hold exactly one row per packed pair after the keyword; rows may come in any
  // order, since each carries its own indices.
  auto read_packed = [&](const std::string& key, std::vector<double>& m) {
    keyword(key);
    m.assign(ntt, 0.0);
    for (int64_t t = 0; t < ntt; ++t) {
      auto ls = next();
      std::string i, j, v;
      ls >> i >> j >> v;
      m[packed(static_cast<int64_t>(number(i)), static_cast<int64_t>(number(j))) - 1] = number(v);
    }
  };
  read_packed("overlap", f.S);
  read_packed("hcore", f.H);
  const int64_t count = static_cast<int64_t>(number(keyword("eri")));
  const int n = f.n;
  f.eri.assign(static_cast<size_t>(n) * n * n * n, 0.0);
  auto at = [&](int i, int j, int k, int l) -> double& {
    return f.eri[(((i - 1) * n + (j - 1)) * n + (k - 1)) * n + (l - 1)];
  };
  for (int64_t t = 0; t < count; ++t) {
    auto ls = next();
    std::string w[5];
    for (auto& x : w) ls >> x;
    const int i = static_cast<int>(number(w[0])), j = static_cast<int>(number(w[1]));
    const int k = static_cast<int>(number(w[2])), l = static_cast<int>(number(w[3]));
    const double v = number(w[4]);
    // Four index swaps times two writes fill all eight equivalent positions, so the file needs
    // each integral only once.
    for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}})
      for (auto [c, d] : {std::pair{k, l}, std::pair{l, k}}) {
        at(a, b, c, d) = v;
        at(c, d, a, b) = v;
      }
  }
  // Only the unique integrals are expected: 6 for n = 2.
  if (count != ntt * (ntt + 1) / 2) throw std::runtime_error("fixture " + name + ": eri count");
  return f;
}

std::vector<double> raffenetti_store(const AoFixture& f) {
  return store(f, [&](int i, int j, int k, int l) {
    return f(i, j, k, l) - 0.25 * (f(i, k, j, l) + f(i, l, j, k));
  });
}

std::vector<double> exchange_store(const AoFixture& f) {
  return store(f, [&](int i, int j, int k, int l) { return 0.5 * (f(i, k, j, l) + f(i, l, j, k)); });
}

// A full square, so callers can index it in either order; n = 2 gives 1, 2, 2, 3.
std::vector<int32_t> pair_table(int32_t n) {
  std::vector<int32_t> ia(static_cast<size_t>(n) * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) ia[(i - 1) + (j - 1) * n] = static_cast<int32_t>(packed(i, j));
  return ia;
}

}  // namespace scf_testing
