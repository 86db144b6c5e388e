// Keyword lists of attributes whose words set or clear bits.
#pragma once

#include <cstdint>

namespace compiler {

struct KeywordFlag {
  const char* name;
  int32_t length;
  int32_t bits;
  int32_t set;       // 1 sets the bits, 0 clears them
  int32_t noEffect;  // accepted, but means nothing to compiled code
};

// Each table ends with a row whose name is null.
extern const KeywordFlag standard_output_keywords[];  // "STANDARDOUTPUTLEVEL"
extern const KeywordFlag error_output_keywords[];     // "ERROROUTPUTLEVEL"
extern const KeywordFlag interpret_keywords[];        // "INTERPRET"
extern const KeywordFlag tag_error_keywords[];        // "TARN Tn(tagname)_ERROR"

}  // namespace compiler
