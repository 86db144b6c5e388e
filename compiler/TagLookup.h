// The table of Tarn Script tags.
#pragma once

#include <cstdint>

namespace compiler {

struct TagEntry {
  uint32_t id;
  uint32_t tagClass;  // 2: carries an attribute list, 0: none
  int32_t firstCount;
  int32_t secondCount;
  uint32_t length;
  const char* name;   // lower case
};

enum TagId : int32_t {
#define TARN_TAG(tag, id, ...) Tag_##tag = id,
#include "compiler/Tags.def"
#undef TARN_TAG
};

constexpr int32_t tag_count = 0
#define TARN_TAG(...) +1
#include "compiler/Tags.def"
#undef TARN_TAG
    ;

// The name of a tag as messages write it ("TnFOR"), or null for no tag.
const char* tag_name(int32_t id);

class TagLookup {
public:
  // The row of a tag name in any letter case, or null.
  const TagEntry* Find(const char* name, int32_t length) const;
};

}  // namespace compiler
