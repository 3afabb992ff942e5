// What the io tests share: documents packed by orvdoc from streams by path,
// and olefile's reading of a document (Debian's python3-olefile, an
// independent reader).  The test target defines ORVDOC_PATH and OLEFILE_DUMP.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/storage_test_support.h"
#include "platform/window/window_test_support.h"

namespace benchtop_io_test {

// The document `doc` packed by orvdoc from streams by path
// ("Molecules/W/Input"), through the folder `tree`.
inline std::string pack_document(const std::string& tree, const std::string& doc,
                                 const std::map<std::string, std::string>& streams) {
  for (const auto& [path, bytes] : streams) ov::testing::write_file(tree + "/" + path, bytes);
  EXPECT_EQ(ov::testing::shell_output(std::string(ORVDOC_PATH) + " pack '" + tree + "' '" + doc + "'").status, 0)
      << doc;
  return doc;
}

// olefile's listing ("clsid ..." first, then "D storage" and "S stream
// size" lines); with `out`, the streams copied under it.
inline std::vector<std::string> olefile_listing(const std::string& doc, const std::string& out = "") {
  const auto r =
      ov::testing::shell_output("/usr/bin/python3 " OLEFILE_DUMP " '" + doc + "' " + (out.empty() ? "" : "'" + out + "'"));
  EXPECT_EQ(r.status, 0) << doc;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace benchtop_io_test
