// What a builtin library is built from: the interface it shares with its
// loaders, the exports it defines, its bound host entries, and the helpers
// that write its function table one row per function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/BuiltinInterface.h"

// Symbols a builtin library exports; everything else stays hidden.
#define TARN_EXPORT extern "C" __attribute__((visibility("default")))

// Each library defines tarn_function_table; the binding module defines tarn_register_library.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table();
TARN_EXPORT void* tarn_register_library(void* module);

// The library's own table of bound entries.
HostApiTable& host_api_table();

// Host location code of a location argument: 1 (script directory) for "script"
// in any letter case, 2 (data directory) for every other text.
int32_t location_parameter(TnVariable* location);

// Function tables are written one row per function, lengths and counts derived
// from the texts:
//   constexpr BuiltinFunction functions[] = {
//       binding::row<"tar_list", "archive", "&files">(bi_tar_list),
//       binding::row<"gdTrueColor", binding::Name{"r", 2}, "g", "b">(bi_gdTrueColor),
//       binding::end_of_table,
//   };
// A leading '&' marks a by-reference parameter and is not part of its name; a
// Name with an explicit length stores that length where a table gives one that
// differs from the text.
namespace binding {

template <size_t N>
struct Name {
  char text[N]{};
  int32_t stored;

  consteval Name(const char (&name)[N]) : stored(int32_t(N - 1) - (name[0] == '&')) { Copy(name); }
  consteval Name(const char (&name)[N], int32_t storedLength) : stored(storedLength) { Copy(name); }

  constexpr const char* Text() const { return text + ByReference(); }
  constexpr int32_t ByReference() const { return text[0] == '&' ? 1 : 0; }

private:
  consteval void Copy(const char (&name)[N]) {
    for (size_t i = 0; i < N; i++) text[i] = name[i];
  }
};

template <Name... Parameters>
inline constexpr BuiltinParameter parameters_of[] = {{Parameters.Text(), Parameters.stored, Parameters.ByReference()}...};

template <Name Function, Name... Parameters>
constexpr BuiltinFunction row(BuiltinBody body) {
  static_assert(Function.ByReference() == 0, "a function name takes no '&'");
  if constexpr (sizeof...(Parameters) == 0) {
    return {Function.text, Function.stored, 0, nullptr, body};
  } else {
    return {Function.text, Function.stored, int32_t(sizeof...(Parameters)), parameters_of<Parameters...>, body};
  }
}

// The all-zero row that ends every table.
inline constexpr BuiltinFunction end_of_table{nullptr, 0, 0, nullptr, nullptr};

}  // namespace binding

// A library may list its functions once as an X-macro of (name, parameters...)
// and expand it into the bi_ declarations and the table rows:
//   #define MY_FUNCTIONS(X) X(trim, "string") X(answer)
//   MY_FUNCTIONS(TARN_BUILTIN_DECLARATION)
//   constexpr BuiltinFunction functions[] = {MY_FUNCTIONS(TARN_BUILTIN_ROW) binding::end_of_table};
#define TARN_BUILTIN_DECLARATION(name, ...) \
  TARN_EXPORT int bi_##name(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data);
#define TARN_BUILTIN_ROW(name, ...) binding::row<#name __VA_OPT__(, ) __VA_ARGS__>(bi_##name),
