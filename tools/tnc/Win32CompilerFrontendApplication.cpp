// The front end on the platform: where tnc1, tnasm and the builtin libraries are, and the children.
#include "tools/tnc/Win32CompilerFrontendApplication.h"

#include <cstdlib>
#include <cstring>

#include "framework/platform/FileSystem.h"
#include "framework/platform/Process.h"
#include "framework/platform/Registry.h"

namespace tnc {

namespace {

// The program names are joined to the compiler directory to build each child's path, and each is
// also passed as that child's first argument. library_suffix decides which directory entries count
// as builtin libraries.
constexpr const char* compiler_name = "tnc1";
constexpr const char* assembler_name = "tnasm";
constexpr const char* library_suffix = ".so";

}  // namespace

// The library manager is created for the frame; tnc loads no library itself.
Win32CompilerFrontendApplication::Win32CompilerFrontendApplication(int argument_count, char** arguments)
    : PlatformApplication(argument_count, arguments, Service_Libraries) {
  // Both child paths depend on compilerDirectory, so the search must run before they are built.
  // Its result is not checked, and the paths are formed from whatever directory it leaves.
  FindCompilerDirectory();
  compilerPath = compilerDirectory + "/" + compiler_name;
  assemblerPath = compilerDirectory + "/" + assembler_name;
  temporaryDirectory = sys::temporary_directory();
}

const char* Win32CompilerFrontendApplication::TemporaryDirectory() { return temporaryDirectory.c_str(); }

int32_t Win32CompilerFrontendApplication::ProbeCompilerDirectory(const char* directory, int32_t length) {
  return sys::directory_holds_program(directory, length, compiler_name, &compilerDirectory);
}

int32_t Win32CompilerFrontendApplication::FindCompilerDirectory() {
  // The probe's int32 result becomes the bool that the search callback expects. Both the probe and
  // the search are given the address of compilerDirectory.
  return sys::find_program_directory(
      [this](const char* directory, int32_t length) { return ProbeCompilerDirectory(directory, length) != 0; },
      &compilerDirectory);
}

int32_t Win32CompilerFrontendApplication::FindBuiltinLibraries() {
  // The -B option takes precedence over the TNC_LIB environment variable. The registry value is
  // read only when neither of them is set.
  const char* directory = builtinDirectory ? builtinDirectory : getenv("TNC_LIB");
  // This is declared outside the branch because directory may point into its buffer until the
  // listing below finishes.
  std::string registered;
  if (!directory) {
    sys::RegistryKey key;
    if (key.Open("HKEY_LOCAL_MACHINE", "Software\\Tarn\\Tarn Script Compiler"))
      key.QueryValue("Builtin Directory", &registered);
    if (registered.empty())
      return PrintError(String("Unable to locate DLLs.  Set TNC_LIB or use the -B option."));
    directory = registered.c_str();
  }
  // An empty directory means no libraries.
  return *directory ? ListBuiltinLibraries(directory) : 1;
}

int32_t Win32CompilerFrontendApplication::ListBuiltinLibraries(const char* directory) {
  std::vector<std::string> names;
  // A directory that cannot be listed still returns 1, and no libraries are added.
  if (!sys::list_directory(directory, &names)) return 1;
  std::string base(directory);
  // base.back() is valid because FindBuiltinLibraries passes only a non-empty directory. The
  // separator is added only when it is missing.
  if (!sys::is_separator(base.back())) base += GetFileManager()->Path_Separator();
  const size_t suffix = strlen(library_suffix);
  for (const std::string& name : names) {
    // Only names longer than the suffix that end in it are kept. For example, 'io.so' (5 > 3) is
    // kept, while '.so' alone or 'io.dll' is skipped.
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, library_suffix) != 0) continue;
    std::string full = base + name;
    builtinLibraries.Insert(new String(full.c_str(), static_cast<int32_t>(full.size())), ListPosition::Back);
  }
  return 1;
}

int32_t Win32CompilerFrontendApplication::RunCompiler(const char* input, const char* output) {
  std::vector<std::string> arguments{compiler_name, "-o", output};
  // Each builtin library becomes its own -b pair in listing order, for example -b dir/a.so -b
  // dir/b.so.
  for (String* library = builtinLibraries.First(); library; library = builtinLibraries.Next())
    arguments.insert(arguments.end(), {"-b", library->data});
  for (String* token = defines.First(); token; token = defines.Next())
    arguments.insert(arguments.end(), {"-D", token->data});
  // Each warning list is passed after its option only when it is set; a null list adds nothing.
  const std::pair<const char*, const char*> lists[] = {
      {"-w", suppressList}, {"-W", enableList}, {"-X", abortList}};
  for (const auto& [option, list] : lists)
    if (list) arguments.insert(arguments.end(), {option, list});
  // -C is passed only when engineVersion differs from 5.20, and -O only when constantSplitBytes is
  // non-zero.
  if (engineVersion != atof("5.20")) arguments.insert(arguments.end(), {"-C", EngineVersionText().data});
  if (constantSplitBytes != 0) arguments.insert(arguments.end(), {"-O", std::to_string(constantSplitBytes)});
  if (doxygen) arguments.push_back("-d");
  if (compressWhitespace) arguments.push_back("-f");
  if (noTextOutput) arguments.push_back("-F");
  if (pedanticWarnings) arguments.insert(arguments.end(), {"-p", pedanticWarnings});
  if (pedanticErrors) arguments.insert(arguments.end(), {"-P", pedanticErrors});
  // The input file always comes last, after every option.
  arguments.push_back(input);
  return RunChild(compilerPath, compiler_name, arguments);
}

int32_t Win32CompilerFrontendApplication::RunAssembler(const char* assembly, const char* output) {
  return RunChild(assemblerPath, assembler_name, {assembler_name, "-o", output, assembly});
}

int32_t Win32CompilerFrontendApplication::RunChild(const std::string& path, const char* name,
                                                   const std::vector<std::string>& arguments) {
  int status;
  // A started child counts as success only when it exits with status 0. A start failure is
  // reported instead and gives 0.
  if (sys::run_program(path, arguments, &status)) return status == 0;
  String message = String("Unable to execute ") + name + ": " + LastErrorText() + "\n";
  WriteErrorString(message);
  return 0;
}

}  // namespace tnc
