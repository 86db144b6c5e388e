// The text serialization of aggregates: items "path=value" joined by ",",
// where a path is "[index]" and ":name" steps from the top variable and the
// value is attribute-encoded; and the growing buffer it is written into.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "builtins/System/SystemLibrary.h"

namespace systemlib {

TextBuffer::TextBuffer(TnProgram* program)
    : program(program), data(static_cast<char*>(tnProgram_Allocate(program, 64))) {}

TextBuffer::~TextBuffer() {
  if (data) tnProgram_Free(program, data);
}

// A block that is too small grows to hold the text and 64 bytes more, and at
// least doubles, so that a long text is not copied once per append.
void TextBuffer::Append(const char* bytes, int32_t count) {
  if (count > capacity - length) {
    int64_t needed = int64_t(length) + count + 64;
    capacity = int32_t(std::min<int64_t>(std::max<int64_t>(needed, int64_t(capacity) * 2), INT32_MAX));
    auto* larger = static_cast<char*>(tnProgram_Allocate(program, capacity));
    std::memcpy(larger, data, size_t(length));
    tnProgram_Free(program, data);
    data = larger;
  }
  std::memcpy(data + length, bytes, size_t(count));
  length += count;
}

void TextBuffer::HandTo(TnVariable* result, int32_t count) {
  tnVariable_SetValue_Nocopy(result, data, count, capacity);
  data = nullptr;
}

namespace {

// Appends the attribute-encoded text.
void append_encoded(TnProgram* program, TextBuffer& out, const char* text, int32_t length) {
  int32_t encodedLength = 0, capacity = 0;
  char* encoded = tnProgram_Attribute_Encode(program, text, length, &encodedLength, &capacity);
  out.Append(encoded, encodedLength);
  tnProgram_Free(program, encoded);
}

// serialize_value: one item per non-empty scalar below the variable.
void serialize_value(TnProgram* program, TnVariable* variable, int32_t type, TextBuffer& path, TextBuffer& out) {
  if (type == Scalar) {
    int32_t length = 0;
    const char* text = tnVariable_Value(variable, &length);
    if (length == 0) return;
    out.Append(path.Data(), path.Length());
    out.Append('=');
    append_encoded(program, out, text, length);
    out.Append(',');
    return;
  }
  int32_t entry = path.Length();
  TnVariableList* list = tnVariableList_Allocate();
  tnVariable_Aggregate_List(variable, list);
  for (TnVariable* element = tnVariableList_First(list); element; element = tnVariableList_Next(list)) {
    path.Truncate(entry);
    int32_t length = 0;
    const char* name = tnVariable_Name(element, &length);
    path.Append(type == Array ? '[' : ':');
    path.Append(name, length);
    if (type == Array) path.Append(']');
    serialize_value(program, element, tnVariable_Aggregate_Type(element), path, out);
  }
  tnVariableList_Free(list);
}

// The decoded text becomes the target's value.
void set_decoded(TnProgram* program, TnVariable* target, const char* text, int32_t length) {
  int32_t decodedLength = 0, capacity = 0;
  char* decoded = tnProgram_Attribute_Decode(program, text, length, &decodedLength, &capacity);
  tnVariable_SetValue_Nocopy(target, decoded, decodedLength, capacity);
}

// Array index of the digits after '[' up to ']', wrapping as 32-bit arithmetic does.
int32_t index_of(const char* digits) { return int32_t(uint32_t(std::strtoll(digits, nullptr, 10))); }

}  // namespace

}  // namespace systemlib

using namespace systemlib;

TARN_EXPORT TARN_BODY(bi_tarn_array_serialize) {
  TnVariable* aggregate = parameter(parameters, 0);
  TextBuffer path(program), out(program);
  serialize_value(program, aggregate, tnVariable_Aggregate_Type(aggregate), path, out);
  out.HandTo(result, out.Length() > 0 ? out.Length() - 1 : 0);  // without the last ","
  return 0;
}

// Rebuilds the function value from a serialization text; an item without "="
// becomes the next numbered element, as it stands.
TARN_EXPORT TARN_BODY(bi_tarn_array_deserialize) {
  int32_t n = 0;
  const char* text = tnVariable_Value(parameter(parameters, 0), &n);
  if (n == 0) return 0;
  if (text[0] == '=') return set_decoded(program, result, text + 1, n - 1), 0;
  TnVariable* target = result;
  int32_t member = -1, index = -1, equals = -1, item = 0, counter = 0;
  auto resolve_member = [&](int32_t end) {
    if (member >= 0) target = tnVariable_Struct_Member(text + member, end - member, target, 1);
    member = -1;
  };
  for (int32_t i = 0; i <= n; i++) {
    switch (i < n ? text[i] : ',') {
      case ':':
        resolve_member(i);
        member = i + 1;
        break;
      case '[':
        resolve_member(i);
        index = i + 1;
        break;
      case ']':
        if (index >= 0) target = tnVariable_Array_Element(index_of(text + index), target, 1);
        index = -1;
        break;
      case '=':
        equals = i;
        resolve_member(i);
        break;
      case ',':
        if (equals >= item) {
          set_decoded(program, target, text + equals + 1, i - equals - 1);
        } else {
          TnVariable* element = tnVariable_Array_Element(++counter, target, 1);
          tnVariable_SetValue(element, text + item, i - item);
        }
        target = result;
        item = i + 1;
        member = index = -1;
        break;
      default: break;
    }
  }
  return 0;
}
