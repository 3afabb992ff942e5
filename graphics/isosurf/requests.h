// The request language and the request processor.  Until they are built,
// parse_request refuses every request (17 after "Graphics requests are not
// available yet") and so no request reaches processing.
#pragma once

#include <string>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

int parse_request(int slot, std::vector<graphics_request*>& table, const std::string& base_path);
int process_request(graphics_request* request);
// The row of the request table after a request; nothing for a missing,
// failed or not grid-based request.
void print_request_row(const std::vector<graphics_request*>& table, int row, float seconds);

}  // namespace ov::graphics
