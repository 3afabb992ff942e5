// The pending graphics requests of a job and the graphics options of its
// input file.
//
// Each pending request is a graphics file "<base>_<tag>.ovgraphic" whose
// 120-byte title (bytes 30-149) holds the request text.  The texts go into
// request slots, at most 65; the sections BEGINGRAPHIN and BEGINPROPIN after
// the input's ENDCART line set the options of graphics/common/exit.h and may
// rename labels inside the slot texts.
#pragma once

#include <string>
#include <vector>

namespace ov::graphics {

inline constexpr int kMaxRequestSlots = 65;

struct request_slot {
  std::string text;  // the request text (a rename may make it longer than 120)
  std::string tag;   // the file name's text between its last "_" and ".ovgraphic"
};

// The slot table of the run.
std::vector<request_slot>& request_slots();

// Fills the slot table from the graphics files of `base_path`, then reads
// the graphics options of the job input (descriptor INPUT).  0, or 17 when
// more than 65 files are found.  Slots are sorted by tag: decimal tags by
// value first, the others after them in byte order.
int read_graphics_requests(const std::string& base_path, int* request_count);

// The tag of a graphics file name; `tag` unchanged when the name has no "_".
void request_file_tag(const std::string& file_name, std::string& tag);

// The request text of one graphics file: " " when it cannot be read, is
// shorter than 150 bytes or lacks "PC" at bytes 8-9.
void read_request_text(const std::string& path, std::string& text);

// One token of the graphics section (exposed for tests).
void handle_graphics_token(std::string token);
// One line of the property section.
void handle_property_line(const char* line);

}  // namespace ov::graphics
