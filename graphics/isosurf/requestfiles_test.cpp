/*
 * Checks how pending graphics files and the input's option sections become request slots and
 * settings. One helper builds the bytes of a graphics file, one reads a single file back, and
 * read_job writes a whole job, runs read_graphics_requests and returns what was printed. The
 * outcome is then read from the process-wide request_slots() and settings(), so a check has to
 * come after the read it belongs to and before the next one.
 */
#include "graphics/isosurf/requestfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/common/test_sink.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;
using testing::TestJob;

// A pending graphics file: kind word and "PC" (bytes 0-9), 20 zero bytes,
// then the title padded with zero bytes to 120.
std::string graphic(const std::string& title, size_t length = 150) {
  // Ten bytes of kind word and "PC" plus 20 zero bytes put the title at byte 30, so its 120-byte
  // field ends just before byte 150.
  std::string bytes = "Quorvel PC" + std::string(20, '\0') + title;
  // Padding to 150 comes first, then the wanted length cuts or extends: 149 drops the last title
  // byte, while 160 keeps a 124-character title whole, its last four characters lying beyond the
  // field.
  bytes.resize(std::max<size_t>(bytes.size(), 150), '\0');
  bytes.resize(length, '\0');
  return bytes;
}

std::string text_of(const TestJob& job, const std::string& bytes) {
  const std::string path = job.dir() + "/one.ovgraphic";
  testing::write_file(path, bytes);
  // The preset value shows that the text is replaced by " " even when the file is refused.
  std::string text = "old";
  read_request_text(path, text);
  return text;
}

TEST(RequestFiles, Tags) {
  std::string tag = "old";
  request_file_tag("QV77_12.ovgraphic", tag);
  EXPECT_EQ(tag, "12");
  // The underscores in the folder name and before x must not count; the last one decides.
  request_file_tag("/tmp/a_b/QV77_x_y.ovgraphic", tag);
  EXPECT_EQ(tag, "y");
  tag = "old";
  request_file_tag("QV77.ovgraphic", tag);
  EXPECT_EQ(tag, "old");
}

TEST(RequestFiles, TitleText) {
  TestJob job;
  EXPECT_EQ(text_of(job, graphic("surface=density value=0.002")), "surface=density value=0.002");
  EXPECT_EQ(text_of(job, graphic("abc", 149)), " ");
  std::string xx = graphic("abc");
  xx[8] = 'X';
  xx[9] = 'X';
  EXPECT_EQ(text_of(job, xx), " ");
  EXPECT_EQ(text_of(job, graphic("0123456789\tbcdef")), "0123456789 bcdef");
  // The literal is in two pieces because a hex escape takes in each hex digit that follows, and
  // the b of bcdef is one.
  EXPECT_EQ(text_of(job, graphic("0123456789\xE9" "bcdef")), "0123456789");
  EXPECT_EQ(text_of(job, graphic("0123456789\nbcdef")), "0123456789");
  const std::string full(120, 'w');
  EXPECT_EQ(text_of(job, graphic(full + "tail", 160)), full);
  std::string missing = "old";
  read_request_text(job.dir() + "/none.ovgraphic", missing);
  EXPECT_EQ(missing, " ");
}

TEST(RequestFiles, SlotsSortedByTag) {
  TestJob job;
  job.write(".ovinput", "RHF\nt\n0 1\nO 0 0 0\nENDCART\n");
  // 02x is not a decimal number, so it sorts by bytes with the letters: 1, 2, 10 by value, then
  // 02x, a, b.
  for (const char* tag : {"10", "b", "2", "a", "1", "02x"})
    testing::write_file(job.base() + "_" + tag + ".ovgraphic", graphic(std::string("request ") + tag));
  // Neither of these two files belongs to the job: one has an x between base name and underscore,
  // the other a longer extension.
  testing::write_file(job.base() + "x_9.ovgraphic", graphic("other job"));
  testing::write_file(job.base() + "_9.ovgraphicx", graphic("not a graphics file"));
  int count = -1;
  ASSERT_EQ(read_graphics_requests(job.base(), &count), 0);
  ASSERT_EQ(count, 6);
  const char* order[] = {"1", "2", "10", "02x", "a", "b"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(request_slots()[static_cast<size_t>(i)].tag, order[i]);
    EXPECT_EQ(request_slots()[static_cast<size_t>(i)].text, std::string("request ") + order[i]);
  }
}

TEST(RequestFiles, AtMost65) {
  TestJob job;
  for (int i = 1; i <= 65; ++i) testing::write_file(job.base() + "_" + std::to_string(i) + ".ovgraphic", graphic("r"));
  int count = 0;
  ASSERT_EQ(read_graphics_requests(job.base(), &count), 0);
  EXPECT_EQ(count, 65);
  // By value 65 comes last; byte order would have ended with 9.
  EXPECT_EQ(request_slots().back().tag, "65");
  testing::write_file(job.base() + "_66.ovgraphic", graphic("r"));
  EXPECT_EQ(read_graphics_requests(job.base(), &count), 17);
  // No graphics file: no slot, and the sections are still read.
  TestJob empty;
  empty.write(".ovinput", "RHF\nt\n0 1\nO 0 0 0\nENDCART\nBEGINGRAPHIN\nDUMPVOLUME\nEND\n");
  ASSERT_EQ(read_graphics_requests(empty.base(), &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(settings().dump_volume, 1);
}

// Reads the job with one graphics file per tag and the given input text;
// returns what was printed.
std::string read_job(const TestJob& job, const std::vector<std::pair<std::string, std::string>>& requests,
                     const std::string& input) {
  // Files and input must be in place before the read, since the slots are filled from the files
  // first and the sections may then rename labels inside them.
  for (const auto& [tag, text] : requests) testing::write_file(job.base() + "_" + tag + ".ovgraphic", graphic(text));
  job.write(".ovinput", input);
  OutputSink sink;
  int count = 0;
  EXPECT_EQ(read_graphics_requests(job.base(), &count), 0);
  return OutputSink::text();
}

const std::string kHead = "RHF\nTitle\n0 1\nO 0 0 0\nENDCART\n";

TEST(GraphicsSection, Options) {
  TestJob job;
  const std::string printed =
      read_job(job, {}, kHead + "BEGINGRAPHIN\r\ngraph:dumpvolume DUMPVOLUMEX\tSOLVENT_RADIUS=-1\r\nC PRINTLEV=0\r\n"
                                "END\r\nBEGINPROPIN\nC nopostHF\nENDPROPIN\n");
  EXPECT_EQ(settings().dump_volume, 1);
  EXPECT_EQ(settings().solvent_radius, 1.0f);
  EXPECT_EQ(settings().print_level, 1);
  EXPECT_EQ(settings().no_post_hf, 1);
  // Exactly one message is expected, so the CR line ends, the tab, the lone C and the lower-case
  // keywords must pass without one.
  EXPECT_EQ(printed, " Unknown graphics keyword 'DUMPVOLUMEX'\n");
}

TEST(GraphicsSection, ValuesAndSectionBounds) {
  TestJob job;
  read_job(job, {},
           "BEGINGRAPHIN\nPRINTLEV=9\nEND\n" + kHead + "BEGINGRAPHIN\nSOLVENT_RADIUS=0 printlev=3\nSOLVENT_RADIUS=1.4x\n");
  // The second SOLVENT_RADIUS replaces the first, and the x after 1.4 does not spoil the number.
  EXPECT_EQ(settings().print_level, 3) << "a section before ENDCART is not read";
  EXPECT_FLOAT_EQ(settings().solvent_radius, 1.4f) << "a section without END runs to the end of the file";
  TestJob zero;
  read_job(zero, {}, kHead + "BEGINGRAPHIN\nSOLVENT_RADIUS=0\nEND\nNOPOSTHF\n");
  EXPECT_EQ(settings().solvent_radius, 0.0f);
  EXPECT_EQ(settings().no_post_hf, 0) << "NOPOSTHF counts only in the property section";
  TestJob no_endcart;
  read_job(no_endcart, {}, "RHF\nBEGINGRAPHIN\nDUMPVOLUME\nEND\n");
  EXPECT_EQ(settings().dump_volume, 0);
}

TEST(GraphicsSection, Renames) {
  TestJob job;
  // The names are compared without regard to case and as prefixes: ABx becomes xyx and abc becomes
  // xyc, but the ab after the operator .+. stays.
  const std::string printed = read_job(
      job, {{"2", "surface label=ab value=0.002"}, {"3", "surface label=ab value=0.002"},
            {"4", "volume=abc.+.ab label=ABx #label=ab"}},
      kHead + "BEGINGRAPHIN\n12:RENAME=ab~zz 2:RENAME=ab~xy RENAME=ab~xy RENAME=ab RENAME=ab~xy\nEND\n");
  EXPECT_EQ(printed, " Unknown graphics keyword '12:RENAME=ab~zz'\n");
  const auto& s = request_slots();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].text, "surface label=xy value=0.002 #RENAME=ab~xy");
  EXPECT_EQ(s[1].text, "surface label=xy value=0.002 #RENAME=ab~xy");
  // Every "=" value that begins with the old name, up to the first "#".
  EXPECT_EQ(s[2].text, "volume=xyc.+.ab label=xyx #label=ab #RENAME=ab~xy #RENAME=ab~xy");
}

}  // namespace
}  // namespace ov::graphics
