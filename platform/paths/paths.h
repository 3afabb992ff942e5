// File-system locations the programs need from the platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ov::platform {

// Directory of the running program (from /proc/self/exe), without a trailing
// '/'; the case is kept as it is.  Empty when it cannot be found.
std::string install_dir();

// Joins a directory and a file name with '/'.
std::string join_path(const std::string& dir, const std::string& name);

// The user's private temporary folder: $TMPDIR (default /tmp) +
// "/orvane-<uid>/", created with mode 0700, ending with '/'.  Nothing when it
// is a symlink or not a folder, is not the user's, is open to group or
// others, or its path holds '?' or '*' (a job command line cannot carry them)
// or is longer than 1000 characters (a work base must fit 1023).
std::optional<std::string> temp_folder();

// Reserves a work base in `folder` (which ends with '/'): folder + "QV" + a
// number 0..32767, taken by creating a folder of that name (mode 0700), which
// fails when the name is in use, so two jobs never share a base.  The numbers
// come from a generator seeded with the time and the process id; a taken name
// moves on to the next number, at most 1000 times.  Nothing when no name was
// free or the folder cannot be written.
std::optional<std::string> reserve_work_base(const std::string& folder);

// True when `base` is a work base of the user's temporary folder as
// reserve_work_base makes them: temp_folder() + "QV" + a number 0..32767.
bool is_work_base(const std::string& base);

// Removes a job file set: the folder `base` and everything in it, then every
// file of base's folder named <name>.* or <name>-temp.*, where name is the
// last part of base (compared exactly).
void remove_work_base(const std::string& base);

// Names (not paths) of the files in `folder` that begin with `prefix` and end
// with `suffix`, compared exactly (no patterns), sorted.
std::vector<std::string> find_files(const std::string& folder, const std::string& prefix,
                                    const std::string& suffix);

}  // namespace ov::platform
