// Writing the compiled program file: the sections in their fixed order.
#include <sys/stat.h>

#include "assembler/AssemblerApplication.h"
#include "assembler/AssemblerParser.h"
#include "assembler/Function.h"
#include "framework/File.h"
#include "framework/Segment.h"
#include "framework/TaggedFile.h"
#include "framework/VariableHash.h"

namespace {

// The first version whose layout keeps an index section for every language.
constexpr int32_t every_language_version = 0x10008;

// Only a plain file is removed after a failed write, never a device.
bool is_regular_file(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool AssemblerParser::WriteSections(TaggedFile& file) {
  auto step = [this](bool ok, const String& reason) {
    if (!ok) writeError.Assign(reason);
    return ok;
  };
  names.Compact();
  return step(names.Write(file), names.Error()) &&
         step(globals->WriteSection(file, section_tag("glbl")), globals->Error()) &&
         step(system->WriteSection(file, section_tag("syst")), system->Error()) &&
         step(functions->Write(file), functions->Error()) && step(segments->Write(file), segments->Error()) &&
         step(identifiers.Write(file), identifiers.Error()) && step(languages.Write(file), languages.Error()) &&
         step(localizedTexts.Write(file), localizedTexts.Error()) && step(file.Finish(), file.Error());
}

int32_t AssemblerParser::Write(const char* path, int32_t, const uint8_t* signature) {
  // An older version would keep only the first language's texts.
  int32_t fileVersion = languages.Count() > 1 && version < every_language_version ? every_language_version : version;
  TaggedFile file(application->GetFileManager());
  bool created = file.Create(path, signature, uint32_t(fileVersion));
  if (created && WriteSections(file)) return 0;
  if (!created) writeError.Assign(file.Error());
  // A path is kept once the output was opened: from then on it is ours to remove.
  bool opened = file.Path().length > 0;
  file.CloseFile();
  if (opened && is_regular_file(path)) application->GetFileManager()->Delete(path);
  return 1;
}
