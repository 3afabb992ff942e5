// proparc FILE [--set NAME VALUE]: reads a property archive the way Isosurf
// does, through the PROPARC descriptor of a job base, and prints one line
// per property: its class, name, count and vector length, then up to six of
// its first values ("%.10g") or texts (quoted).  FILE is the archive
// (base + ".ovproparc") or the job base itself.  With --set the class-1
// property NAME = VALUE is added and the archive written back (through a
// temporary file renamed into place).
//
// Exit status: 0 done, 1 the archive cannot be read or written, 2 bad
// arguments.  The reader's own warnings are printed as they come.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "graphics/common/proparc.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {

using namespace ov::graphics;

constexpr const char* kSuffix = ".ovproparc";

int usage() {
  std::fputs("usage: proparc FILE [--set NAME VALUE]\n", stderr);
  return 2;
}

bool number_of(const std::string& text, double& v) {
  const char* b = text.c_str() + (text[0] == '+' ? 1 : 0);
  const char* e = text.c_str() + text.size();
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e;
}

void print_property(const property_record& p) {
  std::printf("%d %s %d %d", p.property_class, p.name.c_str(), p.row_count, p.vector_length);
  if (p.property_class == kPropNumber) {
    std::printf(" %.10g", p.value);
  } else if (p.property_class == kPropValueText || p.property_class == kPropText) {
    std::printf(" \"%s\"", p.text_value.c_str());
  } else if (!p.strings.empty() && p.property_class != kPropVibrations) {
    for (size_t k = 0; k < p.strings.size() && k < 6; ++k) std::printf(" \"%s\"", p.strings[k].c_str());
  } else {
    for (size_t k = 0; k < p.values.size() && k < 6; ++k) std::printf(" %.10g", p.values[k]);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) return usage();
  std::string name;
  double value = 0;
  if (argc == 5) {
    name = argv[3];
    if (std::string(argv[2]) != "--set" || name.empty() || name.find(' ') != std::string::npos ||
        name.size() > kPropertyNameMax || !number_of(argv[4], value))
      return usage();
  }
  std::string file = argv[1];
  // The job command line carries the base with '*' for blanks and ends a
  // token at '?': paths holding either cannot travel in it.
  if (file.empty() || file.find_first_of("*?") != std::string::npos) {
    std::fprintf(stderr, "proparc: the path '%s' cannot be a job base ('*' and '?' are not allowed)\n", file.c_str());
    return 2;
  }
  std::string base = file;
  if (base.size() > std::string(kSuffix).size() && base.ends_with(kSuffix))
    base.resize(base.size() - std::string(kSuffix).size());
  const std::string archive = base + kSuffix;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archive, ec)) {
    std::fprintf(stderr, "proparc: no property archive '%s'\n", archive.c_str());
    return 1;
  }
  std::string token = "*PATH*" + base;
  for (size_t i = 6; i < token.size(); ++i)
    if (token[i] == ' ') token[i] = '*';
  ov::cmdline::set_args({"proparc", token});

  int count = 0;
  read_property_archive(&count);
  for (const property_record* p = property_list_head(); p; p = p->next_property.get()) print_property(*p);
  if (name.empty()) return 0;

  add_property_by_value(name.c_str(), 1, 1, kPropNumber, &value, nullptr);
  write_property_archive(&count);
  if (count == 0) return 1;
  std::printf("written %d properties to %s\n", count, archive.c_str());
  return 0;
}
