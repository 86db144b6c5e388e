// The compiled program writer: the sections in their fixed order.
#include "program/ProgramSections.h"

#include "framework/Dictionary.h"
#include "framework/Segment.h"
#include "framework/TaggedFile.h"
#include "framework/VariableHash.h"
#include "program/Function.h"
#include "program/IdentList.h"
#include "program/Localized.h"

namespace program {

namespace {

// The first version whose layout keeps an index section for every language.
constexpr int32_t every_language_version = 0x10008;

}  // namespace

// The lambda records only the first failing step. The && chain stops at the first false, so later
// steps never run, and failed and *error keep that step's kind and its object's text.
ProgramStep ProgramSections::Write(TaggedFile& file, String* error) const {
  ProgramStep failed = ProgramStep::Done;
  auto step = [&](ProgramStep which, bool ok, const String& reason) {
    if (!ok) failed = which, error->Assign(reason);
    return ok;
  };
  names->Compact();
  // When idents is null, the left side of || is already true, so the Idents step is skipped
  // untried and its absence never counts as a failure.
  bool written = step(ProgramStep::Dictionary, names->Write(file), names->Error()) &&
                 step(ProgramStep::Globals, globals->WriteSection(file, section_tag("glbl")), globals->Error()) &&
                 step(ProgramStep::System, system->WriteSection(file, section_tag("syst")), system->Error()) &&
                 step(ProgramStep::Functions, functions->Write(file), functions->Error()) &&
                 step(ProgramStep::Segments, segments->Write(file), segments->Error()) &&
                 (!idents || step(ProgramStep::Idents, idents->Write(file), idents->Error())) &&
                 step(ProgramStep::Languages, languages->Write(file), languages->Error()) &&
                 step(ProgramStep::LocalizedTexts, texts->Write(file), texts->Error()) &&
                 step(ProgramStep::Finish, file.Finish(), file.Error());
  // failed is set only when some step returned false, so Done is returned only when every tried
  // step succeeded.
  return written ? ProgramStep::Done : failed;
}

int32_t ProgramSections::FileVersion(int32_t requested) const {
  // Example: with 2 languages and a request of 0x10005, the result is 0x10008. With 1 language, or
  // with a request of 0x10009, the request comes back unchanged.
  return languages->Count() > 1 && requested < every_language_version ? every_language_version : requested;
}

}  // namespace program
