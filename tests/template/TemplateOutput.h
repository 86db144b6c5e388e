// An output that keeps what a template dump writes.
#pragma once

#include <string>

#include "framework/Output.h"

namespace test {

class StringOutput : public Output {
public:
  std::string text;
  int32_t Write(const char* data, int32_t length) override {
    std::string_view bytes = length < 0 ? std::string_view(data) : std::string_view(data, size_t(length));
    text += bytes;
    return int32_t(bytes.size());
  }
  int32_t Flush() override { return 1; }
  int32_t OutputKind() override { return 0; }
};

}  // namespace test
