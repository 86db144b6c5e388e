// Records of open blocks (loops, conditions, function definitions) that the
// compiler parser keeps on its stacks until the block ends.
#pragma once

#include <cstdint>

#include "framework/String.h"

namespace compiler {

class Resolution_Info {
public:
  Resolution_Info(int32_t label, int32_t line, const String& file)
      : label(label), line(line), file(file) {}
  virtual ~Resolution_Info() = default;

  int32_t label;
  int32_t line;
  String file;
};

class If_Resolution_Info : public Resolution_Info {
public:
  If_Resolution_Info(int32_t label, int32_t chain, int32_t line, const String& file)
      : Resolution_Info(label, line, file), chain(chain) {}

  // 1 when an else was already seen; otherwise notes it and gives 0.
  int32_t MarkElse() {
    if (elseSeen) return 1;
    elseSeen = 1;
    return 0;
  }

  int32_t chain;
  int32_t elseSeen = 0;
};

class Ifdef_Resolution_Info : public Resolution_Info {
public:
  Ifdef_Resolution_Info(int32_t line, const String& file, int32_t active, int32_t kind)
      : Resolution_Info(0, line, file), active(active), kind(kind) {}

  int32_t active;  // code is generated inside the block
  int32_t kind;    // 0 TnIFDEF, 1 TnIFNDEF
};

class Function_Resolution_Info : public Resolution_Info {
public:
  Function_Resolution_Info(int32_t line, const String& name, const String& file)
      : Resolution_Info(0, line, file), name(name) {}
  Function_Resolution_Info(int32_t line, const char* text, int32_t length, const String& file)
      : Resolution_Info(0, line, file), name(text, length) {}

  String name;
  int32_t parameterCount = 0;
};

}  // namespace compiler
