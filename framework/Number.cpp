/*
 * Converts between doubles or 32-bit integers and decimal text. dtoa yields bare digits with a
 * decimal point position and a sign, taking the shortest form unless it needs more decimals than
 * asked, and then the exact value rounded; format_double lays those digits out as plain decimal
 * text with no exponent, and format_int writes an integer, both into malloc'd buffers the caller
 * must free. parse_double and parse_int read text back and flag bad input through *error.
 */
#include "framework/Number.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/Hash.h"

namespace {

constexpr int kSpecialPoint = 9999;  // decimal point reported for Infinity and NaN
constexpr int kMaxDecimals = 20;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leaves the significant digits of a decimal text "iii.fff" (no sign) in
// out, without leading or trailing zeros; returns the digit count and sets
// the decimal point.
int32_t significant_digits(const char* text, const char* end, char* out, int* point) {
  // Example: "0.0120" starts at position 1, drops the zero before the point and the one after it
  // to reach -1, and keeps "12" once the last zero is trimmed: count 2, point -1, that is 0.012.
  const char* dot = std::find(text, end, '.');
  int32_t count = 0;
  int position = int(dot - text);  // digits before the point
  for (const char* p = text; p < end; ++p) {
    if (*p == '.') continue;
    if (count == 0 && *p == '0') {
      --position;
      continue;
    }
    out[count++] = *p;
  }
  while (count > 0 && out[count - 1] == '0') --count;
  *point = position;
  return count;
}

}  // namespace

int32_t dtoa(char* buffer, double value, int /*mode*/, int ndigits, int* decimal_point, int* sign) {
  *sign = std::signbit(value) ? 1 : 0;
  value = std::fabs(value);
  // Digits with point p stand for 0.d1d2... times 10^p, so "15" with point 1 is 1.5; Infinity and
  // NaN come back as words flagged by kSpecialPoint, with the sign already set.
  auto special = [&](const char* text) {
    std::strcpy(buffer, text);
    *decimal_point = kSpecialPoint;
    return int32_t(std::strlen(text));
  };
  if (std::isinf(value)) return special("Infinity");
  if (std::isnan(value)) return special("NaN");
  if (value == 0) {
    std::strcpy(buffer, "0");
    *decimal_point = 1;
    return 1;
  }
  // The shortest digits that read back, when they fit in ndigits decimals.
  char text[1100];
  auto shortest = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const char* exponent = std::find(text, shortest.ptr, 'e');
  int point = 0;
  // The exponent after 'e' plus one is the point: 1.25e-01 gives point 0.
  std::from_chars(exponent + (exponent[1] == '+' ? 2 : 1), shortest.ptr, point);
  ++point;
  int32_t count = 0;
  for (const char* p = text; p < exponent; ++p)
    if (*p != '.') buffer[count++] = *p;
  while (count > 1 && buffer[count - 1] == '0') --count;
  // Example: 0.125 with ndigits 2 gives shortest digits "125" and point 0; 3 decimals exceed 2, so
  // the fixed text "0.12" yields "12" with point 0.
  if (count - point > ndigits) {
    // Otherwise the exact value correctly rounded (half to even) at ndigits.
    auto fixed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, ndigits);
    count = significant_digits(text, fixed.ptr, buffer, &point);
    // Example: 0.001 at 2 decimals prints "0.00", leaving no digits and point -2.
    if (count == 0) point = -ndigits;  // nothing survives the rounding
  }
  buffer[count] = 0;
  *decimal_point = point;
  return count;
}

char* format_double(double value, int32_t* length, int32_t* size, int32_t precision) {
  // Any negative precision means as many decimals as the digits need, up to kMaxDecimals; a
  // non-negative one pads with zeros to exactly that many.
  if (precision < 0) precision = -1;
  char digits[512];
  int point = 0, sign = 0;
  int32_t count = dtoa(digits, value, 5, precision < 0 ? kMaxDecimals : precision, &point, &sign);
  // The sign needs its own byte.
  int32_t buffer_size = (precision < 0 ? kMaxDecimals : precision) + std::max(count, point) + 3 + (point == 0) + sign;
  char* out = static_cast<char*>(std::malloc(buffer_size));
  char* p = out;
  if (sign) *p++ = '-';
  if (point == kSpecialPoint) {
    p = std::copy_n(digits, count, p);
  } else {
    const char* d = digits;
    const char* end = digits + count;
    // A positive point writes that many integer digits, padding with zeros once the digits run out
    // (digits "12", point 4 give 1200); otherwise the integer part is one 0.
    if (point > 0) {
      for (int i = 0; i < point; ++i) *p++ = d < end ? *d++ : '0';
    } else {
      *p++ = '0';
    }
    if (precision > 0 || d < end) {
      *p++ = '.';
      int32_t decimals = 0;
      // A negative point puts zeros right after '.': digits "12" with point -1 give 0.012.
      for (int i = point; i < 0; ++i, ++decimals) *p++ = '0';
      for (; d < end; ++d, ++decimals) *p++ = *d;
      for (; decimals < precision; ++decimals) *p++ = '0';
    }
  }
  *p = 0;
  if (length) *length = int32_t(p - out);
  if (size) *size = buffer_size;
  return out;
}

char* format_int(int32_t value, int32_t* length, int32_t* size) {
  char text[12];
  auto result = std::to_chars(text, text + sizeof text, value);
  int32_t n = int32_t(result.ptr - text);
  char* out = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(out, text, n);
  out[n] = 0;
  if (length) *length = n;
  if (size) *size = n + 1;
  return out;
}

double parse_double(const char* text, int32_t length, int32_t /*capacity*/, int* error) {
  int ignored;
  if (!error) error = &ignored;
  *error = 0;
  if (length < 0) length = int32_t(std::strlen(text));
  if (length == 0) return 0.0;

  // The words the grammar allows, in any case.
  static constexpr struct {
    const char* word;
    double value;
  } specials[] = {
      {"NAN", std::bit_cast<double>(0x7FF8000000000000ull)},
      {"INF", kInfinity},
      {"-NAN", std::bit_cast<double>(0xFFF8000000000000ull)},
      {"-INF", -kInfinity},
      {"INFINITY", kInfinity},
      {"-INFINITY", -kInfinity},
  };
  // A word must be the whole text and is compared ignoring case, so "inf" and "-Infinity" match
  // but " inf" does not.
  for (const auto& s : specials)
    if (std::strlen(s.word) == size_t(length) && compare_nocase(text, s.word, uint32_t(length)) == 0) return s.value;

  // Blanks, a sign, then digits with an optional point and exponent.
  const char* p = text;
  const char* end = text + length;
  while (p < end && is_space(*p)) ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  if (p == end || !(is_digit(*p) || *p == '.')) {
    *error = 1;
    return 0.0;
  }
  double value = 0.0;
  auto result = std::from_chars(p, end, value);
  // Trailing characters of any kind, blanks included, make the whole text an error.
  if (result.ptr != end || result.ec == std::errc::invalid_argument) {
    *error = 1;
    return 0.0;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small: the decimal exponent of the first significant
    // digit tells which.
    const char* mantissa_end = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    int64_t magnitude = 0;
    const char* dot = std::find(p, mantissa_end, '.');
    const char* first = std::find_if(p, mantissa_end, [](char c) { return c >= '1' && c <= '9'; });
    // magnitude is the power of ten just above the first nonzero digit: "123.4" gives 3 and
    // "0.001" gives -2; the exponent is then added, clamped at a billion so the sum cannot
    // overflow.
    magnitude = first < dot ? dot - first : dot - first + 1;
    if (mantissa_end < end) {
      const char* e = mantissa_end + 1;
      bool minus = *e == '-';
      if (*e == '-' || *e == '+') ++e;
      int64_t exponent = 0;
      for (; e < end; ++e) exponent = std::min<int64_t>(exponent * 10 + (*e - '0'), 1'000'000'000);
      magnitude += minus ? -exponent : exponent;
    }
    // Example: "1e400" gives 1 + 400 > 0, infinity with error 1; "1e-400" gives -399 and zero with
    // no error, and "-1e-400" gives negative zero.
    if (magnitude > 0) {
      *error = 1;
      return negative ? -kInfinity : kInfinity;
    }
    value = 0.0;
  }
  return negative ? -value : value;
}

int32_t parse_int(const char* text, int32_t length, int* error) {
  int ignored;
  if (!error) error = &ignored;
  *error = 0;
  if (length < 0) length = int32_t(std::strlen(text));
  if (length == 0) {
    *error = 1;
    return 0;
  }
  const char* p = text;
  const char* end = text + length;
  // Only '-' is taken as a sign; blanks and '+' are errors.
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;
  for (; p < end; ++p) {
    if (!is_digit(*p)) {
      *error = 1;
      return 0;
    }
    // Digits build up in unsigned 32-bit arithmetic, so "-2147483648" negates to the lowest
    // int32_t.
    value = value * 10 + uint32_t(*p - '0');
  }
  return int32_t(negative ? 0u - value : value);
}
