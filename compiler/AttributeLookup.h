// The table of tag attribute names; synonyms share an id.
#pragma once

#include <cstdint>

namespace compiler {

struct AttributeEntry {
  uint32_t id;
  uint32_t unused0;
  int32_t unused1;
  int32_t unused2;
  uint32_t length;
  const char* name;  // lower case
};

class AttributeLookup {
public:
  // The row of an attribute name in any letter case, or null.
  const AttributeEntry* Find(const char* name, int32_t length) const;
};

}  // namespace compiler
