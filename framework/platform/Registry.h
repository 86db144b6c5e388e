// The machine-wide registry values the programs read, kept in a small text
// file, etc/tarn/registry beside the programs' bin/, that the build and the
// installation write:
//
//   [HKEY_LOCAL_MACHINE\Software\Tarn\Tarn Script Compiler]
//   Builtin Directory=/usr/local/lib/tarn
//
// A missing file is a key that does not open; a key without the line is a
// key without the value.
#pragma once

#include <string>

namespace sys {

class RegistryKey {
public:
  // Opens "HIVE\subkey" from the registry file in ../etc/tarn beside the
  // running program.
  bool Open(const char* hive, const char* subkey);
  // Opens the key from one given file.
  bool OpenFile(const std::string& file, const char* hive, const char* subkey);
  bool QueryValue(const char* name, std::string* value) const;

private:
  std::string section;  // the key's lines, without its header
};

}  // namespace sys
