// The structure check of a compound file, made before libgsf reads it.
//
// libgsf passes over a directory entry it cannot use (a stream size beyond
// the file, a start sector out of range, a broken sibling link) without a
// word, and the layer would then save the document without that element.
// This check reads the file's own allocation tables and directory and
// refuses the file when any element it holds is inconsistent with the rest:
// the caller compares what libgsf read with the tree returned here, so an
// element libgsf dropped or read at another size is refused too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/storage.h"

namespace ov::platform::storage {

// One element as the directory holds it; children in the format's order.
struct Element {
  std::string name;  // UTF-8; empty for the root
  Kind kind = Kind::Storage;
  uint64_t size = 0;  // bytes of a stream; 0 for a storage
  std::vector<Element> children;
  bool operator==(const Element&) const = default;
};

// The root storage of the compound file open on fd, when its structure is
// sound:
// - header: byte order FFFE, 512-byte sectors (version 3) or 4096-byte
//   sectors (version 4), 64-byte mini sectors, cut-off 4096, as many mini
//   table and table extension sectors as their chains hold;
// - every sector of the allocation table, its extension, the directory,
//   the mini table, the mini stream and each stream lies in the file, and
//   belongs to one chain only; a chain ends with its end mark, never on a
//   free or table sector, and never returns to a sector it passed;
// - every directory entry reached from the root is a storage or a stream
//   with a name of 1..31 UTF-16 units ending in its NUL, valid for the
//   layer (`valid_name`), unique among its siblings without regard to case;
//   its sibling and child links name entries of the directory or none, no
//   entry is reached twice, a stream has no children, a storage has size 0;
// - a stream of 4096 bytes or more has a chain of exactly ceil(size / 512)
//   sectors (4096 in version 4), a smaller one a chain of exactly
//   ceil(size / 64) mini sectors inside the mini stream; the mini stream
//   has exactly the sectors its size needs;
// - no entry in use is left out of the tree.
// Nothing when any of this fails.
std::optional<Element> check_structure(int fd);

}  // namespace ov::platform::storage
