// The clock and calendar conversions of Number.h on POSIX.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "framework/Number.h"

namespace {

// Conversions accept 1970-01-01T00:00:00Z .. 3000-12-31T23:59:59Z only,
// as the C library the system was designed on does.
constexpr int64_t kLatest = 32535215999;

// Shared by every conversion here: outside this range make_time gives -1, the _r forms a zeroed tm
// and the shared forms null.
bool in_range(int64_t seconds) { return seconds >= 0 && seconds <= kLatest; }

// Rounds down for positive b, where / alone truncates toward zero: floor_div(-1, 12) is 0 - 1 =
// -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0); }

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  // Years count from March so that the leap day ends each counted year; 1970-01-01 gives year
  // 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and 4 * 146097 + 135080 -
  // 719468 = 0.
  year -= month <= 2;
  int64_t era = floor_div(year, 400);
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

int64_t time_now() { return int64_t(std::time(nullptr)); }

int64_t make_time(struct tm* broken_down) {
  time_t seconds = mktime(broken_down);
  return in_range(seconds) ? int64_t(seconds) : -1;
}

int64_t make_time_local(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // Fields that do not fit a tm cannot be converted.
  if (year < INT32_MIN + 1900 || month == INT32_MIN) return -1;
  // Starts from the current local time so that every tm member is defined; tm_isdst -1 leaves
  // mktime to decide whether daylight saving applies.
  int64_t now = time_now();
  struct tm fields;
  platform_localtime_r(&now, &fields);
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return make_time(&fields);
}

// Calendar arithmetic, so that no local zone (and no daylight-saving gap)
// can shift the result; out-of-range fields carry over as in mktime.
int64_t make_time_utc(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  int64_t months = int64_t(month) - 1;
  // Month 13 becomes January of year + 1 and month 0 becomes December of year - 1; day, hour,
  // minute and second then carry over by plain addition, so day 0 is the last day of the month
  // before.
  int64_t days = days_from_civil(year + floor_div(months, 12), months - floor_div(months, 12) * 12 + 1, 1);
  int64_t seconds = (days + day - 1) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
  return in_range(seconds) ? seconds : -1;
}

void fill_local_time_info(LocalTimeInfo& info) {
  // Refreshes tzname and the zone that localtime_r uses from TZ; tm_wday 0 is Sunday, so weekday
  // runs from 1 (Sunday) to 7.
  tzset();
  platform_gettimeofday(&info.seconds, &info.microseconds);
  struct tm fields;
  platform_localtime_r(&info.seconds, &fields);
  info.second = fields.tm_sec;
  info.minute = fields.tm_min;
  info.hour = fields.tm_hour;
  info.day = fields.tm_mday;
  info.month = fields.tm_mon + 1;
  info.monthName = kMonthNames[fields.tm_mon];
  info.year = fields.tm_year + 1900;
  info.weekday = fields.tm_wday + 1;
  info.weekdayName = kWeekdayNames[fields.tm_wday];
  info.dayOfYear = fields.tm_yday + 1;
  info.daylightSaving = fields.tm_isdst;
  info.zoneName = tzname[fields.tm_isdst > 0 ? 1 : 0];
}

int32_t local_zone_offset_west() {
  // timezone, set by tzset, is in seconds west of UTC.
  tzset();
  return int32_t(timezone);
}

// Straight from the UTC clock, in 64 bits, at millisecond resolution.
int platform_gettimeofday(int64_t* seconds, int32_t* microseconds) {
  // 123456789 ns is cut to 123 ms and reported as 123000 microseconds.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = int64_t(now.tv_sec);
  *microseconds = int32_t(now.tv_nsec / 1000000 * 1000);
  return 0;
}

struct tm* platform_gmtime_r(const int64_t* seconds, struct tm* out) {
  time_t t = time_t(*seconds);
  // Never null: an out-of-range or unconvertible time yields an all-zero tm.
  if (!in_range(*seconds) || !gmtime_r(&t, out)) std::memset(out, 0, sizeof *out);
  return out;
}

struct tm* platform_localtime_r(const int64_t* seconds, struct tm* out) {
  time_t t = time_t(*seconds);
  if (!in_range(*seconds) || !localtime_r(&t, out)) std::memset(out, 0, sizeof *out);
  return out;
}

struct tm* platform_gmtime(const int64_t* seconds) {
  // The tm belongs to this function and is overwritten by its next call.
  static struct tm shared;
  time_t t = time_t(*seconds);
  return in_range(*seconds) ? gmtime_r(&t, &shared) : nullptr;
}

struct tm* platform_localtime(const int64_t* seconds) {
  static struct tm shared;
  time_t t = time_t(*seconds);
  return in_range(*seconds) ? localtime_r(&t, &shared) : nullptr;
}

int64_t platform_mktime(struct tm* broken_down) { return make_time(broken_down); }
