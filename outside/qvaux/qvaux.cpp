#include "outside/qvaux/qvaux.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ov::qvaux {
namespace {
std::string g_base;     // the job whose output receives the text
std::string g_pending;  // collected, not yet written

constexpr const char* kSetSuffixes[] = {"ovinput", "txt", "ovarchive", "ovproparc"};

// The number of sets asked for: a whole positive number, else 0.
long sets_asked() {
  const char* value = std::getenv("ORVANE_STANDIN_PROFILE");
  if (!value || !*value) return 0;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return errno == 0 && *end == '\0' && n > 0 && n <= 100000 ? n : 0;
}

bool write_set_file(const std::string& source, const std::string& target, const std::string& fallback) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << (in ? bytes.str() : fallback);
  return static_cast<bool>(out.flush());
}
}  // namespace

int C_startDyncon(const std::string& base, const std::string& /*document*/, int /*edition*/) {
  g_base = base;
  const long n = sets_asked();
  if (n == 0) {
    C_setOutput("  Energy profile: outside library, not part of this build\n");
    C_flushOutput();
    return 0;
  }
  for (long k = 1; k <= n; ++k)
    for (const char* suffix : kSetSuffixes) {
      const std::string target = base + "." + std::to_string(k) + "." + suffix;
      if (!write_set_file(base + "." + suffix, target, "profile point " + std::to_string(k) + " " + suffix + "\n"))
        return 0;
    }
  return 1;
}

void C_setOutput(const std::string& text) { g_pending += text; }

void C_flushOutput() {
  if (g_base.empty()) {
    g_pending.clear();
    return;
  }
  if (FILE* f = std::fopen((g_base + ".txt").c_str(), "ab")) {
    std::fwrite(g_pending.data(), 1, g_pending.size(), f);
    std::fclose(f);
  }
  g_pending.clear();
}

}  // namespace ov::qvaux
