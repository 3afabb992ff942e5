/*
 * Passes the symmetry search through to the global symaxs_ and turns the family name and axis
 * order it gives into the symbol shown to the user. After each search an optional observer
 * receives the caller's own family and n. prettygroup_ then rewrites the name in place.
 */
#include "outside/qvsym/qvsym.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>

#include "abinitio/symmetry/group_search.h"

namespace ov::qvsym {
namespace {

constexpr size_t kNameBytes = 8;

std::function<void(char*, int32_t&)>& observer() {
  static std::function<void(char*, int32_t&)> fn;
  return fn;
}

}  // namespace

// The leading :: on the inner call matters: without it this function would call itself.
void symaxs_(const int32_t& natoms, const int32_t* Z, const double* xyz, double* work, double* Q,
             char* family, int32_t& n, double& tol, const int32_t& usesym, const int32_t& force,
             int family_len) {
  ::symaxs_(natoms, Z, xyz, work, Q, family, n, tol, usesym, force, family_len);
  // Both arguments are the caller's storage, so an observer can change the result before it is
  // used.
  if (observer()) observer()(family, n);
}

// Padding is trimmed first, so "CNV     " with n = 3 becomes "C3v". An unlisted family keeps its
// name.
void prettygroup_(char* name, int32_t n) {
  std::string family(name, strnlen(name, kNameBytes));
  while (!family.empty() && family.back() == ' ') family.pop_back();
  // Families with n written in: the letter before n and the one after.
  static const struct {
    const char* family;
    const char* before;
    const char* after;
  } kWithN[] = {{"CN", "C", ""},  {"CNV", "C", "v"}, {"CNH", "C", "h"}, {"DN", "D", ""},
                {"DND", "D", "d"}, {"DNH", "D", "h"}, {"S2N", "S", ""}};
  static const struct {
    const char* family;
    const char* shown;
  } kFixed[] = {{"C1", "C1"}, {"CS", "Cs"}, {"CI", "Ci"}, {"TD", "Td"},   {"TH", "Th"},  {"O", "O"},
                {"OH", "Oh"}, {"IH", "Ih"}, {"CIV", "C*v"}, {"DIH", "D*h"}};
  char shown[64];
  std::snprintf(shown, sizeof shown, "%s", family.c_str());
  for (const auto& f : kFixed)
    if (family == f.family) std::snprintf(shown, sizeof shown, "%s", f.shown);
  for (const auto& f : kWithN)
    if (family == f.family) {
      const long long order = family == "S2N" ? 2LL * n : n;  // S2N names the improper axis
      std::snprintf(shown, sizeof shown, "%s%lld%s", f.before, order, f.after);
    }
  // A full field of 8 characters gets no closing zero, so readers must stop at 8.
  const size_t len = std::min(std::strlen(shown), kNameBytes);
  std::memcpy(name, shown, len);
  if (len < kNameBytes) name[len] = '\0';
}

namespace hooks {
void set_symaxs_observer(std::function<void(char*, int32_t&)> fn) { observer() = std::move(fn); }
}  // namespace hooks

}  // namespace ov::qvsym
