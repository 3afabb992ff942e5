#include "graphics/isosurf/requests.h"

#include "graphics/common/text.h"

namespace ov::graphics {

int parse_request(int, std::vector<graphics_request*>&, const std::string&) {
  output_printf("\nGraphics requests are not available yet\n");
  return 17;
}

int process_request(graphics_request*) { return 17; }

void print_request_row(const std::vector<graphics_request*>& table, int row, float) {
  const graphics_request* r = row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<size_t>(row)] : nullptr;
  if (!r || r->failed || !(r->flags & kRequestGridBased)) return;
}

}  // namespace ov::graphics
