/*
 * Checks a growable byte buffer: insertion, deletion and rewriting by position, capacity that
 * grows exactly to need, a capacity cut that depends on elapsed ticks, bit output written most
 * significant bit first, and a reentrant lock. It also checks a string type held in scrambled form
 * and the scrambling step. Text copies the used bytes out and Append feeds a string view, so the
 * tests can compare plain strings. The fixture switches the tick source to a manual one at 1000
 * and restores the system source afterwards, so time moves only when a test advances it.
 */
#include "UTBuffer.h"
#include "UText.h"
#include "UTicks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace roamlens {
namespace {

// Reads through Bytes, so only the used size counts, never any unused capacity behind it.
std::string Text(const TBuffer& b) {
  const TBytes bytes = b.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The buffer takes signed 32-bit lengths, hence the cast.
void Append(TBuffer& b, std::string_view s) { b.AppendBuffer(s.data(), static_cast<int32_t>(s.size())); }

// Every test runs on the manual tick source, so that capacity trims happen only when the test
// moves time.
class Buffer : public ::testing::Test {
protected:
  void SetUp() override { TickSource::UseManual(1000); }
  void TearDown() override { TickSource::UseSystem(); }
};

TEST_F(Buffer, ByteOperations) {
  TBuffer b;
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.PhysicalSize(), 0);

  Append(b, "world");
  // AddBuffer inserts count bytes at a position: "hello " goes before "world", "!" at the end,
  // then "," at offset 5, between "hello" and the space.
  b.AddBuffer("hello ", 0, 6);
  b.AddBuffer("!", b.Size(), 1);
  b.AddBuffer(",", 5, 1);
  EXPECT_EQ(Text(b), "hello, world!");

  // Deleting seven bytes drops "hello, " from the front, leaving "world!".
  b.DeleteBuffer(7);
  EXPECT_EQ(Text(b), "world!");
  b.AppendBuffer(TBytes{'?'});
  b.AppendBuffer(TBytes{});
  EXPECT_EQ(Text(b), "world!?");

  // RewriteBuffer replaces the whole content, however long it was.
  b.RewriteBuffer("ab", 2);
  EXPECT_EQ(Text(b), "ab");

  TBuffer other;
  Append(other, "xyz");
  b.AppendFromBuffer(other);
  EXPECT_EQ(Text(b), "abxyz");
  // Rewriting from another buffer copies its bytes and leaves the source untouched.
  b.RewriteFromBuffer(other);
  EXPECT_EQ(Text(b), "xyz");
  EXPECT_EQ(Text(other), "xyz");
}

TEST_F(Buffer, LengthEdgeCases) {
  TBuffer b;
  Append(b, "abc");
  // One bit opens a fourth byte, so the size becomes 4 while the bit position inside that byte is
  // 1.
  b.PutBits(1, 1);  // size 4, bit position 1

  b.AppendBuffer("x", 0);
  b.AppendBuffer("x", -5);
  b.AddBuffer("x", 0, 0);
  b.RewriteBuffer("x", 0);
  EXPECT_EQ(b.Size(), 4);
  EXPECT_EQ(b.BitPos(), 1) << "a zero-length write changes nothing, not even the bit position";

  b.DeleteBuffer(-1);
  EXPECT_EQ(b.Size(), 4);
  EXPECT_EQ(b.BitPos(), 0) << "a negative delete still resets the bit position";

  // Deleting more than the size empties the buffer instead of failing.
  b.DeleteBuffer(100);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.PhysicalSize(), 4) << "deleting never shrinks the capacity";

  // An insert position past the size, or below zero, throws EBufferRange and leaves the buffer as
  // it was.
  EXPECT_THROW(b.AddBuffer("x", 1, 1), EBufferRange);
  EXPECT_THROW(b.AddBuffer("x", -1, 1), EBufferRange);
  EXPECT_EQ(b.Size(), 0);
}

// Each source pointer points into the buffer's own memory, which growing may move; the expected
// texts show the source is still read correctly.
TEST_F(Buffer, SourceInsideTheBufferSurvivesGrowth) {
  TBuffer b;
  Append(b, "abc");
  b.AppendFromBuffer(b);
  EXPECT_EQ(Text(b), "abcabc");
  // Bytes 3 to 5 are "abc" and are inserted at the front.
  b.AddBuffer(b.Data() + 3, 0, 3);
  EXPECT_EQ(Text(b), "abcabcabc");
  b.RewriteBuffer(b.Data() + 6, 3);
  EXPECT_EQ(Text(b), "abc");
  b.RewriteFromBuffer(b);
  EXPECT_EQ(Text(b), "abc");
}

// No spare room is reserved: the capacity equals the bytes needed after each append, 10 and then
// 15.
TEST_F(Buffer, GrowthIsExact) {
  TBuffer b;
  Append(b, std::string(10, 'a'));
  EXPECT_EQ(b.PhysicalSize(), 10);
  Append(b, std::string(5, 'b'));
  EXPECT_EQ(b.PhysicalSize(), 15);
  b.RewriteBuffer("x", 1);
  EXPECT_EQ(b.PhysicalSize(), 15);

  // This adds to the capacity only, so the content stays "x"; a negative amount is ignored.
  b.IncreasePhysicalBufferMemory(5);
  EXPECT_EQ(b.PhysicalSize(), 20);
  EXPECT_EQ(Text(b), "x");
  b.IncreasePhysicalBufferMemory(-3);
  EXPECT_EQ(b.PhysicalSize(), 20);

  // Writing straight into the memory, then publishing the size.
  b.Data()[1] = 'y';
  // SetSize publishes bytes written straight into Data; above the capacity it grows the capacity
  // to match, and a negative size becomes 0 with the capacity kept.
  b.SetSize(2);
  EXPECT_EQ(Text(b), "xy");
  b.SetSize(25);
  EXPECT_EQ(b.PhysicalSize(), 25);
  EXPECT_EQ(b.Size(), 25);
  b.SetSize(-1);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.PhysicalSize(), 25);

  b.ClearBuffer(false);
  EXPECT_EQ(b.PhysicalSize(), 25);
  // Only ClearBuffer with true gives the memory back.
  b.ClearBuffer(true);
  EXPECT_EQ(b.PhysicalSize(), 0);
  EXPECT_EQ(b.Size(), 0);
}

TEST_F(Buffer, CapacityIsCutOnlyByAWriteMoreThanAMinuteAfterTheLastGrowth) {
  TBuffer b;
  Append(b, std::string(1000, 'a'));
  // The growth to 1000 happened at tick 1000; this write comes at once, so nothing is cut.
  b.RewriteBuffer("0123456789", 10);
  EXPECT_EQ(b.PhysicalSize(), 1000);

  TickSource::Advance(60000);
  b.RewriteBuffer("0123456789", 10);
  EXPECT_EQ(b.PhysicalSize(), 1000) << "exactly 60000 ms is not more than 60000 ms";

  TickSource::Advance(1);
  // At 60001 ms after the growth, neither a clear nor a delete cuts; the next append does, leaving
  // a capacity of exactly 3.
  b.ClearBuffer(false);
  b.DeleteBuffer(1);
  EXPECT_EQ(b.PhysicalSize(), 1000) << "reads, clears and deletes never cut";
  Append(b, "abc");
  EXPECT_EQ(b.PhysicalSize(), 3);
  EXPECT_EQ(Text(b), "abc");

  // The cut restarts the quiet period.
  Append(b, std::string(97, 'x'));
  b.RewriteBuffer("z", 1);
  TickSource::Advance(30000);
  b.RewriteBuffer("z", 1);
  // 100 came from a growth in this same period, and only 30000 ms have passed since, so the
  // capacity stays 100.
  EXPECT_EQ(b.PhysicalSize(), 100);
}

TEST_F(Buffer, QuietPeriodCountsAcrossTheTickWrap) {
  // The tick starts 256 ticks before 32-bit wrap, so the first advance wraps the counter; elapsed
  // time still comes out as 30000, and after another 30002 it is 60002, past the limit, so the
  // write cuts to 1.
  TickSource::Set(0xFFFFFF00u);
  TBuffer b;
  Append(b, std::string(100, 'a'));
  TickSource::Advance(30000);  // wraps
  b.RewriteBuffer("z", 1);
  EXPECT_EQ(b.PhysicalSize(), 100);
  TickSource::Advance(30002);
  b.RewriteBuffer("z", 1);
  EXPECT_EQ(b.PhysicalSize(), 1);
}

TEST_F(Buffer, SetSizeLeavesTheGrowthTickAlone) {
  TBuffer b;
  Append(b, std::string(100, 'a'));
  TickSource::Advance(50000);
  // SetSize grows to 200 here, yet the cut still fires 60001 ms after the append, so the quiet
  // period keeps counting from the append.
  b.SetSize(200);
  EXPECT_EQ(b.PhysicalSize(), 200);
  TickSource::Advance(10001);
  b.RewriteBuffer("z", 1);
  EXPECT_EQ(b.PhysicalSize(), 1);
}

TEST_F(Buffer, PutBitsWritesMostSignificantBitFirst) {
  struct Case {
    std::vector<std::pair<uint32_t, int32_t>> writes;
    TBytes bytes;
    int32_t bitPos;
  };
  // First case traced: 5 in 3 bits is 101, then 127 in 7 bits is 1111111, giving 10111111 and 11
  // followed by six zero bits, so two bytes with bit position 2 in the last.
  const Case cases[] = {
      {{{5, 3}, {127, 7}}, {0xBF, 0xC0}, 2},
      {{{0xDEADBEEF, 32}}, {0xDE, 0xAD, 0xBE, 0xEF}, 0},
      {{{1, 1}, {0xFFFFFFFF, 32}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 1},
      {{{0, 4}, {0xF, 4}}, {0x0F}, 0},
      {{{0x3, 2}, {0x1FF, 9}}, {0xFF, 0xE0}, 3},
      {{{0xFF, 4}}, {0xF0}, 4},
      {{{0x1, 1}, {0x2AAA, 14}, {0x5, 3}}, {0xD5, 0x55, 0x40}, 2},
      {{{0x0, 7}, {0x12345, 17}}, {0x01, 0x23, 0x45}, 0},
      {{{0x1, 3}, {0xABCDEF01, 32}}, {0x35, 0x79, 0xBD, 0xE0, 0x20}, 3},
  };
  for (const auto& c : cases) {
    // A fresh buffer per case, so no leftover bit position carries over.
    TBuffer b;
    for (const auto& [value, count] : c.writes) b.PutBits(value, count);
    EXPECT_EQ(b.Bytes(), c.bytes) << "case with first value " << c.writes.front().first;
    EXPECT_EQ(b.BitPos(), c.bitPos);
  }
}

TEST_F(Buffer, ByteOperationsResumeBitOutputAtAByteBoundary) {
  TBuffer b;
  b.PutBits(1, 1);
  // A byte append restarts bit output at a byte boundary, so the next single bit starts a new byte
  // rather than filling the first one.
  b.AppendBuffer(TBytes{0xAA});
  b.PutBits(1, 1);
  EXPECT_EQ(b.Bytes(), (TBytes{0x80, 0xAA, 0x80}));

  // With the size set back to nothing, there is no byte to continue in.
  b.SetSize(0);
  b.PutBits(0x3, 2);
  EXPECT_EQ(b.Bytes(), (TBytes{0xC0}));
}

TEST_F(Buffer, LockIsReentrantAndGuardsConcurrentWriters) {
  TBuffer b;
  {
    std::lock_guard outer(b);
    // The same thread locks a second time while already holding the lock; a lock that was not
    // reentrant would deadlock here.
    b.Lock();
    Append(b, "ab");
    b.Unlock();
  }
  b.ClearBuffer(true);

  constexpr int Rounds = 2000;
  // Each append adds three equal characters; if appends could interleave or be seen half done, the
  // reader would find a size not divisible by 3 or a mixed triple.
  auto writer = [&b](char c) {
    for (int i = 0; i < Rounds; ++i) {
      const char piece[3] = {c, c, c};
      b.AppendBuffer(piece, 3);
    }
  };
  std::thread t1(writer, 'x');
  std::thread t2(writer, 'y');
  std::thread reader([&b] {
    for (int i = 0; i < Rounds; ++i) {
      // Holding the lock keeps Size and the copied text from changing between the two reads.
      std::lock_guard guard(b);
      ASSERT_EQ(b.Size() % 3, 0);
      const std::string text = Text(b);
      for (size_t j = 0; j < text.size(); j += 3) ASSERT_TRUE(text[j] == text[j + 1] && text[j] == text[j + 2]);
    }
  });
  t1.join();
  t2.join();
  reader.join();
  // Two writers, 2000 rounds each, three bytes per round.
  EXPECT_EQ(b.Size(), 2 * 3 * Rounds);
}

TEST(SafeString, ScramblesAndReadsBack) {
  // The set covers empty text, accented letters, a code point needing a UTF-16 surrogate pair, and
  // a long text.
  const std::string texts[] = {"", "secret", "p\u00E4ssw\u00F6rd", "\U0001F511key", std::string(300, 'k')};
  for (const auto& text : texts) {
    const TSafeString s = TSafeString::FromText(text);
    EXPECT_EQ(s.Text(), text);
    EXPECT_EQ(s.IsEmpty(), text.empty());
    const std::u16string units = Utf8ToUtf16(text);
    // Two stored bytes per UTF-16 unit, so the surrogate pair counts as two units.
    ASSERT_EQ(s.FData.size(), units.size() * 2);
    if (!text.empty()) {
      EXPECT_NE(s.FData[0], static_cast<uint8_t>(units[0])) << "held scrambled";
    }
  }
}

TEST(SafeString, TransformAddsTheDistanceFromTheEnd) {
  TSafeString s;
  // Three zero bytes make the added amounts visible: byte i gains (size - i) times the key, so key
  // 1 gives 3, 2, 1.
  s.FData = {0, 0, 0};
  ScrambleSafeString(s, 1);
  EXPECT_EQ(s.FData, (TBytes{3, 2, 1}));
  ScrambleSafeString(s, 7);
  // Key 7 adds 21, 14 and 7 to 3, 2, 1, giving 24, 16, 8; zero and negative keys then change
  // nothing.
  EXPECT_EQ(s.FData, (TBytes{24, 16, 8}));
  ScrambleSafeString(s, 0);
  ScrambleSafeString(s, -2);
  EXPECT_EQ(s.FData, (TBytes{24, 16, 8}));
  // Unscramble subtracts the same products: with key 8, 24 - 3*8, 16 - 2*8 and 8 - 8 are all 0.
  UnscrambleSafeString(s, 8);
  EXPECT_EQ(s.FData, (TBytes{0, 0, 0}));

  // Only the low byte of the distance counts: 300 - 0 = 300 adds 44.
  s.FData.assign(300, 0);
  // With key 1 the first of 300 bytes gains 300, kept as 300 mod 256 = 44; the last gains 1.
  ScrambleSafeString(s, 1);
  EXPECT_EQ(s.FData[0], 44);
  EXPECT_EQ(s.FData[299], 1);
}

}  // namespace
}  // namespace roamlens
