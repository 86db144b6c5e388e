// The frame every TNBGD builtin runs in: a null program returns at once (the
// release call), then the program's state, the libgd routine, the parameters
// in table order, the call and its result. Builtins are written as one line
// naming the routine, the result kind and a reader per parameter.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "builtins/GD/GdState.h"

namespace gd {

// One builtin call in progress.
struct Call {
  TnProgram* program;
  TnVariableHash* parameters;
  TnVariable* result;
  GdState* state;

  TnVariable* At(int32_t position) const { return tnVariableHash_Index(parameters, position); }
};

// What a builtin needs of the installed libgd beyond its routine.
enum class Need { Nothing, TrueColour, FontConfig };

// Steps common to every builtin up to the parameters; false when it must stop.
bool gd_begin(Call& call, Need need);

// Parameter readers: width parameters consumed, a Value handed to the routine,
// Read false when the builtin must stop (its error already set), and an
// optional Finish run after the routine returned.
struct Int {
  static constexpr int32_t width = 1;
  using Value = int;
  static bool Read(Call& call, int32_t at, Value& value) {
    value = tnVariable_Value_Integer(call.At(at));
    return true;
  }
};

struct Double {
  static constexpr int32_t width = 1;
  using Value = double;
  static bool Read(Call& call, int32_t at, Value& value) {
    value = tnVariable_Value_Double(call.At(at));
    return true;
  }
};

// A reader over a function of the parameter variable alone.
template <int32_t (*Convert)(TnVariable*)>
struct Converted {
  static constexpr int32_t width = 1;
  using Value = int;
  static bool Read(Call& call, int32_t at, Value& value) {
    value = Convert(call.At(at));
    return true;
  }
};
using Colour = Converted<gd_color_parameter>;
using Disposal = Converted<gd_disposal_parameter>;
using ArcStyle = Converted<gd_arc_style_parameter>;

struct Image {
  static constexpr int32_t width = 1;
  using Value = gdImagePtr;
  static bool Read(Call& call, int32_t at, Value& value) {
    value = gd_image_parameter(call.program, call.state, call.At(at), call.result);
    return value != nullptr;
  }
};

// An image that may be absent: a bad handle passes none and leaves the result
// alone, though it still becomes the last error.
struct OptionalImage {
  static constexpr int32_t width = 1;
  using Value = gdImagePtr;
  static bool Read(Call& call, int32_t at, Value& value) {
    value = gd_image_parameter(call.program, call.state, call.At(at), nullptr);
    return true;
  }
};

// The variable's text in a host block of its own, freed after the call.
struct Text {
  static constexpr int32_t width = 1;
  struct Value {
    TnProgram* program = nullptr;
    char* text = nullptr;
    Value() = default;
    Value(const Value&) = delete;
    ~Value() {
      if (text) tnProgram_Free(program, text);
    }
    operator char*() const { return text; }
  };
  static bool Read(Call& call, int32_t at, Value& value) {
    value.program = call.program;
    value.text = tnVariable_Value_NS(call.At(at), nullptr);
    return true;
  }
};

// A host file (path and location) under a file context, closed after the call.
struct FileValue {
  GdFileContext context{};
  FileValue() = default;
  FileValue(const FileValue&) = delete;
  ~FileValue() {
    if (context.file) tnFile_Close(context.file);
  }
  operator gdIOCtxPtr() { return &context.io; }
};
// Opens the file the path and location parameters at at name; null with
// message and the file's error as the last error (result -1) when it fails.
TnFile* gd_open_file(Call& call, int32_t at, int32_t flags, const char* message);

inline constexpr int32_t kReadFlags = 1;
// Write, create and truncate: a new image never keeps an older file's tail.
inline constexpr int32_t kCreateFlags = 14;

template <int32_t Flags, const char* Message>
struct File {
  static constexpr int32_t width = 2;
  using Value = FileValue;
  static bool Read(Call& call, int32_t at, Value& value) {
    TnFile* file = gd_open_file(call, at, Flags, Message);
    if (file) gd_file_context_init(&value.context, file);
    return file != nullptr;
  }
};
inline constexpr char kInputFileMessage[] = "Unable to open input file:";
inline constexpr char kOutputFileMessage[] = "Unable to create output file:";
using InputFile = File<kReadFlags, kInputFileMessage>;
using OutputFile = File<kCreateFlags, kOutputFileMessage>;

// A memory context: the text of a variable to read, or a buffer whose bytes
// go into the variable once the routine has written them.
struct MemoryValue {
  GdMemoryContext context{};
  TnVariable* variable = nullptr;
  MemoryValue() = default;
  MemoryValue(const MemoryValue&) = delete;
  ~MemoryValue() { gd_memory_free(&context); }
  operator gdIOCtxPtr() { return &context.io; }
};

struct InputMemory {
  static constexpr int32_t width = 1;
  using Value = MemoryValue;
  static bool Read(Call& call, int32_t at, Value& value) {
    gd_memory_context_read(&value.context, call.program, call.At(at));
    return true;
  }
};

struct OutputMemory {
  static constexpr int32_t width = 1;
  using Value = MemoryValue;
  static bool Read(Call& call, int32_t at, Value& value) {
    value.variable = call.At(at);
    gd_memory_context_write(&value.context, call.program);
    return true;
  }
  static void Finish(Call&, Value& value) { gd_memory_store(&value.context, value.variable); }
};

// The page, through the host's output; takes no parameter.
struct Page {
  static constexpr int32_t width = 0;
  struct Value {
    GdOutputContext context{};
    operator gdIOCtxPtr() { return &context.io; }
  };
  static bool Read(Call& call, int32_t, Value& value) {
    gd_output_context_init(&value.context, call.program);
    return true;
  }
};

// An open animation by its handle, as the context its frames go to.
template <typename Context, Context* (*Lookup)(TnProgram*, GdState*, TnVariable*, TnVariable*)>
struct Animation {
  static constexpr int32_t width = 1;
  using Value = gdIOCtxPtr;
  static bool Read(Call& call, int32_t at, Value& value) {
    Context* context = Lookup(call.program, call.state, call.At(at), call.result);
    value = context ? &context->io : nullptr;
    return context != nullptr;
  }
};
using FileAnimation = Animation<GdFileContext, gd_anim_file_parameter>;
using MemoryAnimation = Animation<GdMemoryContext, gd_anim_mem_parameter>;

// A list of count items from elements 1..count of a script array, where count
// is the parameter that follows the array (read again by its own reader).
template <typename Item, Item (*ReadItem)(TnVariable*), int32_t Minimum, const char* Message>
struct List {
  static constexpr int32_t width = 1;
  struct Value {
    TnProgram* program = nullptr;
    Item* items = nullptr;
    Value() = default;
    Value(const Value&) = delete;
    ~Value() {
      if (items) tnProgram_Free(program, items);
    }
    operator Item*() const { return items; }
  };
  static bool Read(Call& call, int32_t at, Value& value) {
    value.program = call.program;
    int32_t count = tnVariable_Value_Integer(call.At(at + 1));
    value.items = gd_array_parameter<Item>(call.program, call.At(at), count, Minimum, call.result, Message, ReadItem);
    return value.items != nullptr;
  }
};
inline constexpr char kInvalidPointCount[] = "Invalid point count";
inline constexpr char kInvalidStyleCount[] = "Invalid style count";
using Points = List<gdPoint, gd_point_parameter, 0, kInvalidPointCount>;
// libgd divides by the style's length, so a style has at least one colour.
using Styles = List<int, gd_color_parameter, 1, kInvalidStyleCount>;

// A by-reference integer that receives what the routine stored through its pointer.
struct IntOut {
  static constexpr int32_t width = 1;
  struct Value {
    TnVariable* variable = nullptr;
    int stored = 0;
    operator int*() { return &stored; }
  };
  static bool Read(Call& call, int32_t at, Value& value) {
    value.variable = call.At(at);
    return true;
  }
  static void Finish(Call&, Value& value) { tnVariable_SetValue_Integer(value.variable, value.stored); }
};

// Result kinds: what becomes of the routine's return value.
struct None {
  template <typename Returned>
  static void Set(Call&, Returned) {}
};
struct Integer {
  static void Set(Call& call, int value) { tnVariable_SetValue_Integer(call.result, value); }
};
// A new image under a new handle; 0 when libgd made none.
struct Handle {
  static void Set(Call& call, gdImagePtr image) {
    if (!image) {
      tnVariable_SetValue_Integer(call.result, 0);
      return;
    }
    gd_handle_add(call.program, call.state->images, kImageTableGrowth, image, call.result);
  }
};
// libgd's error text, when it gave one.
struct ErrorText {
  static void Set(Call& call, const char* error) {
    if (error) tnVariable_SetValue(call.result, error, -1);
  }
};

// The values a builtin's readers produce, in parameter order.
template <typename... Readers>
using Values = std::tuple<typename Readers::Value...>;

template <typename... Readers, size_t... I>
bool gd_read_each(Call& call, Values<Readers...>& values, std::index_sequence<I...>) {
  int32_t at = 0;
  return ((Readers::Read(call, at, std::get<I>(values)) && ((at += Readers::width), true)) && ...);
}

// Reads every parameter in order into values; stops at the first failure.
template <typename... Readers>
bool gd_read(Call& call, Values<Readers...>& values) {
  return gd_read_each<Readers...>(call, values, std::index_sequence_for<Readers...>{});
}

template <typename... Readers, size_t... I>
void gd_finish_each(Call& call, Values<Readers...>& values, std::index_sequence<I...>) {
  auto finish = [&call]<typename Reader>(Reader*, auto& value) {
    if constexpr (requires { Reader::Finish(call, value); }) Reader::Finish(call, value);
  };
  (finish(static_cast<Readers*>(nullptr), std::get<I>(values)), ...);
}

// Runs the readers' Finish steps once the routine has returned.
template <typename... Readers>
void gd_finish(Call& call, Values<Readers...>& values) {
  gd_finish_each<Readers...>(call, values, std::index_sequence_for<Readers...>{});
}

// A builtin that calls libgd routine R with its parameters, in the same order.
template <Routine R, typename Result, Need N, typename... Readers>
int gd_routine_builtin(TnProgram* program, TnVariableHash* parameters, TnVariable* result) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, N) || !gd_load_function(program, call.state, R, result)) return 0;
  Values<Readers...> values;
  if (!gd_read<Readers...>(call, values)) return 0;
  using Returned = decltype(std::apply(gd_routine<R>(call.state), values));
  static_assert(!std::is_void_v<Returned> || std::is_same_v<Result, None>, "a routine without a value sets none");
  if constexpr (std::is_void_v<Returned>) {
    std::apply(gd_routine<R>(call.state), values);
  } else {
    Result::Set(call, std::apply(gd_routine<R>(call.state), values));
  }
  gd_finish<Readers...>(call, values);
  return 0;
}

// A builtin whose value the binding computes without calling libgd.
template <auto Compute, Need N, typename... Readers>
int gd_computed_builtin(TnProgram* program, TnVariableHash* parameters, TnVariable* result) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, N)) return 0;
  Values<Readers...> values;
  if (!gd_read<Readers...>(call, values)) return 0;
  tnVariable_SetValue_Integer(result, std::apply([&call](auto... v) { return Compute(call, v...); }, values));
  return 0;
}

}  // namespace gd

// Defines the exported body bi_<name>.
#define GD_BODY(name) \
  TARN_EXPORT int bi_##name(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**)

// A builtin over one libgd routine: GD_ROUTINE_BUILTIN(gdImageLine, gdImageLine, None, Image, Int, ...).
#define GD_ROUTINE_BUILTIN(name, routine, result_kind, ...)                                                   \
  GD_BODY(name) {                                                                                             \
    return gd::gd_routine_builtin<gd::Routine::routine, gd::result_kind, gd::Need::Nothing __VA_OPT__(, ) \
                                  __VA_ARGS__>(program, parameters, result);                                \
  }
