// JobStream over a document stream, a file and memory: line splitting,
// line ends and byte copies.
#include "jobs/jobwright/jobstream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace st = ov::platform::storage;
using ov::jobwright::JobStream;

namespace {
class JobStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovjsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    doc = st::create_document(T + "/d.orvane");
    ASSERT_TRUE(doc);
  }
  void TearDown() override {
    // The document is let go before its file is deleted.
    doc.release();
    std::filesystem::remove_all(T);
  }
  // Every line of `s` read with a buffer of `size` characters.
  static std::vector<std::string> lines(JobStream& s, size_t size = 1024) {
    std::vector<std::string> out;
    std::vector<char> buf(size);
    while (s.ReadLine(buf.data(), size)) out.push_back(buf.data());
    return out;
  }
  // A document stream holding `bytes`, opened for reading.
  void stream_with(JobStream& s, const std::string& bytes) {
    // Replaces any earlier S, so one document serves all cases. The writer is still open when S is
    // opened to read, so the bytes have to be visible without closing it first.
    auto out = doc.create_stream("S");
    ASSERT_TRUE(out && out->write(bytes.data(), bytes.size()));
    ASSERT_TRUE(s.OpenStream("S", "r", doc));
  }
  std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string T;
  st::Storage doc;
};

struct LineCase {
  std::string bytes;
  size_t size;
  std::vector<std::string> lines;
};
// With room for 4, "abcdef\n" gives abc, then def, then an empty line for the line feed left over.
// The 5000 characters exceed the 2048-byte read-ahead, so that line needs at least three fills.
const std::vector<LineCase> kLineCases = {
    {"A\r\nB\nC", 1024, {"A\n", "B", "C"}},
    {"", 1024, {}},
    {"\n", 1024, {""}},
    {"\r\n\r\n", 1024, {"\n", "\n"}},
    {"abcdef\n", 4, {"abc", "def", ""}},      // size - 1 characters, then the rest
    {"abcdefg", 4, {"abc", "def", "g"}},
    {"ab\rc\n", 1024, {"ab\rc"}},             // a CR inside a line stays
    {std::string(5000, 'x') + "\r\nz", 6000, {std::string(5000, 'x') + "\n", "z"}},  // across read-ahead refills
};
}  // namespace

TEST_F(JobStreamTest, StreamAndMemoryLinesFollowTheLineRules) {
  for (const LineCase& c : kLineCases) {
    JobStream s;
    stream_with(s, c.bytes);
    EXPECT_EQ(lines(s, c.size), c.lines) << "stream: " << c.bytes.substr(0, 20);
    JobStream m;
    // The pointer from data() is never null, so the empty case too takes the borrowed path rather
    // than an owned buffer.
    m.OpenMemory(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(lines(m, c.size), c.lines) << "memory: " << c.bytes.substr(0, 20);
  }
}

TEST_F(JobStreamTest, FileLinesKeepTheirLineFeed) {
  struct Case {
    const char* mode;
    std::string bytes;
    size_t size;
    std::vector<std::string> lines;
  };
  // In the fourth case abc fills the buffer before the CR is read, so the pair comes back alone as
  // "\n". In the fifth, CR LF shrinks to one character and still fits behind ab.
  for (const Case& c : std::vector<Case>{{"r", "a\r\nb", 1024, {"a\n", "b"}},
                                         {"rb", "a\r\nb", 1024, {"a\r\n", "b"}},
                                         {"r", "a\nb\n", 1024, {"a\n", "b\n"}},
                                         {"r", "abc\r\nd", 4, {"abc", "\n", "d"}},
                                         {"r", "ab\r\nd", 4, {"ab\n", "d"}},
                                         {"r", "", 1024, {}}}) {
    const std::string path = T + "/f.txt";
    // The unnamed ofstream closes at the end of this statement, so the bytes are in the file
    // before it is read.
    std::ofstream(path, std::ios::binary) << c.bytes;
    JobStream f;
    ASSERT_TRUE(f.OpenFile(path, c.mode));
    EXPECT_EQ(lines(f, c.size), c.lines) << c.mode << " " << c.bytes;
  }
  JobStream f;
  EXPECT_FALSE(f.OpenFile(T + "/none", "r"));
  EXPECT_FALSE(f.OpenFile(T + "/f.txt", "x"));
}

TEST_F(JobStreamTest, TextBecomesCrLfInMemoryAndStreamsButNotInFiles) {
  JobStream m;
  m.OpenMemory();
  ASSERT_TRUE(m.WriteText("x\n"));
  EXPECT_EQ(std::string(m.data(), m.length()), "x\r\n");
  ASSERT_TRUE(m.WriteText("y"));
  EXPECT_EQ(std::string(m.data(), m.length()), "x\r\ny");

  JobStream s;
  ASSERT_TRUE(s.OpenStream("T", "w", doc));
  ASSERT_TRUE(s.WriteText("a\nb\n"));
  s.Close();
  JobStream back;
  ASSERT_TRUE(back.OpenStream("T", "rb", doc));
  char buf[16] = {};
  // Four characters written plus one CR for each of the two line feeds.
  EXPECT_EQ(back.Read(buf, sizeof buf), 6u);
  EXPECT_EQ(std::string(buf, 6), "a\r\nb\r\n");

  // The order matters: "w" empties the file and "a+" then adds to it, giving two lines.
  for (const char* mode : {"w", "a+"}) {
    JobStream f;
    ASSERT_TRUE(f.OpenFile(T + "/w.txt", mode));
    ASSERT_TRUE(f.WriteText("p\n"));
    f.Close();
  }
  EXPECT_EQ(file_bytes(T + "/w.txt"), "p\np\n");
}

TEST_F(JobStreamTest, MemoryBytesGrowAndReadBack) {
  JobStream m;
  m.OpenMemory();
  ASSERT_EQ(m.Write("\x01\x02\x03\x04", 4), 4u);
  // Writing leaves the position at the end, so without this Read would return nothing.
  m.Rewind();
  char buf[10000];
  EXPECT_EQ(m.Read(buf, sizeof buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "\x01\x02\x03\x04");
  EXPECT_EQ(m.Read(buf, sizeof buf), 0u);
  // Past the first 60000 bytes the buffer grows and keeps what it held.
  m.Rewind();
  const std::string big(150000, 'q');
  // Written from the start, these bytes replace the first four. 150000 does not fit in 60000, so
  // the buffer grows to 60000 + 150000 + 60000 = 270000.
  ASSERT_EQ(m.Write(big.data(), big.size()), big.size());
  ASSERT_TRUE(m.WriteText("end\n"));
  // 150000 plus the five bytes of "end\r\n"; the four overwritten bytes do not count.
  EXPECT_EQ(m.length(), 150005u);
  EXPECT_EQ(std::string(m.data() + 149998, 7), "qqend\r\n");
}

TEST_F(JobStreamTest, ABorrowedBufferIsNeverWritten) {
  char held[] = "keep";
  JobStream m;
  m.OpenMemory(held, 4);
  EXPECT_EQ(m.Write("ab", 2), 0u);
  EXPECT_FALSE(m.WriteText("x\n"));
  EXPECT_STREQ(held, "keep");
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, sizeof buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "keep");
  // With nothing open, the calls report failure or no data instead of touching a null pointer.
  JobStream none;
  EXPECT_EQ(none.Write("a", 1), 0u);
  EXPECT_FALSE(none.WriteText("a"));
  EXPECT_EQ(none.Read(buf, 1), 0u);
}

TEST_F(JobStreamTest, StreamModes) {
  JobStream s;
  EXPECT_FALSE(s.OpenStream("Missing", "r", doc));
  ASSERT_TRUE(s.OpenStream("M", "wb", doc));
  ASSERT_EQ(s.Write("12345", 5), 5u);
  s.Close();
  ASSERT_TRUE(s.OpenStream("M", "r+", doc));
  // Mode "r+" writes over the stream from its start and does not shorten it, so 345 stays behind
  // ab.
  ASSERT_EQ(s.Write("ab", 2), 2u);
  s.Close();
  ASSERT_TRUE(s.OpenStream("M", "r", doc));
  EXPECT_EQ(lines(s), (std::vector<std::string>{"ab345"}));
  EXPECT_EQ(s.Write("z", 1), 0u);  // opened to read
  // Lines first, then the bytes after them.
  stream_with(s, "one\r\nrest");
  char line[16];
  ASSERT_TRUE(s.ReadLine(line, sizeof line));
  char buf[16] = {};
  // ReadLine has already pulled these bytes into the read-ahead, and Read must take them from
  // there.
  EXPECT_EQ(s.Read(buf, sizeof buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "rest");
}
