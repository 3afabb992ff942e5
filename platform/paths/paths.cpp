/*
 * Finds the program's own directory and manages a per-user temporary folder in which each job
 * holds a numbered base. A caller gets the folder from temp_folder, passes it to reserve_work_base
 * and later hands the base to remove_work_base, which deletes whatever it is given, so a name from
 * elsewhere goes through is_work_base first. The file system is the state shared between
 * processes: a number stays taken as long as its folder exists.
 */
#include "platform/paths/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace ov::platform {

std::string install_dir() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminator; its count is the length of the path.
  buf.resize(static_cast<size_t>(n));
  const auto slash = buf.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  buf.resize(slash);
  return buf;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::optional<std::string> temp_folder() {
  const char* env = std::getenv("TMPDIR");
  std::string root = env && *env ? env : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string folder = join_path(root, "orvane-" + std::to_string(getuid()));
  // The + 1 counts the slash appended on return; "QV" and five digits then add at most 7
  // characters.
  if (folder.size() + 1 > 1000 || folder.find_first_of("?*") != std::string::npos) return std::nullopt;
  // An existing entry is no failure yet: the checks below decide whether it can be used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st{};
  // lstat: a symlink planted by someone else must not redirect the job files.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  return folder + "/";
}

std::optional<std::string> reserve_work_base(const std::string& folder) {
  static std::minstd_rand generator([] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(now).count()) ^
           (static_cast<unsigned>(getpid()) << 15);
  }());
  std::uniform_int_distribution<int> number(0, 32767);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string base = folder + "QV" + std::to_string(number(generator));
    // mkdir tests and claims the name in one step, so no other process can slip in between.
    if (mkdir(base.c_str(), 0700) == 0) return base;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool is_work_base(const std::string& base) {
  const std::optional<std::string> folder = temp_folder();
  if (!folder || base.compare(0, folder->size(), *folder) != 0) return false;
  const std::string name = base.substr(folder->size());
  // "QV" and one to five digits, so stoi sees at most 99999 and cannot overflow.
  if (name.size() < 3 || name.size() > 7 || name.compare(0, 2, "QV") != 0 ||
      name.find_first_not_of("0123456789", 2) != std::string::npos)
    return false;
  return std::stoi(name.substr(2)) <= 32767;
}

void remove_work_base(const std::string& base) {
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  const auto slash = base.rfind('/');
  const std::string folder = base.substr(0, slash + 1), name = base.substr(slash + 1);
  // The text after the name keeps other bases apart: removing QV1 leaves QV12.txt alone.
  for (const std::string& prefix : {name + ".", name + "-temp."})
    for (const std::string& file : find_files(folder, prefix, "")) unlink(join_path(folder, file).c_str());
}

std::vector<std::string> find_files(const std::string& folder, const std::string& prefix,
                                    const std::string& suffix) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The length test comes first, so that the size subtraction cannot wrap and prefix and suffix
    // cannot share characters.
    if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    struct stat st{};
    if (lstat(join_path(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ov::platform
