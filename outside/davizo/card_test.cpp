// Streams and cards: the card layout byte for byte, the end of a stream, and
// damaged lengths that must fail without a large allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "outside/davizo/card.h"
#include "outside/davizo/stream.h"

namespace dz = ov::davizo;

// The largest single allocation made while `g_watch` is set: a claimed
// length must not be allocated before it is checked.
namespace {
std::atomic<bool> g_watch{false};
std::atomic<size_t> g_largest{0};
}  // namespace

// GCC sees the free below meet the operator new above once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  if (g_watch && n > g_largest) g_largest = n;
  // malloc(0) may return null, which would look like a failed allocation, so at least one byte is
  // asked for.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Both forms of delete are replaced along with new, because the memory comes from malloc and must
// go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Copies the stream's bytes from its block, so a test can compare them without rewinding and
// reading.
std::vector<unsigned char> bytes_of(const dz::CStream& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.GetStringPtr());
  return std::vector<unsigned char>(p, p + s.GetSize());
}

TEST(Card, SettingsCardIsItsBytes) {
  dz::CStream s;
  ASSERT_TRUE(s.OpenMemory());
  dz::CCard card;
  card.Start(0xBD000140);
  for (int i = 0; i < 4; ++i) card.PutShort(1);
  ASSERT_TRUE(card.Write(s));
  // The tag 0xBD000140 is stored low byte first as 40 01 00 BD. Four shorts make a body of 8
  // bytes, and each value 1 is stored as 01 00.
  const std::vector<unsigned char> want = {0x40, 0x01, 0x00, 0xBD, 0x08, 0x00, 0x00, 0x00,
                                           0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
  EXPECT_EQ(bytes_of(s), want);
}

TEST(Card, GetsStopAtTheEndOfTheCardAndReadsStopAtTheStreamEnd) {
  dz::CStream s;
  s.OpenMemory();
  dz::CCard out;
  out.Start(0xBD000140);
  // The -2 covers the sign: it is stored as FE FF and must come back negative through the unsigned
  // casts.
  for (int16_t v : {3, -2, 0, 7}) out.PutShort(v);
  out.Write(s);
  s.Rewind();

  dz::CCard in;
  ASSERT_EQ(in.Read(s), dz::CCard::ReadResult::Card);
  EXPECT_EQ(in.GetTag(), 0xBD000140u);
  std::vector<int> got;
  int16_t v = 99;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(in.GetShort(v), 0) << i;
    got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<int>{3, -2, 0, 7}));
  // The four shorts used up all 8 body bytes, so a fifth get has nothing left to take.
  EXPECT_NE(in.GetShort(v), 0);
  EXPECT_EQ(v, 7);  // unchanged by the failed get

  // The stream held just this one card, so the next header read gets 0 bytes. That counts as a
  // clean end, not as a failure, and leaves the end tag set.
  EXPECT_EQ(in.Read(s), dz::CCard::ReadResult::StreamEnd);
  EXPECT_EQ(in.GetTag(), dz::CCard::kEndTag);
}

TEST(Card, AnEndCardIsACardWithTheEndTag) {
  dz::CStream s;
  s.OpenMemory();
  dz::CCard c;
  c.Start(dz::CCard::kEndTag);
  c.Write(s);
  s.Rewind();
  // An end card that is really in the stream is reported as Card; only the tag tells it from other
  // cards. StreamEnd is kept for a stream that stops without one.
  ASSERT_EQ(c.Read(s), dz::CCard::ReadResult::Card);
  EXPECT_EQ(c.GetTag(), dz::CCard::kEndTag);
  EXPECT_EQ(c.GetLength(), 0u);
}

TEST(Card, EveryFieldKindComesBackAsPut) {
  dz::CStream s;
  s.OpenMemory();
  dz::CCard out;
  out.Start(0xBD000120);
  out.PutInteger(-123456789);
  out.PutDouble(-0.1);
  out.PutDouble(INFINITY);
  out.PutString("Eau \xC3\xA9");
  // An empty string still takes four bytes for its length. Its target starts as "x" below, so the
  // test sees that the get overwrites it.
  out.PutString("");
  out.PutReference('1', 42);
  out.Write(s);
  s.Rewind();

  dz::CCard in;
  ASSERT_EQ(in.Read(s), dz::CCard::ReadResult::Card);
  int32_t i = 0;
  double d = 0, inf = 0;
  std::string t, empty = "x";
  char kind = 0;
  int32_t index = 0;
  EXPECT_EQ(in.GetInteger(i), 0);
  EXPECT_EQ(in.GetDouble(d), 0);
  EXPECT_EQ(in.GetDouble(inf), 0);
  EXPECT_EQ(in.GetString(t), 0);
  EXPECT_EQ(in.GetString(empty), 0);
  EXPECT_EQ(in.GetReference(kind, index), 0);
  EXPECT_EQ(i, -123456789);
  // Exact comparison is right here, since the double travels as its bit pattern and is never
  // rounded.
  EXPECT_EQ(d, -0.1);
  EXPECT_EQ(inf, INFINITY);
  EXPECT_EQ(t, "Eau \xC3\xA9");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(kind, '1');
  EXPECT_EQ(index, 42);
  // All fields have been got, so the card has no bytes left.
  EXPECT_NE(in.GetInteger(i), 0);
}

// Bytes a damaged or foreign stream may hold.
struct Damaged {
  const char* what;
  std::vector<unsigned char> bytes;
};

TEST(Card, DamagedStreamsFailTheRead) {
  // Each case fails at a different check. Five bytes are less than the 8-byte header; the second
  // header claims far more than the 8 bytes that follow it; the third claims 3 bytes where 2 are
  // left.
  const std::vector<Damaged> cases = {
      {"five stray bytes", {1, 2, 3, 4, 5}},
      {"a header claiming 0xFFFFFFF0 body bytes in a 16-byte stream",
       {0x60, 0x01, 0x00, 0xBD, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a body one byte longer than the stream", {0x40, 0x01, 0x00, 0xBD, 0x03, 0x00, 0x00, 0x00, 1, 0}},
  };
  for (const Damaged& c : cases) {
    dz::CStream s;
    ASSERT_TRUE(s.fopen(c.bytes.data(), "r", c.bytes.size()));
    dz::CCard card;
    // The record is cleared and the watch set just around the read, so allocations made by the
    // test's own setup and by the checks do not count.
    g_largest = 0;
    g_watch = true;
    const dz::CCard::ReadResult r = card.Read(s);
    g_watch = false;
    EXPECT_EQ(r, dz::CCard::ReadResult::Failed) << c.what;
    // Read empties the card before it looks at the stream, so no part of the damaged body remains.
    EXPECT_EQ(card.GetLength(), 0u) << c.what;
    // The limit leaves room for small allocations but is far below the claimed 0xFFFFFFF0 bytes.
    EXPECT_LT(g_largest.load(), 4096u) << c.what;
  }
}

TEST(Card, AStringClaimingMoreThanTheCardGivesNonZero) {
  // A card whose string field claims 2^31 bytes, with 4 bytes behind it.
  const std::vector<unsigned char> bytes = {0x20, 0x01, 0x00, 0xBD, 0x08, 0, 0, 0, 0x00, 0x00, 0x00, 0x80, 'a', 'b', 'c', 'd'};
  dz::CStream s;
  s.fopen(bytes.data(), "rb", bytes.size());
  dz::CCard card;
  // The card itself is sound: its header claims 8 body bytes and 8 are there. Only the string
  // length inside is wrong, so the failure has to come from GetString.
  ASSERT_EQ(card.Read(s), dz::CCard::ReadResult::Card);
  std::string t = "kept";
  EXPECT_NE(card.GetString(t), 0);
  EXPECT_EQ(t, "kept");
  int32_t n = 0;
  EXPECT_EQ(card.GetInteger(n), 0);  // the field is still there to be read otherwise
  EXPECT_EQ(static_cast<uint32_t>(n), 0x80000000u);
}

TEST(Stream, ABorrowedBlockIsNeverReadPast) {
  // Ten bytes inside a larger buffer: the stream must stop at ten.
  std::vector<char> buffer(64, 'x');
  std::memcpy(buffer.data(), "0123456789", 10);
  dz::CStream s;
  ASSERT_TRUE(s.fopen(buffer.data(), "r", 10));
  char got[64];
  // 64 bytes are asked for and 10 delivered. The 'x' bytes behind them would show up if the stream
  // went by the buffer's size and not by the length it was given.
  EXPECT_EQ(s.Read(got, sizeof got), 10u);
  EXPECT_EQ(std::string(got, 10), "0123456789");
  EXPECT_EQ(s.Read(got, sizeof got), 0u);
  // A refused seek leaves the position where the reads ended.
  EXPECT_EQ(s.Seek(1, SEEK_END), -1);
  EXPECT_EQ(s.Tell(), 10);
  EXPECT_FALSE(s.Write("a", 1));
  EXPECT_FALSE(s.fopen(buffer.data(), "w", 10));
}

TEST(Stream, ReadLineTakesLfAndCrLf) {
  const std::string text = "first\r\nsecond\n\r\nlast without end";
  dz::CStream s;
  s.fopen(text.data(), "r", text.size());
  std::vector<std::string> lines;
  // The lone "\r\n" gives an empty line and the text after the last line end still counts as a
  // line, so an empty result does not mean the end; only the return value does.
  for (std::string l; s.ReadLine(l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last without end"}));
}

TEST(Stream, SeekBackToACardStart) {
  dz::CStream s;
  s.OpenMemory();
  dz::CCard c;
  c.Start(0xBD000160);
  c.PutInteger(5);
  c.Write(s);
  s.Rewind();
  ASSERT_EQ(c.Read(s), dz::CCard::ReadResult::Card);
  // The card is 12 bytes long, 8 of header and 4 for the integer, so this goes back to its first
  // byte.
  ASSERT_EQ(s.Seek(-8 - 4, SEEK_CUR), 0);
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(s.Seek(-1, SEEK_CUR), -1);
}

TEST(Stream, AFileStreamWritesAndReadsBack) {
  const std::string path = testing::TempDir() + "davizo_stream_file";
  {
    dz::CStream out;
    ASSERT_TRUE(out.fopen(path, "wb"));
    EXPECT_TRUE(out.WriteString("abc\ndef"));
    // The size counts the written bytes while the stream is still open: 3 + 1 + 3.
    EXPECT_EQ(out.GetSize(), 7);
    // Closed before the file is opened again, so that the reader finds all of the text.
    EXPECT_TRUE(out.fclose());
  }
  dz::CStream in;
  ASSERT_TRUE(in.fopen(path, "rb"));
  EXPECT_EQ(in.GetSize(), 7);
  std::string line;
  ASSERT_TRUE(in.ReadLine(line));
  EXPECT_EQ(line, "abc");
  ASSERT_TRUE(in.ReadLine(line));
  EXPECT_EQ(line, "def");
  EXPECT_FALSE(in.ReadLine(line));
  // The stream was opened for reading only.
  EXPECT_FALSE(in.Write("x", 1));
  EXPECT_FALSE(in.fopen(path + ".missing", "rb"));
  EXPECT_FALSE(in.fopen(testing::TempDir(), "rb"));  // a folder is no file
  std::remove(path.c_str());
}

}  // namespace
