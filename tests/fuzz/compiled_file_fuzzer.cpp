// Fuzz target: a compiled program file through the tagged-file container and
// every section reader, each read on its own so that one damaged section
// does not hide the others, then searched the way the engine searches them.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzInput.h"
#include "tests/program/ProgramReader.h"

using namespace program;

namespace {

void search(test::Program& program) {
  for (const char* name : {"f", "EXT", "g", "a", ""}) program.functions.Find(name, -1);
  for (int32_t i = 0; i < program.functions.Count(); ++i)
    if (Function* f = program.functions.At(i)) f->locals.FindIndex(-1, "c", 1, nullptr);
  for (VariableHash* table : {program.globals.get(), program.system.get()}) {
    table->FindIndex(-1, "g", 1, nullptr);
    for (int32_t i = 0; i < table->Count(); ++i) table->Index(i, 1);
  }
  for (int32_t id = 0; id < program.names.Count(); ++id) program.Text(id);
  int32_t length = 0;
  for (int steps = 0; steps < 1000 && program.idents.Next(&length); ++steps) {
  }
  for (int32_t i = 0; i < program.languages.Count(); ++i) {
    const LanguageEntry* language = program.languages.At(i);
    if (!language || !program.languages.FindLanguage(language->nameId)) continue;
    // A lookup may add a language and move the entries: keep the id, not the entry.
    const uint32_t languageId = language->nameId;
    for (const char* name : {"hi", "bye"}) {
      const LocalizedIndexEntry* entry = program.languages.Lookup(languageId, uint32_t(program.names.Add(name)));
      // Record chains of a damaged file may loop: a bounded walk.
      for (int32_t r = entry ? entry->firstRecord : -1, steps = 0; r != -1 && steps < 100; ++steps) {
        const LocalizedTextRecord* record = program.texts.At(r);
        if (!record) break;
        program.Text(int32_t(record->id));
        r = record->next;
      }
    }
  }
  if (Segment* current = program.segments.CurrentSegment()) {
    int32_t value;
    current->ReadInt32(0, &value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  TaggedFile tagged(&input.files);
  if (!tagged.Open("input", FileRead)) return 0;
  test::Program program;
  program.names.Read(tagged);
  program.globals->ReadSection(tagged, section_tag("glbl"));
  program.system->ReadSection(tagged, section_tag("syst"));
  program.functions.Read(tagged);
  program.segments.Read(tagged);
  program.idents.Read(tagged);
  program.languages.Read(tagged);
  program.texts.Read(tagged);
  search(program);
  return 0;
}
