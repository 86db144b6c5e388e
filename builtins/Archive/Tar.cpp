// tar_create, tar_directory and tar_extract: archives of a directory tree in
// the data or script directory, listed into script structures and unpacked.
#include <cstring>
#include <string>

#include "builtins/Archive/Archive.h"
#include "builtins/Archive/TarFile.h"
#include "framework/Hash.h"

namespace archive {
namespace {

// The host's resolved form of a path (links followed, "." and ".." gone), or
// no text when the path cannot be resolved beneath its root.
class ResolvedPath {
public:
  ResolvedPath(TnProgram* program, int32_t location, const char* path, int32_t length)
      : program(program), text(tnFile_Resolve(program, location, path, length, &this->length)) {}
  ResolvedPath(const ResolvedPath&) = delete;
  ResolvedPath& operator=(const ResolvedPath&) = delete;
  ~ResolvedPath() { tnProgram_Free(program, text); }

  bool Equals(const ResolvedPath& other) const {
    return text && other.text && length == other.length && std::memcmp(text, other.text, size_t(length)) == 0;
  }
  // This path is outer itself or lies below it.
  bool Beneath(const ResolvedPath& outer) const {
    if (!text || !outer.text || length < outer.length || std::memcmp(text, outer.text, size_t(outer.length)) != 0)
      return false;
    return length == outer.length || text[outer.length] == '/' ||
           (outer.length > 0 && outer.text[outer.length - 1] == '/');
  }

  TnProgram* program;
  int32_t length = 0;
  char* text;
};

// One tar_create: where the files come from and where they go.
struct Walk {
  TnProgram* program;
  TarFile* tar;
  int32_t prefixLength;
  int32_t location;
  const ResolvedPath* archive;  // the archive being written, never archived itself
};

int32_t tar_add_directory(const Walk& walk, const std::string& directory) {
  TnProgram* program = walk.program;
  TnVariableList* list = tnVariableList_Allocate();
  int32_t result =
      tnDirectory_Listing(program, walk.location, directory.data(), int32_t(directory.size()), list) == -1 ? 0 : 1;
  for (TnVariable* entry = tnVariableList_First(list); entry && result; entry = tnVariableList_Next(list)) {
    int32_t nameLength = 0;
    const char* name = tnVariable_Value(entry, &nameLength);
    if (nameLength == 0 || name[0] == '.') continue;
    std::string path = directory + '/' + std::string(name, size_t(nameLength));
    int32_t length = int32_t(path.size());
    if (tnFile_IsDirectory(program, walk.location, path.data(), length)) {
      result = tar_add_directory(walk, path);
      continue;
    }
    if (ResolvedPath(program, walk.location, path.data(), length).Equals(*walk.archive)) continue;
    int32_t mode = tnFile_Mode(program, walk.location, path.data(), length);
    TnFile* source = mode == -1 ? nullptr : tnFile_Open(program, walk.location, path.data(), length, 1);
    if (!source) {
      result = 0;
      break;
    }
    result = walk.tar->AddFile(source, walk.location, path.data(), length, path.data() + walk.prefixLength,
                               length - walk.prefixLength, mode, 0, 0);
    tnFile_Close(source);
  }
  tnVariableList_Free(list);
  return result;
}

void set_text(TnVariable* structure, const char* member, const char* text) {
  tnVariable_SetValue(tnVariable_Struct_Member(member, int32_t(std::strlen(member)), structure, 1), text, -1);
}

void set_integer(TnVariable* structure, const char* member, int32_t value) {
  tnVariable_SetValue_Integer(tnVariable_Struct_Member(member, int32_t(std::strlen(member)), structure, 1), value);
}

// The structure tar_directory lists for the current entry.
TnVariable* describe_entry(const TarFile& tar) {
  TnVariable* entry = tnVariable_Allocate("", 0, nullptr, 0);
  set_text(entry, "name", tar.Name());
  set_integer(entry, "mode", tar.Mode());
  set_integer(entry, "uid", tar.Uid());
  set_integer(entry, "gid", tar.Gid());
  set_integer(entry, "size", tar.Size());
  set_integer(entry, "timestamp", tar.Mtime());
  set_integer(entry, "type", tar.Type());
  set_text(entry, "link", tar.Link());
  set_text(entry, "user", tar.User());
  set_text(entry, "group", tar.Group());
  set_integer(entry, "majordev", tar.Majordev());
  set_integer(entry, "minordev", tar.Minordev());
  return entry;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A name that would leave the target: absolute, or with a ".." component.
bool leaves_target(const char* name) {
  if (is_separator(name[0])) return true;
  for (const char* start = name;;) {
    const char* end = start;
    while (*end && !is_separator(*end)) end++;
    if (end - start == 2 && start[0] == '.' && start[1] == '.') return true;
    if (!*end) return false;
    start = end + 1;
  }
}

// Makes the missing directories on the way to path, mode 0755. A directory
// already there below the target must not lead out of it through a link.
// 1 made, 0 failed, -1 refused.
int32_t make_parents(TnProgram* program, int32_t location, const std::string& path, const ResolvedPath& target,
                     size_t targetLength) {
  for (size_t end = 1; end + 1 < path.size(); end++) {
    if (!is_separator(path[end])) continue;
    const char* prefix = path.data();
    int32_t length = int32_t(end);
    if (tnFile_Exists(program, location, prefix, length)) {
      if (end > targetLength && !ResolvedPath(program, location, prefix, length).Beneath(target)) return -1;
      continue;
    }
    if (tnFile_MakeDirectory(program, location, prefix, length) < 0) return 0;
    tnFile_Change_Mode(program, location, prefix, length, 0755);
  }
  return 1;
}

// Unpacks the current entry below dir: 1 done or passed over, 0 failed.
int32_t extract_entry(TnProgram* program, TarFile& tar, int32_t location, const char* dir, int32_t dirLength) {
  const char* name = tar.Name();
  if (leaves_target(name)) return 1;
  std::string path(dir, size_t(dirLength));
  if (!path.empty() && !is_separator(path.back())) path += '/';
  size_t targetLength = path.size();
  path += name;

  ResolvedPath target(program, location, dir, dirLength);
  int32_t parents = make_parents(program, location, path, target, targetLength);
  if (parents <= 0) return parents < 0 ? 1 : 0;
  if (!ResolvedPath(program, location, path.c_str(), -1).Beneath(target)) return 1;

  int32_t mode = tar.Mode() & 0777;  // permission bits only: no setuid, setgid or sticky bit from an archive
  if (tar.Type() == TarDirectoryEntry) {
    if (!tnFile_Exists(program, location, path.c_str(), -1) &&
        tnFile_MakeDirectory(program, location, path.c_str(), -1) < 0)
      return 0;
    tnFile_Change_Mode(program, location, path.c_str(), -1, mode);
    return 1;
  }
  TnFile* out = tnFile_Open(program, location, path.c_str(), -1, 14);
  if (!out) return 0;
  int32_t copied = tar.ExtractTo(out);
  tnFile_Close(out);
  if (copied) tnFile_Change_Mode(program, location, path.c_str(), -1, mode);
  return copied;
}

}  // namespace
}  // namespace archive

using namespace archive;

// tar_create(file, file_loc, dir, dir_loc, flags): 1 when every regular file
// below dir went into the archive; on failure an archive this call opened is deleted.
TARN_EXPORT int bi_tar_create(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  HostText file(program, argument(parameters, 0));
  int32_t fileLocation = location_parameter(argument(parameters, 1));
  HostText dir(program, argument(parameters, 2));
  int32_t dirLocation = location_parameter(argument(parameters, 3));
  int32_t flagsLength = 0;
  const char* flags = tnVariable_Value(argument(parameters, 4), &flagsLength);
  int32_t compress = flagsLength == 8 && compare_nocase(flags, "compress", 8) == 0;

  int32_t done = 0;
  // An archive that could not be opened was neither created nor truncated here: it stays.
  if (TnFile* out = tnFile_Open(program, fileLocation, file.text, file.length, 14)) {
    ResolvedPath self(program, fileLocation, file.text, file.length);
    {
      TarFile tar(program, out, 1, compress);
      Walk walk{program, &tar, dir.length + 1, dirLocation, &self};
      done = tar_add_directory(walk, std::string(dir.text, size_t(dir.length))) && tar.Finish();
    }
    tnFile_Close(out);
    if (!done) tnFile_Delete(program, fileLocation, file.text, file.length);
  }
  tnVariable_SetValue_Integer(result, done);
  return 0;
}

// tar_directory(file, location, &desc): desc[1..n] describe the entries; the result is n.
TARN_EXPORT int bi_tar_directory(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t length = 0;
  const char* file = tnVariable_Value(argument(parameters, 0), &length);
  int32_t location = location_parameter(argument(parameters, 1));
  TnVariable* desc = argument(parameters, 2);
  int32_t count = 0;
  if (TnFile* in = tnFile_Open(program, location, file, length, 1)) {
    {
      TarFile tar(program, in, 0, 0);
      for (tar.ReadFirst(); tar.Current() && tar.Type() != TarEndMarker; tar.ReadNext()) {
        TnVariable* entry = describe_entry(tar);
        tnVariable_Set_Array_Element(++count, entry, desc);
        tnVariable_Free(entry);
      }
    }
    tnFile_Close(in);
  }
  tnVariable_SetValue_Integer(result, count);
  return 0;
}

// tar_extract(file, file_loc, dir, dir_loc): 1 when the whole archive was
// unpacked below dir; 0 when it could not be read to its end or a file not written.
TARN_EXPORT int bi_tar_extract(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t fileLength = 0, dirLength = 0;
  const char* file = tnVariable_Value(argument(parameters, 0), &fileLength);
  int32_t fileLocation = location_parameter(argument(parameters, 1));
  const char* dir = tnVariable_Value(argument(parameters, 2), &dirLength);
  int32_t dirLocation = location_parameter(argument(parameters, 3));
  int32_t done = 0;
  if (TnFile* in = tnFile_Open(program, fileLocation, file, fileLength, 1)) {
    {
      TarFile tar(program, in, 0, 0);
      done = 1;
      for (tar.ReadFirst(); tar.Current(); tar.ReadNext()) {
        bool wanted = tar.Type() == TarFileEntry || tar.Type() == TarDirectoryEntry;
        if (wanted && !extract_entry(program, tar, dirLocation, dir, dirLength)) {
          done = 0;
          break;
        }
      }
      // An archive cut short or damaged is not extracted, whatever came out of it before.
      if (done && tar.Damaged()) done = 0;
    }
    tnFile_Close(in);
  }
  tnVariable_SetValue_Integer(result, done);
  return 0;
}
