// Reads every section of a compiled program file through the framework's
// and the program library's readers.
#pragma once

#include <memory>
#include <string>

#include "framework/Dictionary.h"
#include "framework/Segment.h"
#include "framework/TaggedFile.h"
#include "framework/VariableHash.h"
#include "program/Function.h"
#include "program/IdentList.h"
#include "program/Localized.h"

namespace test {

struct Program {
  Dictionary names;
  std::unique_ptr<VariableHash> globals{new VariableHash(&names, 12, 512)};
  std::unique_ptr<VariableHash> system{new VariableHash(&names, 12, 512)};
  program::FunctionManager functions{&names, 8};
  SegmentManager segments;
  program::IdentList idents;
  program::LocalizedLanguages languages{&names, nullptr, 12, 8, nullptr};
  program::LocalizedDictionary texts;
  std::string failed;  // the first section that did not read, with the reason

  // Languages' indexes load on first use, so each is loaded here too. A
  // template's program has no "idnt" section.
  bool Read(TaggedFile& file, bool withIdents = true) {
    auto check = [this](bool ok, const char* section, const String& error) {
      if (!ok && failed.empty()) failed = std::string(section) + ": " + error.CStr();
      return ok;
    };
    bool ok = check(names.Read(file), "dict", names.Error()) &&
              check(globals->ReadSection(file, section_tag("glbl")), "glbl", globals->Error()) &&
              check(system->ReadSection(file, section_tag("syst")), "syst", system->Error()) &&
              check(functions.Read(file), "func", functions.Error()) &&
              check(segments.Read(file), "segs", segments.Error()) &&
              (!withIdents || check(idents.Read(file), "idnt", idents.Error())) &&
              check(languages.Read(file), "locl", languages.Error()) && check(texts.Read(file), "locd", texts.Error());
    for (int32_t i = 0; ok && i < languages.Count(); ++i)
      ok = check(languages.FindLanguage(languages.At(i)->nameId) != nullptr, "language index", languages.Error());
    return ok;
  }

  std::string Text(int32_t id) const {
    int32_t length = 0;
    const char* text = names.Get(id, &length);
    return text ? std::string(text, size_t(length)) : std::string("<none>");
  }

  std::string Code(int32_t segment) const {
    if (segment < 0 || segment >= segments.count || !segments.segments[segment]) return "<none>";
    const Segment* s = segments.segments[segment];
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->length));
  }
};

}  // namespace test
