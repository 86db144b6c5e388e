#include "framework/platform/Registry.h"

#include <fstream>
#include <sstream>

#include "framework/platform/Process.h"

namespace sys {

namespace {

// Relative to the running program's directory, in the build tree and in an
// installation alike: the file goes with the programs wherever they are put.
constexpr const char* registry_file_name = "/../etc/tarn/registry";

// Key names compare without regard to ASCII case, as the registry's do.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool RegistryKey::Open(const char* hive, const char* subkey) {
  return OpenFile(program_directory() + registry_file_name, hive, subkey);
}

bool RegistryKey::OpenFile(const std::string& file, const char* hive, const char* subkey) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string header = std::string("[") + hive + "\\" + subkey + "]";
  std::string line;
  bool inside = false, found = false;
  section.clear();
  while (std::getline(in, line)) {
    std::string_view text = trim_line_end(line);
    if (!text.empty() && text.front() == '[') {
      inside = same_name(text, header);
      found |= inside;
    } else if (inside) {
      section.append(text).push_back('\n');
    }
  }
  return found;
}

bool RegistryKey::QueryValue(const char* name, std::string* value) const {
  std::istringstream lines(section);
  std::string line;
  std::string_view wanted(name);
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos && same_name(std::string_view(line).substr(0, equals), wanted)) {
      *value = line.substr(equals + 1);
      return true;
    }
  }
  return false;
}

}  // namespace sys
