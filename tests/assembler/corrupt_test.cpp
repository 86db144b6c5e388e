// Compiled files with damaged bytes fed to every reader: each read either
// fails or yields tables that can be searched, never touching memory
// outside them (the sanitizer build checks that).
#include <gtest/gtest.h>

#include "tests/assembler/AssemblerHarness.h"
#include "tests/framework/memory_files.h"
#include "tests/program/ProgramReader.h"

using namespace program;

namespace {

const char program_text[] =
    "\n.string\ts_0\t\"t.src\"\n.global\tl_0\t\"g\"\n.system\tsys_0\t\"S\"\n"
    "\tsourcefile\ts_0\n\tcall\tf\n"
    "\n.function f\tcompresswhitespace\n.parameter\tl_0\t\"a\"\n.parameter\tl_1\t\"b\"\treference\n"
    ".local\tl_2\t\"c\"\n\tpushl\tl_2\n.endfunction\n"
    "\n.function ext\texternal\n.parameter\tl_0\t\"x\"\n.endfunction\n"
    ".ident\t\"one\"\n.ident\t\"two\"\n"
    ".localized\t\"en\"\t\"hi\"\t\"Hello %who%\"\n.localized\t\"de\"\t\"hi\"\t\"Hallo %who%\"\n"
    ".localized\t\"de\"\t\"bye\"\t\"Tschuess\"\n";

// Uses whatever was read: lookups over every table and walks over records.
void exercise(test::Program& program) {
  for (const char* name : {"f", "EXT", "g", "a"}) program.functions.Find(name, -1);
  for (int32_t i = 0; i < program.functions.Count(); ++i) {
    Function* f = program.functions.At(i);
    f->locals.FindIndex(-1, "c", 1, nullptr);
  }
  program.globals->FindIndex(-1, "g", 1, nullptr);
  int32_t length = 0;
  while (program.idents.Next(&length)) {
  }
  for (const char* language : {"en", "de", "fr"})
    for (const char* name : {"hi", "bye"}) {
      const LocalizedIndexEntry* entry =
          program.languages.Lookup(uint32_t(program.names.Add(language)), uint32_t(program.names.Add(name)));
      // Record chains from a damaged file may loop: walk a bounded number.
      for (int32_t r = entry ? entry->firstRecord : -1, steps = 0; r != -1 && steps < 100; ++steps) {
        const LocalizedTextRecord* record = program.texts.At(r);
        if (!record) break;
        program.Text(int32_t(record->id));
        r = record->next;
      }
    }
}

TEST(CorruptFiles, EveryDamagedByteIsReadSafely) {
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(program_text);
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  const std::string good = assembled.bytes;
  {
    test::CompiledFile compiled(harness.Files(), harness.Path("good.tnc"), good);
    test::Program program;
    ASSERT_TRUE(program.Read(compiled.tagged)) << program.failed;
  }
  // Damaged copies live in memory: thousands of them cost no disk traffic.
  MemoryFileManager memory;
  int failures = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x11), uint8_t(0x00)}) {
      if (uint8_t(good[at]) == value) continue;
      Bytes& bad = memory.files["bad"];
      bad.assign(good.begin(), good.end());
      bad[at] = value;
      TaggedFile tagged(&memory);
      if (!tagged.Open("bad", FileRead)) continue;
      test::Program program;
      if (!program.Read(tagged)) ++failures;
      exercise(program);
    }
  }
  EXPECT_GT(failures, 0);
}

TEST(CorruptFiles, TruncatedFilesFailToOpenOrRead) {
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(program_text);
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  MemoryFileManager memory;
  for (size_t length = 0; length < assembled.bytes.size(); ++length) {
    memory.files["cut"].assign(assembled.bytes.begin(), assembled.bytes.begin() + long(length));
    TaggedFile tagged(&memory);
    EXPECT_FALSE(tagged.Open("cut", FileRead)) << length;
  }
}

}  // namespace
