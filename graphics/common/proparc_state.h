// State the property archive's reader and writer share (private to them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov::graphics {

struct property_archive_state {
  // First line of the archive read in this process (at most 119 characters,
  // without its line end); none before a read.
  std::optional<std::string> header;
  // Test hook: the writer's file fails after this many bytes (-1: never).
  int64_t fail_after = -1;
};
property_archive_state& archive_state();

}  // namespace ov::graphics
