// TNBMath: the C library's floating-point functions, integer conversion with
// named infinities, rounding to a number of decimals as text, and the C
// library's pseudo-random generator, with its function table.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "builtins/binding/BuiltinBody.h"
#include "framework/Hash.h"

// Functions of one number: script name, C function.
#define MATH_UNARY(X)                                                                                    \
  X(abs, std::fabs) X(acos, std::acos) X(asin, std::asin) X(atan, std::atan) X(ceil, std::ceil)         \
  X(cos, std::cos) X(cosh, std::cosh) X(exp, std::exp) X(floor, std::floor) X(log, std::log)           \
  X(log10, std::log10) X(sin, std::sin) X(sinh, std::sinh) X(sqrt, std::sqrt) X(tan, std::tan)         \
  X(tanh, std::tanh)

// Functions of two numbers, in their parameters' order.
#define MATH_BINARY(X) X(atan2, std::atan2) X(fmod, std::fmod) X(power, std::pow)

namespace mathlib {

namespace {

double number(TnVariableHash* parameters, int32_t i) { return tnVariable_Value_Double(tnVariableHash_Index(parameters, i)); }
int32_t integer(TnVariableHash* parameters, int32_t i) {
  return tnVariable_Value_Integer(tnVariableHash_Index(parameters, i));
}

// The most decimals that can matter: every double is exact with 1074.
constexpr int32_t kMostDecimals = 1074;

struct NamedValue {
  const char* word;
  int32_t length;
  bool negative;  // only for a text that begins with '-'
  int32_t value;
};

constexpr NamedValue kNamedValues[] = {
    {"nan", 3, false, INT32_MIN}, {"inf", 3, false, INT32_MAX},       {"-nan", 4, true, INT32_MIN},
    {"-inf", 4, true, INT32_MIN}, {"infinity", 8, false, INT32_MAX}, {"-infinity", 9, true, INT32_MIN},
};

// The integer of a text: the named values first, else strtod clamped to the
// 32-bit range and truncated toward zero.
int32_t integer_of(const char* text, int32_t length) {
  for (const NamedValue& named : kNamedValues) {
    if (named.length == length && (!named.negative || text[0] == '-') &&
        compare_nocase(text, named.word, uint32_t(length)) == 0)
      return named.value;
  }
  double d = std::strtod(text, nullptr);
  if (std::isnan(d)) return INT32_MIN;
  if (d > 2147483647.0) return INT32_MAX;
  if (d < -2147483648.0) return INT32_MIN;
  return int32_t(d);
}

}  // namespace

}  // namespace mathlib

using namespace mathlib;

#define MATH_UNARY_BODY(name, function)                                                   \
  TARN_EXPORT TARN_BODY(bi_##name) {                                                      \
    return tnVariable_SetValue_Double(result, function(number(parameters, 0))), 0;        \
  }
MATH_UNARY(MATH_UNARY_BODY)
#undef MATH_UNARY_BODY

#define MATH_BINARY_BODY(name, function)                                                                   \
  TARN_EXPORT TARN_BODY(bi_##name) {                                                                       \
    return tnVariable_SetValue_Double(result, function(number(parameters, 0), number(parameters, 1))), 0; \
  }
MATH_BINARY(MATH_BINARY_BODY)
#undef MATH_BINARY_BODY

TARN_EXPORT TARN_BODY(bi_int) {
  int32_t length = 0;
  const char* text = tnVariable_Value(tnVariableHash_Index(parameters, 0), &length);
  return tnVariable_SetValue_Integer(result, integer_of(text, length)), 0;
}

// The text of "%.*f": a negative precision is the format's default of 6, and
// no more decimals are written than a double can have.
TARN_EXPORT TARN_BODY(bi_rnd) {
  double value = number(parameters, 0);
  int32_t precision = integer(parameters, 1);
  if (precision < 0) precision = 6;
  if (precision > kMostDecimals) precision = kMostDecimals;
  int length = std::snprintf(nullptr, 0, "%.*f", int(precision), value);
  auto* text = static_cast<char*>(tnProgram_Allocate(program, length + 1));
  std::snprintf(text, size_t(length) + 1, "%.*f", int(precision), value);
  return tnVariable_SetValue_Nocopy(result, text, length, length + 1), 0;
}

// 0..max from the C library's generator taken to 15 bits (0..32767), modulo
// max + 1 in 32-bit arithmetic; a negative max gives 0.
TARN_EXPORT TARN_BODY(bi_random) {
  int32_t max = integer(parameters, 0);
  if (max < 0) return tnVariable_SetValue_Integer(result, 0), 0;
  int32_t draw = int32_t(std::rand() >> 16);
  int32_t divisor = int32_t(uint32_t(max) + 1);
  return tnVariable_SetValue_Integer(result, draw % divisor), 0;
}

TARN_EXPORT TARN_BODY(bi_srandom) { return std::srand(unsigned(integer(parameters, 0))), 0; }

namespace {

using binding::row;

constexpr BuiltinFunction functions[] = {
    row<"abs", "number">(bi_abs),     row<"acos", "number">(bi_acos),       row<"asin", "number">(bi_asin),
    row<"atan", "number">(bi_atan),   row<"atan2", "x", "y">(bi_atan2),     row<"ceil", "number">(bi_ceil),
    row<"cos", "number">(bi_cos),     row<"cosh", "number">(bi_cosh),       row<"exp", "number">(bi_exp),
    row<"floor", "number">(bi_floor), row<"fmod", "x", "y">(bi_fmod),       row<"int", "number">(bi_int),
    row<"log", "number">(bi_log),     row<"log10", "number">(bi_log10),
    row<"power", "number", "matissa">(bi_power),
    row<"rnd", "value", "precision">(bi_rnd),
    row<"random", "max">(bi_random),  row<"srandom", "seed">(bi_srandom),   row<"sin", "number">(bi_sin),
    row<"sinh", "number">(bi_sinh),   row<"sqrt", "number">(bi_sqrt),       row<"tan", "number">(bi_tan),
    row<"tanh", "number">(bi_tanh),   binding::end_of_table,
};

static_assert(sizeof functions / sizeof functions[0] == 24);

const BuiltinFunctionTable table = {1, functions};

}  // namespace

TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
