// Writer of the property archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/common/proparc.h"
#include "graphics/common/proparc_state.h"
#include "graphics/common/text.h"
#include "utils/cmdline.h"

namespace ov::graphics {
namespace {

// A number of a block: 16 characters with the trailing blank.
void put_number(FILE* f, double v) {
  // The bounds are strict, so zero and 0.09 itself take the last form. So does -0.05, which is
  // neither above -0.001 nor below -1000. The three forms share one width, which keeps the columns
  // aligned.
  const double a = std::fabs(v);
  if (a > 0.09 && a < 999000.0)
    std::fprintf(f, "% 15.7f ", v);
  else if (v < 0.0 && (v > -0.001 || v < -1000.0))
    std::fprintf(f, "%#15.7G ", v);
  else
    std::fprintf(f, "%#15.8G ", v);
}

// A text of a block: a blank and the text in quotes, each quote inside
// escaped, at most 200 characters of the text.
void put_text(FILE* f, const std::string& s) {
  std::string t = " \"";
  // The limit counts characters of the text, not of the output: 200 quotes become 400 characters
  // between the enclosing ones.
  for (size_t i = 0; i < s.size() && i < 200; ++i) {
    if (s[i] == '"') t.push_back('\\');
    t.push_back(s[i]);
  }
  t.push_back('"');
  std::fputs(t.c_str(), f);
}

// An index past the stored values gives 0, so a record with too few values still fills its whole
// block.
double value_at(const property_record& p, int64_t k) {
  return k >= 0 && k < static_cast<int64_t>(p.values.size()) ? p.values[static_cast<size_t>(k)] : 0.0;
}

// A reference is returned, so the empty text must outlive the call and is therefore static.
const std::string& text_at(const property_record& p, int64_t k) {
  static const std::string none;
  return k >= 0 && k < static_cast<int64_t>(p.strings.size()) ? p.strings[static_cast<size_t>(k)] : none;
}

// First atom (from 0) of every row of a by-pair property, from pair_first.
std::vector<int32_t> first_atoms(const property_record& p) {
  // Turns ranges into one atom per row: pair_first {0, 1, 1, 2, 2} gives {0, 2}. A row that no
  // range covers keeps 0.
  std::vector<int32_t> first(static_cast<size_t>(std::max(p.row_count, 0)), 0);
  for (size_t a = 0; a + 1 < p.pair_first.size(); ++a)
    for (int32_t row = std::max(p.pair_first[a], 0); row < p.pair_first[a + 1] && row < p.row_count; ++row)
      first[static_cast<size_t>(row)] = static_cast<int32_t>(a);
  return first;
}

// The data lines of a block (classes 2, 3, 4, 7, 8, 9) and its "END".
void put_block(FILE* f, const property_record& p) {
  const int32_t cls = p.property_class;
  const bool pairs = cls == kPropPerPair || cls == kPropTextsPerPair;
  const bool texts = cls == kPropTextsPerAtom || cls == kPropCountedTexts || cls == kPropTextsPerPair;
  const int64_t length = std::max(p.vector_length, 1);
  const std::vector<int32_t> first = pairs ? first_atoms(p) : std::vector<int32_t>();
  // The place of the next number on the line, from 1. It carries over from row to row, so that
  // short rows can share a line.
  int column = 1;
  for (int64_t row = 0; row < p.row_count; ++row) {
    for (int64_t comp = 0; comp < length; ++comp) {
      const int64_t k = row * length + comp;
      if (pairs) {
        if (comp == 0) {
          const int32_t second = row < static_cast<int64_t>(p.pair_second.size()) ? p.pair_second[static_cast<size_t>(row)] : 0;
          // Stored atoms count from 0 and printed ones from 1.
          std::fprintf(f, "  %3d %3d ", first[static_cast<size_t>(row)] + 1, second + 1);
        }
      } else if (column == 1) {
        std::fputs("  ", f);
      }
      if (texts) {
        if (comp == 0) std::fputs("  ", f);
        put_text(f, text_at(p, k));
        std::fputs("\n", f);
        // Texts go one to a line and skip the column count, which stays at 1.
        continue;
      }
      put_number(f, value_at(p, k));
      ++column;
      // Breaks a line only inside a row; a row that ends on the sixth number is closed by the test
      // after the loop. A row of seven gives lines of six and one.
      if (column > 6 && comp != length - 1) {
        std::fputs("\n", f);
        column = 1;
        // Ten blanks are the width of the two atom numbers, so continued values line up below the
        // first ones.
        if (cls == kPropPerPair) std::fputs("          ", f);
      }
    }
    // Pair rows and rows of more than three values end their line. Shorter ones run on until six
    // numbers are out, so two rows of three share a line.
    if (pairs || length > 3 || column > 6) {
      std::fputs("\n", f);
      column = 1;
    }
  }
  if (column != 1) std::fputs("\n", f);
  std::fputs("END\n", f);
}

// A file that fails after `left` bytes (the failure test of the writer).
struct failing_file {
  int fd;
  int64_t left;
};

// A request beyond the limit is cut before it is refused: with 100 bytes left and 500 asked for,
// 100 are written and the next call reports a full disk.
ssize_t failing_write(void* cookie, const char* data, size_t size) {
  auto* c = static_cast<failing_file*>(cookie);
  const size_t n = std::min<size_t>(size, static_cast<size_t>(std::max<int64_t>(c->left, 0)));
  if (n == 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t w = ::write(c->fd, data, n);
  if (w > 0) c->left -= w;
  return w;
}

int failing_close(void* cookie) {
  auto* c = static_cast<failing_file*>(cookie);
  const int r = ::close(c->fd);
  delete c;
  return r;
}

FILE* open_stream(int fd) {
  const int64_t limit = archive_state().fail_after;
  if (limit < 0) return fdopen(fd, "w");
  // The stream owns the cookie and, through it, the descriptor; closing the stream releases both.
  cookie_io_functions_t io{};
  io.write = failing_write;
  io.close = failing_close;
  FILE* f = fopencookie(new failing_file{fd, limit}, "w", io);
  return f;
}

// Mode of the new file: the old file's, or what a plain create would give.
mode_t new_file_mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644, where mkstemp alone would leave the file readable by its owner only.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void writeprop2file(FILE* f, const property_record& p) {
  // Keeps the decimal point a point for callers that come here directly as well as for the archive
  // writer.
  c_locale_scope locale;
  const char* name = p.name.c_str();
  const int32_t cls = p.property_class;
  switch (cls) {
    case kPropSection: {
      std::fprintf(f, "%s\n   ", name);
      const int64_t n = int64_t{p.row_count} * p.vector_length;
      for (int64_t k = 0; k < n; ++k) {
        if (k > 0 && k % 6 == 0) std::fputs("\n   ", f);
        std::fprintf(f, " %#15.8G", value_at(p, k));
      }
      std::fputs("\n", f);
      return;
    }
    case kPropVibrations: {
      std::fprintf(f, "%s\n", name);
      std::fprintf(f, "%4d\n", p.row_count);
      const int64_t length = p.vector_length;
      // All frequencies with their labels come first, then the displacements. Value 0 of each
      // stored row is the frequency, so the displacement loop starts at 1.
      for (int64_t m = 0; m < p.row_count; ++m)
        std::fprintf(f, "%10.2f     %-3s\n", value_at(p, m * length), text_at(p, m).c_str());
      for (int64_t m = 0; m < p.row_count; ++m) {
        bool ended = true;
        for (int64_t k = 1; k < length; ++k) {
          std::fprintf(f, "%8.4f", value_at(p, m * length + k));
          // Lines end after the ninth, eighteenth and so on; the flag prevents an empty line when
          // the last one was full or a mode has no displacements.
          ended = k % 9 == 0;
          if (ended) std::fputs("\n", f);
        }
        if (!ended) std::fputs("\n", f);
      }
      return;
    }
    case kPropNumber:
      std::fprintf(f, "PROP  VALUE %s ", name);
      std::fprintf(f, "= %#15.8G\n", p.value);
      return;
    case kPropValueText:
    case kPropText:
      std::fprintf(f, cls == kPropText ? "PROP STRING %s " : "PROP  VALUE %s ", name);
      std::fprintf(f, "= \"%s\"\n", p.text_value.c_str());
      return;
    case kPropPerAtom: case kPropPerPair: case kPropCounted:
    case kPropTextsPerAtom: case kPropCountedTexts: case kPropTextsPerPair: {
      // Holds only while the text classes of this group are numbered above the number classes.
      const bool texts = cls >= kPropTextsPerAtom;
      std::fprintf(f, texts ? "PROP STRING %s " : "PROP  VALUE %s ", name);
      if (cls == kPropPerAtom || cls == kPropTextsPerAtom) {
        std::fputs("BYATOM ", f);
        // Writing changes shared state here: the process atom count becomes this record's row
        // count.
        set_property_atom_count(p.row_count);
      } else if (cls == kPropPerPair || cls == kPropTextsPerPair) {
        std::fprintf(f, "BYBOND %d ", p.row_count);
      } else {
        std::fprintf(f, "%d ", p.row_count);
      }
      if (p.vector_length > 1) std::fprintf(f, " %d ", p.vector_length);
      std::fputs("BEGIN\n", f);
      put_block(f, p);
      return;
    }
    default:
      std::fprintf(f, "PROP STRING %s ", name);
      std::fputs(" ??? \n", f);
      output_printf(" Warning: class %d not implemented in writeprop2file\n", cls);
      return;
  }
}

// Writes the whole list once anything has been added. The count stays 0 on every early return and
// on failure, and is set only after the rename.
void write_property_archive(int* count) {
  *count = 0;
  property_list& list = process_property_list();
  if (list.empty() || property_added_count() == 0) return;
  char path_buf[1024];
  int len = 0;
  getfilename2_("PROPARC", path_buf, &len, -1, sizeof path_buf);
  const std::string path(path_buf);
  // One exit for each failure: it removes the temporary file if there is one and prints the same
  // two lines whatever went wrong.
  auto fail = [&path](const std::string& temp) {
    if (!temp.empty()) ::unlink(temp.c_str());
    output_printf("Error opening property-archive '%s' file,\n", path.c_str());
    output_printf("   property not saved.\n");
  };
  if (path.empty()) return fail("");
  // Written beside the archive and renamed over it: a failed write leaves
  // the old archive as it was.
  std::string temp = path + ".XXXXXX";
  // The temporary name lies in the archive's own folder, so the rename stays within one file
  // system. mkstemp writes the name it chose back into temp.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail("");
  ::fchmod(fd, new_file_mode(path));
  FILE* f = open_stream(fd);
  if (!f) {
    ::close(fd);
    return fail(temp);
  }
  int written = 0;
  {
    c_locale_scope locale;
    const std::optional<std::string>& header = archive_state().header;
    if (header)
      std::fprintf(f, " %s\n", header->c_str());
    else
      std::fprintf(f, "%s\n", kPropertyArchiveHeader);
    std::fputs("    \n", f);
    for (const property_record* p = list.head(); p; p = p->next_property.get()) {
      writeprop2file(f, *p);
      ++written;
    }
  }
  // Data must leave the buffer before it can be synced, and be synced before the rename makes it
  // the archive. The simulated stream has no descriptor, so its sync is skipped.
  const bool ok = std::fflush(f) == 0 && !std::ferror(f) && (fileno(f) < 0 || ::fsync(fileno(f)) == 0);
  // The close comes first in the condition so that the stream is closed whatever happened before;
  // the rename is reached only when all else succeeded.
  if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) return fail(temp);
  *count = written;
}

namespace testing {
void fail_archive_write_after(int64_t bytes) { archive_state().fail_after = bytes; }
}  // namespace testing

}  // namespace ov::graphics
