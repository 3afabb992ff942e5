// formulaprobe SHEET: reads a fixture sheet (benchtop/sheet/formula/
// testing/fixturesheet.h gives the format) and prints its value display,
// one line per row, the cells separated by tabs.  A line it cannot read
// prints "formulaprobe: line N: reason" and exits 1.
#include <cstdio>
#include <iostream>
#include <string>

#include "benchtop/sheet/formula/testing/fixturesheet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: formulaprobe SHEET\n");
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::fprintf(stderr, "formulaprobe: cannot open %s\n", argv[1]);
    return 1;
  }
  // A directory opens but does not read: that is no empty sheet.
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    std::fprintf(stderr, "formulaprobe: cannot read %s\n", argv[1]);
    return 1;
  }
  ov::benchtop::fixture::Document document;
  int line;
  std::string reason;
  if (!ov::benchtop::fixture::ReadFixtureSheet(text, document, line, reason)) {
    std::fprintf(stderr, "formulaprobe: line %d: %s\n", line, reason.c_str());
    return 1;
  }
  std::cout << ov::benchtop::fixture::PrintSheet(document);
  return std::cout.good() ? 0 : 1;
}
