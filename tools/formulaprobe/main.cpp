// formulaprobe SHEET: reads a fixture sheet (benchtop/sheet/formula/
// testing/fixturesheet.h gives the format) and prints its value display,
// one line per row, the cells separated by tabs.  A line it cannot read
// prints "formulaprobe: line N: reason" and exits 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "benchtop/sheet/formula/testing/fixturesheet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: formulaprobe SHEET\n");
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "formulaprobe: cannot open %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  ov::benchtop::fixture::Document document;
  int line;
  std::string reason;
  if (!ov::benchtop::fixture::ReadFixtureSheet(text.str(), document, line, reason)) {
    std::fprintf(stderr, "formulaprobe: line %d: %s\n", line, reason.c_str());
    return 1;
  }
  std::cout << ov::benchtop::fixture::PrintSheet(document);
  return std::cout.good() ? 0 : 1;
}
