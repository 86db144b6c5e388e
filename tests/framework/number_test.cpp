/*
 * Tests the number and time helpers. `format_double` must produce fixed-point text without
 * exponents, and `format_int` decimal text, each returning a malloc'd buffer together with its
 * length and buffer size. `parse_double` and `parse_int` must accept only their exact grammars and
 * report rejections through an error flag. The `make_time_*` functions and the broken-down time
 * wrappers must confine results to 1970 through the end of 3000 and return -1 or a zeroed struct
 * outside that range. `ZoneScope` switches the process time zone for each block, so zone-dependent
 * results are checked under several offsets. Random sweeps compare against `std::to_chars`,
 * `parse_double` round trips and `timegm`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "framework/Number.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// These are quiet-NaN bit patterns that differ only in the sign bit, so the tests can check that
// "-NaN" keeps its sign.
const double kNaN = std::bit_cast<double>(0x7FF8000000000000ull);
const double kNegNaN = std::bit_cast<double>(0xFFF8000000000000ull);
constexpr int64_t kLatest = 32535215999;  // 3000-12-31T23:59:59Z

struct Formatted {
  std::string text;
  // Here length is the text length and size is the buffer size that format_double reports.
  int32_t length, size;
};

Formatted Format(double value, int32_t precision) {
  Formatted f{};
  // The caller owns the returned buffer. It is copied into the string before being released with
  // std::free.
  char* text = format_double(value, &f.length, &f.size, precision);
  f.text = text;
  std::free(text);
  return f;
}

std::string Zeros(int n) { return std::string(n, '0'); }

TEST(FormatDouble, WritesFixedPointWithTheShortestDigits) {
  const struct {
    double value;
    int32_t precision;
    std::string expected;
  } cases[] = {
      {0.0, -1, "0"},
      {-0.0, -1, "-0"},
      {100, -1, "100"},
      {0.1, -1, "0.1"},
      {1.0 / 3, -1, "0.3333333333333333"},
      {0.1 + 0.2, -1, "0.30000000000000004"},
      {-1.5, -1, "-1.5"},
      {1e-7, -1, "0.0000001"},
      {0.000123, -1, "0.000123"},
      {1e-20, -1, "0.00000000000000000001"},
      {1e-21, -1, "0"},  // nothing survives 20 decimals
      {-1e-21, -1, "-0"},
      {5e-324, -1, "0"},
      {1.23456789e-15, -1, "0.00000000000000123457"},  // rounded at the 20th decimal
      {1e21, -1, "1" + Zeros(21)},
      {1e23, -1, "1" + Zeros(23)},
      {1.2345678901234568e20, -1, "123456789012345680000"},
      {std::numeric_limits<double>::max(), -1, "17976931348623157" + Zeros(292)},
      {kInf, -1, "Infinity"},
      {-kInf, -1, "-Infinity"},
      {kNaN, -1, "NaN"},
      {kNegNaN, -1, "-NaN"},
      {kInf, 2, "Infinity"},
      {2.5, 2, "2.50"},
      {-1.5, 3, "-1.500"},
      {1.005, 2, "1.00"},  // the double lies below 1.005
      {0.125, 2, "0.12"},  // exactly halfway: to even
      {0.375, 2, "0.38"},
      {-0.001, 2, "-0.00"},
      {0.05, 1, "0.1"},
      {123.456, 1, "123.5"},
      {1.0 / 3, 20, "0.3333333333333333" + Zeros(4)},  // shortest digits, then padding
      {0.0, 3, "0.000"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.5, 0, "0"},
      {0.6, 0, "1"},
      {99.5, 0, "100"},
      {1e23, 0, "1" + Zeros(23)},
  };
  for (const auto& c : cases) {
    Formatted f = Format(c.value, c.precision);
    EXPECT_EQ(f.text, c.expected) << c.value << " precision " << c.precision;
    EXPECT_EQ(f.length, int32_t(c.expected.size())) << c.expected;
    EXPECT_GE(f.size, f.length + 1) << c.expected;  // the buffer holds text, sign and NUL
  }
}

TEST(FormatDouble, ReportsTheSizeOfItsBuffer) {
  // Decimals allowed + max(digits, point) + 3, one more for a point at 0
  // and one for the sign.
  EXPECT_EQ(Format(0.1, -1).size, 20 + 1 + 3 + 1);
  // For 100, the shortest digits are "1" with the point after 3 places, so max(1, 3) is 3, and
  // with no point at 0 and no sign the size is 20 + 3 + 3 = 26.
  EXPECT_EQ(Format(100, -1).size, 20 + 3 + 3);
  // At 2 decimals, 2.5 has digits "25" with the point after 1 place, so the size is 2 + max(2, 1)
  // + 3 = 7.
  EXPECT_EQ(Format(2.5, 2).size, 2 + 2 + 3);
  EXPECT_EQ(Format(-0.001, 2).size, 2 + 0 + 3 + 1);
}

// The oracle: the shortest digits that read back, placed in fixed notation
// when they need at most 20 decimals, else the exactly rounded 20-decimal
// form without its trailing zeros.
std::string Expected(double value) {
  // The buffer must hold the 20-decimal fixed form of the largest double: 309 integer digits, a
  // point and 20 decimals.
  char text[1200];
  auto r = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
  // The mantissa is everything before the 'e'. Its digits with the point removed are the shortest
  // significant digits, and the exponent places them.
  std::string mantissa(text, std::find(text, r.ptr, 'e'));
  int exponent = std::atoi(std::string(text + mantissa.size() + 1, r.ptr).c_str());
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string sign = std::signbit(value) ? "-" : "";
  int count = int(digits.size());
  // The left side is the number of decimals the shortest digits need. For 1.23456789e-15 that is 9
  // - 1 + 15 = 23, which is over 20, so the code falls to the rounded fixed form and gives
  // "0.00000000000000123457".
  if (count - 1 - exponent <= 20) {
    // This is an integer. For 1e23 the digits are "1" with exponent 23, so the result is "1"
    // followed by 23 zeros.
    if (exponent >= count - 1) return sign + digits + Zeros(exponent - count + 1);
    // The point falls inside the digits. For 123.456 the digits are "123456" with exponent 2, so
    // the result is "123.456".
    if (exponent >= 0) return sign + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    // The point falls before the digits. For 0.000123 the digits are "123" with exponent -4, so
    // the result is "0." then 3 zeros then "123".
    return sign + "0." + Zeros(-exponent - 1) + digits;
  }
  r = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, 20);
  std::string s(text, r.ptr);
  while (s.back() == '0') s.pop_back();
  // A value with nothing in 20 decimals, such as 1e-21, leaves "0." here and becomes "0", or "-0"
  // once the sign is added.
  if (s.back() == '.') s.pop_back();
  return sign + s;
}

TEST(FormatDouble, RoundTripsRandomDoublesThroughParseDouble) {
  // The fixed seed makes every run check the same 200000 values.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> exponent(-30, 30);
  for (int i = 0; i < 200000; ++i) {
    // Half random bit patterns (mostly huge or tiny), half ordinary magnitudes.
    double value = i % 2 ? std::bit_cast<double>(rng())
                         : std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1);
    // NaNs are skipped because the oracle would pass their text to fabs formatting and equality
    // checks would always fail.
    if (std::isnan(value)) continue;
    Formatted f = Format(value, -1);
    ASSERT_EQ(f.text, Expected(value)) << std::bit_cast<uint64_t>(value);
    ASSERT_EQ(f.text.find_first_of("eE"), std::string::npos);
    int error = -1;
    // The arguments are the exact text length and a buffer size one larger, which covers the NUL.
    double back = parse_double(f.text.c_str(), f.length, f.length + 1, &error);
    ASSERT_EQ(error, 0) << f.text;
    // At or above 1e-3, 17 significant digits need at most 20 decimals, so the text holds every
    // digit and must read back exactly. Smaller values may be cut at the 20th decimal, so only the
    // error flag is checked for them.
    if (std::fabs(value) >= 1e-3) {
      ASSERT_EQ(back, value) << f.text;
    }
  }
}

// The size reported is always length + 1, INT32_MIN is written without overflow, and null
// out-pointers are accepted.
TEST(FormatInt, WritesDecimalWithLengthAndSize) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-12, "-12"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases) {
    int32_t length = -1, size = -1;
    char* text = format_int(c.value, &length, &size);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(length, int32_t(std::strlen(c.text)));
    EXPECT_EQ(size, length + 1);
    std::free(text);
  }
  char* text = format_int(5, nullptr, nullptr);
  EXPECT_STREQ(text, "5");
  std::free(text);
}

// A length of -1 reads up to the NUL. Rejected text yields 0 with error 1, except that overflow
// yields a signed infinity with error 1. Underflow and the empty string give 0 without an error.
// Leading whitespace is allowed but trailing text is not, and "+" is accepted before digits but
// not before "INF".
TEST(ParseDouble, AcceptsOnlyTheWholeDecimalGrammar) {
  const struct {
    const char* text;
    double value;
    int error;
  } cases[] = {
      {"", 0, 0},
      {"0", 0, 0},
      {"1.5", 1.5, 0},
      {"-2.5e3", -2500, 0},
      {"+5", 5, 0},
      {"1.", 1, 0},
      {".5", 0.5, 0},
      {"00012", 12, 0},
      {"1E5", 1e5, 0},
      {"1e-5", 1e-5, 0},
      {" \t\n1", 1, 0},
      {"0.1", 0.1, 0},
      {"123456789012345678901234567890", 1.2345678901234568e29, 0},
      {"inf", kInf, 0},
      {"Infinity", kInf, 0},
      {"-INF", -kInf, 0},
      {"-infinity", -kInf, 0},
      {"1e400", kInf, 1},
      {"-1e400", -kInf, 1},
      {"0.0000001e309", 1e302, 0},
      {"1e-400", 0, 0},  // too small: zero, not an error
      {"+INF", 0, 1},
      {" inf", 0, 1},
      {"infinit", 0, 1},
      {"nan(1)", 0, 1},
      {"1x", 0, 1},
      {"1 ", 0, 1},
      {"1,5", 0, 1},
      {"0x10", 0, 1},
      {"0x1p3", 0, 1},
      {".", 0, 1},
      {"-", 0, 1},
      {" ", 0, 1},
      {"e5", 0, 1},
      {"1e", 0, 1},
      {"1e+", 0, 1},
      {"+-5", 0, 1},
      {"--5", 0, 1},
  };
  for (const auto& c : cases) {
    int error = -1;
    double value = parse_double(c.text, -1, int32_t(std::strlen(c.text)) + 1, &error);
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// A null error pointer is accepted. The NaN sign is kept in the bit pattern, and "-0" keeps the
// sign of zero.
TEST(ParseDouble, ReadsNaNsWithTheirSign) {
  for (const char* text : {"nan", "NaN", "NAN"})
    EXPECT_EQ(std::bit_cast<uint64_t>(parse_double(text, -1, 4, nullptr)), 0x7FF8000000000000ull) << text;
  EXPECT_EQ(std::bit_cast<uint64_t>(parse_double("-nan", -1, 5, nullptr)), 0xFFF8000000000000ull);
  EXPECT_TRUE(std::signbit(parse_double("-0", -1, 3, nullptr)));
}

TEST(ParseDouble, ReadsExactlyLengthBytesOfAnUnterminatedText) {
  const char text[] = {'1', '.', '5', '7', 'x'};  // no NUL anywhere
  int error = -1;
  // With length 3 only "1.5" is read, so the '7' and 'x' after it are never looked at.
  EXPECT_EQ(parse_double(text, 3, 3, &error), 1.5);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(parse_double(text, 5, 5, &error), 0.0);
  EXPECT_EQ(error, 1);
  const char with_nul[] = "1\0002";
  // The NUL lies inside the given length of 3, so it counts as a bad character and does not end
  // the text.
  EXPECT_EQ(parse_double(with_nul, 3, 4, &error), 0.0);
  EXPECT_EQ(error, 1);
}

// A lone "-" reads as 0 without an error. Overflow wraps modulo 2^32, so 4294967297 (2^32 + 1)
// gives 1 and 2147483648 gives INT32_MIN. An explicit length of 2 reads only "12" from "12345".
TEST(ParseInt, ReadsAnOptionalMinusAndDigitsOnly) {
  const struct {
    const char* text;
    int32_t length;
    int32_t value;
    int error;
  } cases[] = {
      {"-12", -1, -12, 0},
      {"0", -1, 0, 0},
      {"-", -1, 0, 0},
      {"", -1, 0, 1},
      {"12a", -1, 0, 1},
      {"+12", -1, 0, 1},
      {" 12", -1, 0, 1},
      {"12 ", -1, 0, 1},
      {"--1", -1, 0, 1},
      {"4294967297", -1, 1, 0},
      {"2147483648", -1, INT32_MIN, 0},
      {"-2147483648", -1, INT32_MIN, 0},
      {"12345", 2, 12, 0},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(parse_int(c.text, c.length, &error), c.value) << '"' << c.text << '"';
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_int("42", -1, nullptr), 42);
}

// Pins TZ for one test and restores the previous zone afterwards.
class ZoneScope {
public:
  // The current TZ value is kept only if one was set, so the destructor can tell "restore this
  // value" from "unset". tzset makes the C library reload the zone after each change.
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      saved = old;
      had = true;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::string saved;
  bool had = false;
};

// These zones have varied UTC offsets and daylight-saving rules, so any dependence on the local
// zone shows up as a failure.
const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"};

// make_time_utc must return the same value under every zone. Out-of-range fields are normalized
// first: month 13 of 1970 is January 1971, which is 365 × 86400 = 31536000, and day 0 of March
// 1970 is 28 February, which is 58 × 86400 = 5011200. Results before 1970 or after 3000 give -1.
TEST(MakeTimeUtc, IsCalendarArithmeticInEveryZone) {
  const struct {
    int32_t year, month, day, hour, minute, second;
    int64_t expected;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2000, 2, 29, 12, 0, 0, 951825600},
      {2024, 3, 31, 2, 30, 0, 1711852200},  // inside Berlin's spring-forward gap
      {2024, 10, 27, 2, 30, 0, 1729996200},  // inside Berlin's repeated hour
      {3000, 12, 31, 23, 59, 59, kLatest},
      {1970, 13, 1, 0, 0, 0, 31536000},       // month 13: January of the next year
      {1970, 3, 0, 0, 0, 0, 5011200},         // day 0: the last day of February
      {2024, 0, 1, 0, 0, 0, 1701388800},      // month 0: December before
      {2001, -11, 1, 0, 0, 0, 946684800},
      {1970, 1, 1, 25, 61, 61, 93721},
      {1971, 1, 1, 0, 0, -1, 31535999},
      {1969, 12, 31, 23, 59, 59, -1},         // before 1970
      {1970, 1, 1, 0, 0, -1, -1},
      {3001, 1, 1, 0, 0, 0, -1},              // after 3000
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, -1},
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, -1},
  };
  for (const char* zone : kZones) {
    ZoneScope scope(zone);
    for (const auto& c : cases)
      EXPECT_EQ(make_time_utc(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
          << zone << " " << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
          << c.second;
  }
}

TEST(MakeTimeUtc, NormalizesFieldsAsTheCLibraryDoes) {
  ZoneScope scope("UTC");
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    struct tm fields {};
    // Years from 1960 to 3059 and fields well outside their normal ranges exercise both range
    // limits and the normalization.
    fields.tm_year = int(rng() % 1100) + 60;
    fields.tm_mon = int(rng() % 40) - 14;
    fields.tm_mday = int(rng() % 80) - 20;
    fields.tm_hour = int(rng() % 60) - 15;
    fields.tm_min = int(rng() % 200) - 70;
    fields.tm_sec = int(rng() % 200) - 70;
    // timegm normalizes the struct in place, so it gets a copy and the original fields still hold
    // the raw values passed to make_time_utc.
    struct tm copy = fields;
    time_t expected = timegm(&copy);
    // A reference value outside 1970 through kLatest is mapped to -1, the value make_time_utc
    // reports for out-of-range times.
    if (expected < 0 || expected > kLatest) expected = -1;
    ASSERT_EQ(make_time_utc(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                            fields.tm_sec),
              int64_t(expected));
  }
}

TEST(MakeTimeLocal, ConvertsLocalWallClockTime) {
  {
    ZoneScope scope("UTC");
    EXPECT_EQ(make_time_local(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(make_time_local(2024, 7, 1, 12, 0, 0), make_time_utc(2024, 7, 1, 12, 0, 0));
  }
  ZoneScope scope("Europe/Berlin");
  EXPECT_EQ(make_time_local(2024, 7, 1, 12, 0, 0), make_time_utc(2024, 7, 1, 10, 0, 0));  // summer time
  EXPECT_EQ(make_time_local(2024, 1, 1, 12, 0, 0), make_time_utc(2024, 1, 1, 11, 0, 0));
  // Month 13 of 2024 normalizes to January 2025, and 01:00 in Berlin winter time is 00:00 UTC.
  EXPECT_EQ(make_time_local(2024, 13, 1, 1, 0, 0), make_time_utc(2025, 1, 1, 0, 0, 0));
  // Midnight in Berlin on 1 January 1970 is 23:00 UTC on the day before, which lies before the
  // range.
  EXPECT_EQ(make_time_local(1970, 1, 1, 0, 0, 0), -1);  // 1969 in UTC
  EXPECT_EQ(make_time_local(INT32_MIN, INT32_MIN, 1, 0, 0, 0), -1);
  struct tm fields {};
  fields.tm_year = 124;
  fields.tm_mon = 0;
  fields.tm_mday = 32;  // normalized in place
  // A value of -1 leaves the daylight-saving decision to the library. January 32 at 00:00
  // normalizes to 1 February 00:00 CET, which is 31 January 23:00 UTC, expressed here as hour -1
  // of 1 February.
  fields.tm_isdst = -1;
  EXPECT_EQ(make_time(&fields), make_time_utc(2024, 2, 1, -1, 0, 0));
  EXPECT_EQ(fields.tm_mon, 1);
  EXPECT_EQ(fields.tm_mday, 1);
}

TEST(BrokenDownTime, RejectsTimesBefore1970AndAfter3000) {
  ZoneScope scope("Europe/Berlin");
  struct Case {
    int64_t seconds;
    int year;  // tm_year, 0 when the conversion fails
    int hour_utc;
  } cases[] = {{0, 70, 0}, {86400 + 3600 * 5, 70, 5}, {kLatest, 1100, 23}, {-1, 0, 0}, {kLatest + 1, 0, 0},
               {INT64_MIN, 0, 0}};
  for (const auto& c : cases) {
    struct tm out;
    // Filling with 0x55 makes any field the call leaves untouched fail the checks. Out-of-range
    // inputs must still return `out`, but with tm_year and tm_mday zeroed.
    std::memset(&out, 0x55, sizeof out);
    EXPECT_EQ(platform_gmtime_r(&c.seconds, &out), &out);
    EXPECT_EQ(out.tm_year, c.year) << c.seconds;
    EXPECT_EQ(out.tm_hour, c.hour_utc) << c.seconds;
    EXPECT_EQ(out.tm_mday != 0, c.year != 0) << c.seconds;
    std::memset(&out, 0x55, sizeof out);
    platform_localtime_r(&c.seconds, &out);
    EXPECT_EQ(out.tm_mday != 0, c.year != 0) << c.seconds;
    if (c.year) {
      // Every in-range case falls in winter, so Berlin is one hour ahead of UTC.
      EXPECT_EQ(out.tm_hour, (c.hour_utc + 1) % 24) << c.seconds;  // CET
    }
    // The non-reentrant forms signal an out-of-range time by returning null instead.
    EXPECT_EQ(platform_gmtime(&c.seconds) != nullptr, c.year != 0);
    EXPECT_EQ(platform_localtime(&c.seconds) != nullptr, c.year != 0);
  }
}

TEST(Clock, ReadsTheUtcClockWhateverTheZone) {
  for (const char* zone : kZones) {
    ZoneScope scope(zone);
    int64_t before = time_now();
    int64_t seconds = 0;
    int32_t microseconds = -1;
    // The reading must lie between two time_now calls under every zone, so it is a UTC count and
    // not a local one.
    EXPECT_EQ(platform_gettimeofday(&seconds, &microseconds), 0);
    int64_t after = time_now();
    EXPECT_GE(seconds, before) << zone;
    EXPECT_LE(seconds, after) << zone;
    EXPECT_GE(microseconds, 0);
    EXPECT_LT(microseconds, 1000000);
    // Microseconds are whole multiples of 1000, so the clock is read with millisecond resolution.
    EXPECT_EQ(microseconds % 1000, 0);
  }
}

TEST(Clock, FillsLocalTimeInfoFromOneReading) {
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
    ZoneScope scope(zone);
    LocalTimeInfo info{};
    // All fields come from one reading of `info.seconds`, so converting that same value with
    // platform_localtime_r must reproduce each of them.
    fill_local_time_info(info);
    struct tm fields;
    platform_localtime_r(&info.seconds, &fields);
    EXPECT_EQ(info.year, fields.tm_year + 1900);
    EXPECT_EQ(info.month, fields.tm_mon + 1);
    EXPECT_EQ(info.day, fields.tm_mday);
    EXPECT_EQ(info.hour * 3600 + info.minute * 60 + info.second,
              fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec);
    // The weekday, day of year and month are 1-based, while the matching tm fields are 0-based.
    EXPECT_EQ(info.weekday, fields.tm_wday + 1);
    EXPECT_EQ(info.dayOfYear, fields.tm_yday + 1);
    EXPECT_STREQ(info.monthName, months[info.month - 1]);
    EXPECT_STREQ(info.weekdayName, days[info.weekday - 1]);
    EXPECT_EQ(info.daylightSaving, fields.tm_isdst);
    // tzname[1] holds the daylight-saving zone name and tzname[0] the standard one.
    EXPECT_STREQ(info.zoneName, tzname[info.daylightSaving > 0]);
  }
  ZoneScope scope("Europe/Berlin");
  LocalTimeInfo info{};
  fill_local_time_info(info);
  EXPECT_STREQ(info.zoneName, info.daylightSaving ? "CEST" : "CET");
}

}  // namespace
