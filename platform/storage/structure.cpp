#include "platform/storage/structure.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ov::platform::storage {
namespace {

// Special sector numbers of the allocation table.
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;  // an absent sibling or child
constexpr uint32_t kMaxSector = 0xFFFFFFFA;  // larger numbers are marks

constexpr size_t kHeaderFatEntries = 109;
constexpr size_t kEntryBytes = 128;
constexpr uint64_t kMiniSector = 64;
constexpr uint64_t kMiniCutoff = 4096;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The file as sectors, and which chain owns each.
class Sectors {
 public:
  Sectors(int fd, uint64_t file_size, uint64_t sector) : m_fd(fd), m_file(file_size), m_size(sector) {
    // Sector n lies at (n + 1) * size: the header takes the place of sector -1.
    m_count = file_size > sector ? (file_size - sector + sector - 1) / sector : 0;
    m_owned.assign(static_cast<size_t>(m_count), false);
  }
  uint64_t size() const { return m_size; }
  uint64_t count() const { return m_count; }
  // Sector s whole into out; false when it is not all in the file.
  bool read(uint32_t s, std::vector<uint8_t>& out) const {
    if (s >= m_count || (uint64_t{s} + 2) * m_size > m_file) return false;
    out.resize(static_cast<size_t>(m_size));
    return pread(m_fd, out.data(), out.size(), static_cast<off_t>((uint64_t{s} + 1) * m_size)) ==
           static_cast<ssize_t>(out.size());
  }
  // True when the first `bytes` of sector s are in the file.
  bool holds(uint32_t s, uint64_t bytes) const { return s < m_count && (uint64_t{s} + 1) * m_size + bytes <= m_file; }
  // Marks s as taken by a chain; false when another chain has it already.
  bool take(uint32_t s) {
    if (s >= m_count || m_owned[s]) return false;
    m_owned[s] = true;
    return true;
  }

 private:
  int m_fd;
  uint64_t m_file, m_size, m_count = 0;
  std::vector<bool> m_owned;
};

// The sectors of the chain from `first` through `table` (each taken with
// `take`), or nothing when it leaves the table, meets a mark other than the
// end, or runs into a sector taken before.  At most `limit` sectors.
template <class Take>
std::optional<std::vector<uint32_t>> follow(const std::vector<uint32_t>& table, uint32_t first, uint64_t limit,
                                            Take take) {
  std::vector<uint32_t> out;
  for (uint32_t s = first; s != kEndOfChain; s = table[s]) {
    if (s > kMaxSector || s >= table.size() || out.size() >= limit || !take(s)) return std::nullopt;
    out.push_back(s);
  }
  return out;
}

uint64_t sectors_for(uint64_t bytes, uint64_t sector) { return (bytes + sector - 1) / sector; }

struct Entry {
  std::string name;
  uint8_t type = 0;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  uint32_t start = 0;
  uint64_t size = 0;
};

// The entry's name as UTF-8; nothing when its length field or its units are
// not a valid name.
std::optional<std::string> entry_name(const uint8_t* e) {
  const uint16_t bytes = u16(e + 64);
  if (bytes < 4 || bytes > 64 || bytes % 2 != 0) return std::nullopt;
  const size_t units = bytes / 2 - 1;
  gunichar2 text[32];
  for (size_t i = 0; i <= units; ++i) text[i] = u16(e + 2 * i);
  if (text[units] != 0) return std::nullopt;
  for (size_t i = 0; i < units; ++i)
    if (text[i] == 0) return std::nullopt;
  glong n = 0;
  gchar* utf8 = g_utf16_to_utf8(text, static_cast<glong>(units), nullptr, &n, nullptr);
  if (!utf8) return std::nullopt;
  std::string name(utf8, static_cast<size_t>(n));
  g_free(utf8);
  if (!valid_name(name)) return std::nullopt;
  return name;
}

class Checker {
 public:
  Checker(int fd, uint64_t file_size, uint64_t sector, bool version4)
      : m_sectors(fd, file_size, sector), m_version4(version4) {}

  std::optional<Element> run(const uint8_t* header) {
    if (!read_fat(header)) return std::nullopt;
    const auto taken = [this](uint32_t s) { return m_sectors.take(s); };
    const auto dir = follow(m_fat, u32(header + 0x30), m_sectors.count(), taken);
    if (!dir || dir->empty() || !read_entries(*dir)) return std::nullopt;
    const Entry& root = m_entries[0];
    if (root.type != 5) return std::nullopt;

    // The mini stream lives in the root entry's chain, its table in its own.
    const auto minifat_chain = follow(m_fat, u32(header + 0x3C), m_sectors.count(), taken);
    if (!minifat_chain || minifat_chain->size() != u32(header + 0x40)) return std::nullopt;
    std::vector<uint8_t> buf;
    for (uint32_t s : *minifat_chain) {
      if (!m_sectors.read(s, buf)) return std::nullopt;
      for (size_t k = 0; k < buf.size(); k += 4) m_minifat.push_back(u32(buf.data() + k));
    }
    // Without small streams the root's start sector is not used.
    if (root.size > 0) {
      const uint64_t need = sectors_for(root.size, m_sectors.size());
      const auto mini = follow(m_fat, root.start, need, taken);
      if (!mini || mini->size() != need ||
          !m_sectors.holds(mini->back(), root.size - (need - 1) * m_sectors.size()))
        return std::nullopt;
    }
    m_mini_owned.assign(static_cast<size_t>(sectors_for(root.size, kMiniSector)), false);

    m_reached.assign(m_entries.size(), false);
    m_reached[0] = true;
    Element out;  // the root, without a name of its own
    if (!children(root.child, out)) return std::nullopt;
    // An entry in use that the tree does not reach is an element lost.
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].type != 0 && !m_reached[i]) return std::nullopt;
    return out;
  }

 private:
  // The allocation table: the sectors the header and the extension
  // sectors list, each a sector of the file.
  bool read_fat(const uint8_t* header) {
    const uint64_t nfat = u32(header + 0x2C);
    const uint64_t per = m_sectors.size() / 4;
    if (nfat == 0 || nfat > m_sectors.count()) return false;
    std::vector<uint32_t> list;
    for (size_t k = 0; k < kHeaderFatEntries && list.size() < nfat; ++k) list.push_back(u32(header + 0x4C + 4 * k));
    std::vector<uint8_t> buf;
    uint32_t extensions = 0;
    for (uint32_t ext = u32(header + 0x44); list.size() < nfat; ++extensions) {
      if (ext == kEndOfChain || ext == kFree || !m_sectors.take(ext) || !m_sectors.read(ext, buf)) return false;
      for (size_t k = 0; k + 1 < per && list.size() < nfat; ++k) list.push_back(u32(buf.data() + 4 * k));
      ext = u32(buf.data() + 4 * (per - 1));
    }
    if (extensions != u32(header + 0x48)) return false;
    for (uint32_t s : list) {
      if (!m_sectors.take(s) || !m_sectors.read(s, buf)) return false;
      for (size_t k = 0; k < per; ++k) m_fat.push_back(u32(buf.data() + 4 * k));
    }
    return true;
  }

  bool read_entries(const std::vector<uint32_t>& dir) {
    std::vector<uint8_t> buf;
    for (uint32_t s : dir) {
      if (!m_sectors.read(s, buf)) return false;
      for (size_t at = 0; at < buf.size(); at += kEntryBytes) {
        const uint8_t* e = buf.data() + at;
        Entry entry;
        entry.type = e[66];
        if (entry.type != 0) {
          if (entry.type != 5) {
            const auto name = entry_name(e);
            if (!name) return false;
            entry.name = *name;
          }
          entry.left = u32(e + 68);
          entry.right = u32(e + 72);
          entry.child = u32(e + 76);
          entry.start = u32(e + 116);
          // Version 3 files keep sizes below 2 GiB; old writers left the
          // high word unset.
          entry.size = m_version4 ? (uint64_t{u32(e + 124)} << 32 | u32(e + 120)) : u32(e + 120);
        }
        m_entries.push_back(entry);
      }
    }
    return true;
  }

  // A stream's bytes: its chain must hold exactly its size.
  bool stream(const Entry& e) {
    if (e.size == 0) return true;
    if (e.size < kMiniCutoff) {
      const uint64_t need = sectors_for(e.size, kMiniSector);
      const auto take = [this](uint32_t m) {
        if (m >= m_mini_owned.size() || m_mini_owned[m]) return false;
        m_mini_owned[m] = true;
        return true;
      };
      const auto chain = follow(m_minifat, e.start, need, take);
      return chain && chain->size() == need;
    }
    if (!m_version4 && e.size > 0x80000000u) return false;
    const uint64_t need = sectors_for(e.size, m_sectors.size());
    const auto chain = follow(m_fat, e.start, need, [this](uint32_t s) { return m_sectors.take(s); });
    if (!chain || chain->size() != need) return false;
    return m_sectors.holds(chain->back(), e.size - (need - 1) * m_sectors.size());
  }

  // The sibling tree under `first` into parent.children.
  bool children(uint32_t first, Element& parent) {
    std::vector<uint32_t> todo;
    if (first != kNoStream) todo.push_back(first);
    while (!todo.empty()) {
      const uint32_t i = todo.back();
      todo.pop_back();
      if (i >= m_entries.size() || m_reached[i]) return false;
      m_reached[i] = true;
      const Entry& e = m_entries[i];
      if (e.type != 1 && e.type != 2) return false;
      Element el;
      el.name = e.name;
      if (e.type == 2) {
        if (e.child != kNoStream || !stream(e)) return false;
        el.kind = Kind::Stream;
        el.size = e.size;
      } else if (e.size != 0 || !children(e.child, el)) {
        return false;
      }
      parent.children.push_back(std::move(el));
      for (uint32_t link : {e.left, e.right})
        if (link != kNoStream) todo.push_back(link);
    }
    auto& v = parent.children;
    std::sort(v.begin(), v.end(), [](const Element& a, const Element& b) { return compare_names(a.name, b.name) < 0; });
    // Two siblings of one name would be one element to every reader.
    return std::adjacent_find(v.begin(), v.end(), [](const Element& a, const Element& b) {
             return compare_names(a.name, b.name) == 0;
           }) == v.end();
  }

  Sectors m_sectors;
  bool m_version4;
  std::vector<uint32_t> m_fat, m_minifat;
  std::vector<Entry> m_entries;
  std::vector<bool> m_reached;
  std::vector<bool> m_mini_owned;  // mini sectors taken, over the mini stream's size
};

}  // namespace

std::optional<Element> check_structure(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_size < 512) return std::nullopt;
  uint8_t header[512];
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return std::nullopt;
  const uint16_t major = u16(header + 0x1A), order = u16(header + 0x1C), shift = u16(header + 0x1E);
  const uint16_t mini_shift = u16(header + 0x20);
  if (order != 0xFFFE || mini_shift != 6 || u32(header + 0x38) != kMiniCutoff) return std::nullopt;
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return std::nullopt;
  return Checker(fd, static_cast<uint64_t>(st.st_size), uint64_t{1} << shift, major == 4).run(header);
}

}  // namespace ov::platform::storage
