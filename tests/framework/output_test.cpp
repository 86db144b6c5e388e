/*
 * Tests the Output writers by wrapping each in Recorder, which replaces RawWrite so every batch a
 * flush would send is kept instead. Recorder's All joins those batches with the bytes still
 * buffered. BufferedOutput cases check where flushes fall for given buffer sizes and that the
 * joined stream equals everything written. ConsoleOutput and Win32StandardOutput cases check what
 * sets off a flush, and two capture real stdout to see NUL bytes come through. NullOutput cases
 * check that writes go to a callback and that headers are dropped, and the white-space cases run
 * WriteText under Trimmed, Compressed and both flags.
 */
#include "framework/Output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every batch of bytes that a flush hands over.
template <class Base>
struct Recorder : Base {
  using Base::Base;
  // Each batch is kept as a separate string so tests can compare flush boundaries, not just
  // content.
  std::vector<std::string> batches;
  // Returns length, reporting every byte as written, so the writer never sees a short write.
  int32_t RawWrite(const char* text, int32_t length) override {
    batches.emplace_back(text, static_cast<size_t>(length));
    return length;
  }
  int32_t Used() const { return this->used; }
  std::string All() const {
    std::string all;
    for (auto& b : batches) all += b;
    // Adds the unflushed tail, buffer up to used, so the result is the whole stream wherever the
    // flushes fell.
    return all + std::string(this->buffer, static_cast<size_t>(this->used));
  }
};

using Sink = Recorder<BufferedOutput>;

TEST(BufferedOutput, FlushesAtTheBufferBoundaries) {
  struct Case {
    int32_t size, prefill, write;
    std::vector<size_t> flushes;
    int32_t left;
  };
  // Fields are buffer size, bytes written first, bytes written second, expected batch sizes and
  // bytes left buffered. With size 8192, prefill 100 and 20000 more, the 20100 bytes go out as two
  // full 8192 batches and 3716 stay. With 8093 more, which fits an emptied buffer, only the 100
  // prefill bytes are flushed and all 8093 wait.
  const Case cases[] = {
      {8192, 0, 8192, {}, 8192},
      {8192, 8192, 1, {8192}, 1},
      {8192, 100, 20000, {8192, 8192}, 3716},
      {8192, 100, 8092, {}, 8192},
      {8192, 100, 8093, {100}, 8093},
      {16, 0, 40, {16, 16}, 8},
      {16, 16, 17, {16, 16}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.prefill << "/" << c.write);
    Sink sink(c.size);
    std::string pre(static_cast<size_t>(c.prefill), 'p');
    std::string text;
    // A repeating alphabet, so a dropped or reordered chunk changes All.
    for (int32_t i = 0; i < c.write; ++i) text += static_cast<char>('a' + i % 26);
    sink.Write(pre.data(), c.prefill);
    EXPECT_EQ(sink.Write(text.data(), c.write), c.write);
    std::vector<size_t> sizes;
    for (auto& b : sink.batches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.flushes);
    EXPECT_EQ(sink.Used(), c.left);
    EXPECT_EQ(sink.All(), pre + text);
  }
}

TEST(BufferedOutput, MeasuresTextGivenWithoutLengthAndFlushesOnRequest) {
  Sink sink(64);
  // A length of -1 makes Write measure the text itself, 5 bytes here, and 64 bytes of room means
  // nothing is flushed yet.
  EXPECT_EQ(sink.Write("hello", -1), 5);
  EXPECT_TRUE(sink.batches.empty());
  EXPECT_EQ(sink.Flush(), 5);
  // Flush returns the bytes sent, so an empty buffer gives 0.
  EXPECT_EQ(sink.Flush(), 0);
  // The explicit length carries the NUL through, and the 5 bytes go out as one batch.
  EXPECT_EQ(sink.WriteAndFlush("ab\0cd", 5), 5);
  ASSERT_EQ(sink.batches.size(), 2u);
  EXPECT_EQ(sink.batches[1], std::string("ab\0cd", 5));
  EXPECT_EQ(sink.OutputKind(), 0);
}

TEST(BufferedOutput, EmptyWriteLeavesTheWhiteSpaceFlag) {
  Sink sink(64);
  sink.SetFlags(Output::Trimmed);
  sink.Write("x", 1);
  // Writing zero bytes returns 0 and must not count as output that ends in white space.
  EXPECT_EQ(sink.Write("", 0), 0);
  sink.WriteText(" y", 2);  // previous output did not end in white space: blank stays
  EXPECT_EQ(sink.All(), "x y");
}

using Console = Recorder<ConsoleOutput>;

TEST(ConsoleOutput, FlushesOnWritesThatHoldLineEnds) {
  struct Case {
    const char* first;
    std::string second;
    int32_t second_length;
    std::vector<std::string> batches;
  };
  // Each case writes first with its length measured, then second with the given length, and lists
  // the batches expected. Only a write holding a line feed or carriage return flushes. It sends
  // the buffered bytes plus the whole of that write, bytes after the line end included, as 'abc'
  // then newline then 'd' shows. A later write without one stays buffered.
  const Case cases[] = {
      {"ab", "cd", 2, {}},
      {"ab", "c\nd", 3, {"abc\nd"}},
      {"ab", "c\rd", 3, {"abc\rd"}},
      {"ab", "cd\n", -1, {"abcd\n"}},
      {"", "\n", 1, {"\n"}},
      {"a\n", "b", 1, {"a\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    Console out(8192);
    out.Write(c.first, -1);
    out.Write(c.second.data(), c.second_length);
    EXPECT_EQ(out.batches, c.batches);
  }
}

TEST(ConsoleOutput, WritesNulBytesAndTheRestOfTheLine) {
  ConsoleOutput out(8192);
  testing::internal::CaptureStdout();
  out.Write("name: a\0b\n", 10);
  out.Write("tail", 4);
  // 'tail' holds no line end, so only this Flush sends it to stdout.
  out.Flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("name: a\0b\ntail", 14));
}

TEST(Win32StandardOutput, FlushesEveryWriteUnlessBuffered) {
  // With a first argument of 0 each write goes out at once as its own batch.
  Recorder<Win32StandardOutput> unbuffered(0, 64);
  unbuffered.Write("a", 1);
  unbuffered.Write("b", 1);
  EXPECT_EQ(unbuffered.batches, (std::vector<std::string>{"a", "b"}));

  Recorder<Win32StandardOutput> buffered(1, 64);
  buffered.Write("a", 1);
  // With 1 the bytes wait, line end included, until Flush.
  buffered.Write("b\n", 2);
  EXPECT_TRUE(buffered.batches.empty());
  buffered.Flush();
  EXPECT_EQ(buffered.batches, (std::vector<std::string>{"ab\n"}));
}

TEST(Win32StandardOutput, DestructorFlushesWithNulBytes) {
  testing::internal::CaptureStdout();
  {
    // The bytes are still buffered when the scope closes, so only the destructor can have written
    // them.
    Win32StandardOutput out(1, 64);
    out.Write("x\0y", 3);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("x\0y", 3));
}

TEST(Output, WhiteSpaceModes) {
  struct Case {
    int32_t flags;
    const char* before;  // written plainly first
    std::vector<std::string> pieces;
    std::string expected;
  };
  // The plain write before SetFlags puts text in the buffer first. Under Trimmed, leading blanks
  // are dropped at the start of output and after a piece that was only white space, but they are
  // kept after plainly written text even when it ends in a blank. Under Compressed, each run of
  // blanks and line ends becomes one space, and a run that follows a space is dropped. Both flags
  // together pass the text unchanged.
  const Case cases[] = {
      {0, "", {"  a  b "}, "  a  b "},
      {Output::Trimmed, "", {" a"}, "a"},
      {Output::Trimmed, "x ", {"  word"}, "x  word"},
      {Output::Trimmed, "x", {" a", " b"}, "x a b"},
      {Output::Trimmed, "x ", {" ", " b"}, "x b"},
      {Output::Trimmed, "x ", {"", "y"}, "x y"},
      {Output::Compressed, "", {"one   \tword"}, "one word"},
      {Output::Compressed, "x ", {" \t y"}, "x y"},
      {Output::Compressed, "x ", {" \n "}, "x "},
      {Output::Compressed, "x", {"  a \n\n b  "}, "x a b "},
      {Output::Compressed, "", {"a  ", "  b"}, "a b"},
      {Output::Trimmed | Output::Compressed, "x ", {"  a  b"}, "x  a  b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Sink sink(256);
    sink.Write(c.before, -1);
    sink.SetFlags(c.flags);
    EXPECT_EQ(sink.GetFlags(), c.flags);
    for (auto& piece : c.pieces) {
      int32_t n = static_cast<int32_t>(piece.size());
      // WriteText reports the full piece length even when bytes were dropped.
      EXPECT_EQ(sink.WriteText(piece.data(), n), n);
    }
    EXPECT_EQ(sink.All(), c.expected);
  }
}

TEST(Output, CompressedWriteExaminesOnlyTheGivenBytes) {
  Sink sink(64);
  sink.Write("x", 1);
  // Only the first 3 bytes, 'a  ', are examined, and their double blank becomes one space.
  sink.WriteCompressed("a  b  c", 3);
  EXPECT_EQ(sink.All(), "xa ");
}

// capture copies what the callback receives here and returns callback_result, so the test controls
// what NullOutput reports.
std::string callback_seen;
int32_t callback_result;

int capture(const char* text, int32_t length) {
  callback_seen.assign(text, static_cast<size_t>(length));
  return callback_result;
}

TEST(NullOutput, HandsWritesToItsCallbackAndIgnoresWhiteSpaceModes) {
  NullOutput out(capture);
  out.SetFlags(Output::Compressed);
  callback_result = 42;
  // The callback gets the text untouched although Compressed is set, and its return value becomes
  // WriteText's result.
  EXPECT_EQ(out.WriteText("  a   b", 7), 42);
  EXPECT_EQ(callback_seen, "  a   b");
  EXPECT_EQ(out.Write("abc", -1), 42);
  EXPECT_EQ(callback_seen, "abc");
  // NullOutput's Flush returns 1 whatever was written.
  EXPECT_EQ(out.Flush(), 1);
  EXPECT_EQ(out.OutputKind(), 2);

  // Without a callback, writes still report the byte count, measuring it when given -1.
  NullOutput silent(nullptr);
  EXPECT_EQ(silent.Write("abcd", 4), 4);
  EXPECT_EQ(silent.Write("ab", -1), 2);
  EXPECT_EQ(silent.WriteAndFlush("xyz", 3), 3);
}

TEST(Output, HeadersAreDroppedAndOwnedBuffersFreed) {
  NullOutput out(nullptr);
  char* name = static_cast<char*>(malloc(8));
  char* value = static_cast<char*>(malloc(8));
  strcpy(name, "Name");
  strcpy(value, "Value");
  // name and value come from malloc and are never freed here; WriteHeader takes them and returns
  // 0.
  EXPECT_EQ(out.WriteHeader(name, 4, 1, value, 5, 1), 0);
  EXPECT_EQ(out.WriteHeaderText("Name", "Value"), 0);
  EXPECT_EQ(out.Auxiliary6(7), 0);
}

}  // namespace
