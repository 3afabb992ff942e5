// The order of a job's graphics files "<base>_<tag>.ovgraphic": Isosurf
// fills its request slots in it and the file set converter numbers the files
// in it, so both agree on which graphic is the first.
#pragma once

#include <string>

namespace ov::graphics {

// Decimal tags by value (a shorter digit string after leading zeros is
// smaller), then the rest in byte order.
bool graphic_tag_before(const std::string& a, const std::string& b);

}  // namespace ov::graphics
