// Numbers to text and back (C locale always), the clock, and calendar
// fields to seconds since 1970.
#pragma once

#include <cstdint>
#include <ctime>

// Text results are malloc'ed, NUL-terminated and freed by the caller; length
// (without the NUL) and size (of the buffer) are reported when asked for.

// Fixed point, never an exponent: the shortest digits that read back, at most
// 20 decimals (precision -1), exactly precision decimals (> 0) or none (0).
char* format_double(double value, int32_t* length, int32_t* size, int32_t precision);
char* format_int(int32_t value, int32_t* length, int32_t* size);

// The whole text must be a decimal number (or nan/inf/infinity, optionally
// negative); *error is 1 when it is not, or when the value overflows.
double parse_double(const char* text, int32_t length, int32_t capacity, int* error);
// Optional '-' and decimal digits; wraps modulo 2^32.
int32_t parse_int(const char* text, int32_t length, int* error);

// Decimal digits of value into buffer (512 bytes), correctly rounded to at
// most ndigits places after the point, or fewer when a shorter string reads
// back (mode 5, the only mode). Returns the digit count; the point sits
// before digit *decimal_point (9999 for "Infinity" and "NaN").
int32_t dtoa(char* buffer, double value, int mode, int ndigits, int* decimal_point, int* sign);

struct LocalTimeInfo {
  int64_t seconds;
  int32_t microseconds;
  int32_t second;
  int32_t minute;
  int32_t hour;
  int32_t day;
  int32_t month;  // 1-12
  const char* monthName;
  int32_t year;     // full year
  int32_t weekday;  // 1-7, Sunday 1
  const char* weekdayName;
  int32_t dayOfYear;  // 1-366
  int32_t daylightSaving;
  const char* zoneName;
};

int64_t time_now();
// Local broken-down time to seconds, normalizing the fields; -1 outside
// 1970-01-01T00:00:00Z .. 3000-12-31T23:59:59Z.
int64_t make_time(struct tm* broken_down);
int64_t make_time_local(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
int64_t make_time_utc(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
void fill_local_time_info(LocalTimeInfo& info);
// The local zone's standard offset in seconds west of UTC, as the C library keeps it.
int32_t local_zone_offset_west();

int platform_gettimeofday(int64_t* seconds, int32_t* microseconds);
struct tm* platform_gmtime(const int64_t* seconds);
struct tm* platform_localtime(const int64_t* seconds);
struct tm* platform_gmtime_r(const int64_t* seconds, struct tm* out);
struct tm* platform_localtime_r(const int64_t* seconds, struct tm* out);
int64_t platform_mktime(struct tm* broken_down);
