// Writing the compiled program file: the sections in their fixed order.
#include "assembler/AssemblerApplication.h"
#include "assembler/AssemblerParser.h"
#include "framework/File.h"
#include "framework/TaggedFile.h"
#include "framework/platform/FileSystem.h"
#include "program/ProgramSections.h"

namespace assembler {

int32_t AssemblerParser::Write(const char* path, int32_t, const uint8_t* signature) {
  program::ProgramSections sections{&names,       globals,    system,         functions, segments,
                                    &identifiers, &languages, &localizedTexts};
  TaggedFile file(application->GetFileManager());
  bool created = file.Create(path, signature, uint32_t(sections.FileVersion(version)));
  if (created && sections.Write(file, &writeError) == program::ProgramStep::Done) return 0;
  if (!created) writeError.Assign(file.Error());
  // A path is kept once the output was opened: from then on it is ours to remove.
  bool opened = file.Path().length > 0;
  file.CloseFile();
  if (opened && sys::output_may_be_removed(path)) application->GetFileManager()->Delete(path);
  return 1;
}

}  // namespace assembler
