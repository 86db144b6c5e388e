// TNBTime: Unix times broken down into calendar fields in the local zone or a
// fixed zone of whole hours, calendar fields made into Unix times, and the
// local zone's offset, with its function table.
#include <ctime>

#include "builtins/binding/BuiltinBody.h"
#include "framework/Hash.h"
#include "framework/Number.h"

namespace timelib {

namespace {

TnVariable* parameter(TnVariableHash* parameters, int32_t i) { return tnVariableHash_Index(parameters, i); }
int32_t integer(TnVariableHash* parameters, int32_t i) { return tnVariable_Value_Integer(parameter(parameters, i)); }

// "local" in any letter case selects the local zone.
bool is_local(TnVariable* zone) {
  int32_t length = 0;
  const char* text = tnVariable_Value(zone, &length);
  return length == 5 && compare_nocase(text, "local", 5) == 0;
}

// 32-bit arithmetic, as times are 32-bit values here.
int32_t wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// The fields of timet in the zone; all 0 when the conversion fails.
struct tm broken_down(TnVariableHash* parameters) {
  int32_t timet = integer(parameters, 0);
  TnVariable* zone = parameter(parameters, 1);
  struct tm fields;
  if (is_local(zone)) {
    int64_t t = timet;
    platform_localtime_r(&t, &fields);
  } else {
    int64_t t = wrap(int64_t(timet) + int64_t(wrap(int64_t(tnVariable_Value_Integer(zone)) * 3600)));
    platform_gmtime_r(&t, &fields);
  }
  return fields;
}

}  // namespace

}  // namespace timelib

using namespace timelib;

// Each breakdown builtin: its field plus the offset that makes it count from 1 (or 1900).
#define TIME_FIELDS(X)                                                                       \
  X(time_t_year, tm_year, 1900) X(time_t_month, tm_mon, 1) X(time_t_dayofweek, tm_wday, 1) \
  X(time_t_hour, tm_hour, 0) X(time_t_min, tm_min, 0) X(time_t_sec, tm_sec, 0)             \
  X(time_t_dayofmonth, tm_mday, 0) X(time_t_dayofyear, tm_yday, 1)

#define TIME_FIELD_BODY(name, field, offset)                                           \
  TARN_EXPORT TARN_BODY(bi_##name) {                                                   \
    return tnVariable_SetValue_Integer(result, broken_down(parameters).field + offset), 0; \
  }
TIME_FIELDS(TIME_FIELD_BODY)
#undef TIME_FIELD_BODY

// The local offset from UTC in whole hours, daylight saving included,
// truncated toward zero.
TARN_EXPORT TARN_BODY(bi_timezone) {
  int64_t now = time_now();
  struct tm fields;
  platform_localtime_r(&now, &fields);
  int32_t west = local_zone_offset_west();
  if (fields.tm_isdst > 0) west -= 3600;
  return tnVariable_SetValue_Integer(result, west / -3600), 0;
}

// The Unix time of calendar fields (month 1-12) in the zone, normalized as
// mktime does; -1 when the time is not representable.
TARN_EXPORT TARN_BODY(bi_mktime_t) {
  int32_t year = integer(parameters, 0), month = integer(parameters, 1), day = integer(parameters, 2);
  int32_t hours = integer(parameters, 3), minutes = integer(parameters, 4), seconds = integer(parameters, 5);
  TnVariable* zone = parameter(parameters, 6);
  int64_t t;
  if (is_local(zone)) {
    t = make_time_local(year, month, day, hours, minutes, seconds);
  } else {
    t = make_time_utc(year, month, day, hours, minutes, seconds);
    if (t != -1) t -= int64_t(tnVariable_Value_Integer(zone)) * 3600;
  }
  return tnVariable_SetValue_Integer(result, wrap(t)), 0;
}

namespace {

using binding::row;

constexpr BuiltinFunction functions[] = {
    row<"time_t_year", "timet", "time_zone">(bi_time_t_year),
    row<"time_t_month", "timet", "time_zone">(bi_time_t_month),
    row<"time_t_dayofweek", "timet", "time_zone">(bi_time_t_dayofweek),
    row<"time_t_hour", "timet", "time_zone">(bi_time_t_hour),
    row<"time_t_min", "timet", "time_zone">(bi_time_t_min),
    row<"time_t_sec", "timet", "time_zone">(bi_time_t_sec),
    row<"time_t_dayofmonth", "timet", "time_zone">(bi_time_t_dayofmonth),
    row<"time_t_dayofyear", "timet", "time_zone">(bi_time_t_dayofyear),
    row<"timezone">(bi_timezone),
    row<"mktime_t", "year", "month", "dayofmonth", "hours", "minutes", "seconds", "timezone">(bi_mktime_t),
    binding::end_of_table,
};

static_assert(sizeof functions / sizeof functions[0] == 11);

const BuiltinFunctionTable table = {1, functions};

}  // namespace

TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
