// TNBTime through the test host: its table, the breakdowns in fixed zones and
// in two pinned local zones (one with daylight saving) against Python's time
// and calendar modules, mktime_t both ways, the zone offset, and the range
// outside which conversions fail.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"
#include "tests/support/BuiltinPage.h"
#include "tests/support/RunProgram.h"

namespace {

using testhost::Arguments;

// The library under test, loaded by both the fixture and the table test.
const std::string kLibrary = TARN_LIB_DIR "/TNBTime.so";

// The eight breakdown functions, in the order the table lists them and the Python fields function
// prints them.
const char* const kFields[] = {"time_t_year", "time_t_month", "time_t_dayofweek", "time_t_hour",
                               "time_t_min",  "time_t_sec",   "time_t_dayofmonth", "time_t_dayofyear"};

// The eight fields as the builtins number them, printed by Python for a
// struct_time st: year, month, Sunday-first weekday, hour, minute, second,
// day of month, day of year.
const char kPythonFields[] =
    "def fields(st):\n"
    "    print(st.tm_year, st.tm_mon, (st.tm_wday + 1) % 7 + 1, st.tm_hour, st.tm_min, st.tm_sec, st.tm_mday,"
    " st.tm_yday)\n";

// Runs the script with TZ as its only environment setting and returns its output lines; a nonzero
// exit status fails the test.
std::vector<std::string> python(const std::string& script, const std::string& zone) {
  auto outcome = test::run_program("/usr/bin/python3", {"python3", "-c", script}, {"TZ=" + zone});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  std::vector<std::string> lines;
  std::istringstream in(outcome.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test may change TZ. The fixture saves the value it found and restores or unsets it in
// TearDown, followed by tzset, so later tests see the original zone.
class Time : public ::testing::Test {
protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    saved = zone ? zone : "";
    hadZone = zone != nullptr;
    ASSERT_EQ(program.Load(kLibrary), 1) << program.Error();
  }
  void TearDown() override {
    if (hadZone) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // setenv alone does not change what the C library's local-time conversions use; tzset makes them
  // reread TZ.
  void PinZone(const std::string& zone) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  // A null result is recorded as a failure and read as 0, so the test continues.
  int32_t Integer(const char* name, Arguments& arguments) {
    Variable* result = program.Call(name, arguments);
    EXPECT_NE(result, nullptr) << name;
    return result ? result->Value_Integer() : 0;
  }
  // The eight fields of t in the zone, space-separated.
  std::string Fields(int32_t t, const std::string& zone) {
    std::string out;
    for (const char* name : kFields) {
      Arguments args;
      args.Integer(t).Text(zone);
      // For t = 0 in zone "0" this builds "1970 1 5 0 0 0 1 1".
      out += (out.empty() ? "" : " ") + std::to_string(Integer(name, args));
    }
    return out;
  }

  testhost::Program program;
  std::string saved;
  bool hadZone = false;
};

// Checks the exported table directly: the eight field functions, each with parameters timet and
// time_zone, then timezone with none, then mktime_t with seven, then an entry with a null name
// that ends it.
TEST(TimeTable, FunctionsInOrder) {
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(library, "tarn_function_table"))();
  EXPECT_EQ(table->version, 1);
  const BuiltinFunction* f = table->functions;
  for (const char* name : kFields) {
    ASSERT_STREQ(f->name, name);
    ASSERT_EQ(f->parameterCount, 2);
    EXPECT_STREQ(f->parameters[0].name, "timet");
    EXPECT_STREQ(f->parameters[1].name, "time_zone");
    // 9 is the length of "time_zone".
    EXPECT_EQ(f->parameters[1].nameLength, 9);
    // Each entry points at the exported symbol named with the prefix bi_.
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(library, (std::string("bi_") + name).c_str()));
    ++f;
  }
  EXPECT_STREQ(f->name, "timezone");
  EXPECT_EQ(f->parameterCount, 0);
  EXPECT_EQ(f->parameters, nullptr);
  ++f;
  EXPECT_STREQ(f->name, "mktime_t");
  const char* names[] = {"year", "month", "dayofmonth", "hours", "minutes", "seconds", "timezone"};
  ASSERT_EQ(f->parameterCount, 7);
  for (int i = 0; i < 7; i++) {
    EXPECT_STREQ(f->parameters[i].name, names[i]);
    EXPECT_EQ(f->parameters[i].nameLength, int32_t(std::strlen(names[i])));
  }
  EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(library, "bi_mktime_t"));
  // The table ends with an entry whose name is null.
  EXPECT_EQ((++f)->name, nullptr);
  dlclose(library);
}

// Fixed zones: the instant moved by whole hours, then broken down as UTC.
TEST_F(Time, FixedZonesAgreeWithPythonGmtime) {
  // Pairs of an instant and a zone in whole hours.
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 0}, {86400, -5}, {0, -5}, {-1, 0}, {951782400, 3}, {2147483647, 0}, {1700000000, 13}, {1700000000, -12},
      {2147483647, 1},  // beyond 2038 in 32 bits: wraps negative and fails
  };
  std::string script = "import time\n" + std::string(kPythonFields);
  for (auto [t, zone] : cases) {
    // The shift is added in 32 bits, as the builtins do. For example, 2147483647 plus one hour
    // (3600) wraps to -2147480049.
    int64_t shifted = int32_t(uint32_t(t) + uint32_t(zone * 3600));
    // A negative shifted instant fails, and every field function then gives the values in this
    // row.
    script += shifted < 0 ? "print('1900 1 1 0 0 0 0 1')\n"
                          : "fields(time.gmtime(" + std::to_string(shifted) + "))\n";
  }
  std::vector<std::string> expected = python(script, "UTC");
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(Fields(cases[i].first, std::to_string(cases[i].second)), expected[i])
        << cases[i].first << " at " << cases[i].second;
  // The first instant of 1970 was a Thursday, 5 when counting from Sunday as 1.
  EXPECT_EQ(Fields(0, "0"), "1970 1 5 0 0 0 1 1");
  // Zone -5 moves instant 0 before 1970, so the conversion fails.
  EXPECT_EQ(Fields(0, "-5"), "1900 1 1 0 0 0 0 1");
  // A zone that is not a number acts as zone 0.
  EXPECT_EQ(Fields(0, "not a number"), "1970 1 5 0 0 0 1 1");
}

TEST_F(Time, LocalZonesAgreeWithPythonLocaltime) {
  // The list includes pairs one hour apart, 1710054000 and 1710057600 as well as 1730613600 and
  // 1730617200.
  const std::vector<int32_t> times = {0, 1710054000, 1710057600, 1730613600, 1730617200, 1719835200, 2000000000};
  for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    PinZone(zone);
    std::string script = "import time\n" + std::string(kPythonFields);
    for (int32_t t : times) script += "fields(time.localtime(" + std::to_string(t) + "))\n";
    // The last line Python prints is the current offset from UTC in hours, with daylight saving
    // counted, and it is compared with the timezone builtin.
    script += "st = time.localtime()\nz = time.timezone - (3600 if st.tm_isdst > 0 else 0)\nprint(int(z / -3600))\n";
    std::vector<std::string> expected = python(script, zone);
    ASSERT_EQ(expected.size(), times.size() + 1);
    for (size_t i = 0; i < times.size(); i++) {
      EXPECT_EQ(Fields(times[i], "local"), expected[i]) << times[i];
      // "LOCAL" is taken like "local", so the word is matched regardless of case.
      EXPECT_EQ(Fields(times[i], "LOCAL"), expected[i]) << times[i];
    }
    Arguments none;
    EXPECT_EQ(std::to_string(Integer("timezone", none)), expected.back());
    // Near-misses of "local" are zones of 0 hours.
    for (const char* word : {"loc", "localtime"}) EXPECT_EQ(Fields(3600, word), Fields(3600, "0")) << word;
  }
}

TEST_F(Time, MktimeAgreesWithPython) {
  struct Case {
    int32_t year, month, day, hour, minute, second;
  };
  // Some rows hold fields out of their usual range (month 13, day 0, hour 25, minute and second
  // 61), which must carry over as Python's mktime and utc do.
  const std::vector<Case> cases = {
      {1970, 1, 1, 0, 0, 0},   {2024, 3, 10, 2, 30, 0},  {2024, 11, 3, 1, 30, 0}, {2000, 2, 29, 12, 0, 0},
      {2023, 13, 1, 0, 0, 0},  {2023, 3, 0, 0, 0, 0},    {2024, 1, 31, 25, 61, 61}, {2037, 12, 31, 23, 59, 59},
  };
  for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    PinZone(zone);
    // timegm takes months 1-12 only: the month carries into the year first,
    // the other fields add up as seconds.
    std::string script =
        "import time, calendar\n"
        "def utc(y, mo, d, h, mi, s):\n"
        "    return calendar.timegm((y + (mo - 1) // 12, (mo - 1) % 12 + 1, 1, 0, 0, 0)) + (d - 1) * 86400 + "
        "h * 3600 + mi * 60 + s\n"
        "def ranged(t):\n"  // conversions fail before 1970 and after 3000
        "    return t if 0 <= t <= 32535215999 else -1\n";
    for (const Case& c : cases) {
      std::string fields = std::to_string(c.year) + ", " + std::to_string(c.month) + ", " + std::to_string(c.day) +
                           ", " + std::to_string(c.hour) + ", " + std::to_string(c.minute) + ", " +
                           std::to_string(c.second);
      // An isdst of -1 lets mktime decide whether daylight saving applies. Each line holds the
      // local result, then the zone-0 result, with results outside the range shown as -1.
      script += "print(ranged(int(time.mktime((" + fields + ", 0, 0, -1)))), ranged(utc(" + fields + ")))\n";
    }
    std::vector<std::string> expected = python(script, zone);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
      const Case& c = cases[i];
      std::string got;
      for (const char* where : {"local", "0"}) {
        Arguments args;
        args.Integer(c.year).Integer(c.month).Integer(c.day).Integer(c.hour).Integer(c.minute).Integer(c.second);
        args.Text(where);
        // The results for "local" and zone "0" are joined as Python prints them.
        got += (got.empty() ? "" : " ") + std::to_string(Integer("mktime_t", args));
      }
      EXPECT_EQ(got, expected[i]) << c.year << "-" << c.month << "-" << c.day;
    }
  }
}

TEST_F(Time, MktimeShiftsByTheZoneAndFailsOutsideTheRange) {
  // With UTC0 pinned, "local" behaves like zone 0 in the last two cases.
  PinZone("UTC0");
  struct Case {
    std::vector<int32_t> fields;
    const char* zone;
    int32_t expected;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0}, "0", 0},        {{1970, 1, 1, 1, 0, 0}, "1", 0},
      {{1970, 1, 1, 0, 0, 0}, "-5", 18000},  {{1969, 12, 31, 23, 59, 59}, "0", -1},
      {{3001, 1, 1, 0, 0, 0}, "0", -1},      {{3000, 12, 31, 23, 59, 59}, "0", int32_t(uint32_t(32535215999LL))},
      {{1969, 12, 31, 23, 59, 59}, "local", -1}, {{3001, 1, 1, 0, 0, 0}, "local", -1},
  };
  for (const Case& c : cases) {
    Arguments args;
    for (int32_t f : c.fields) args.Integer(f);
    args.Text(c.zone);
    EXPECT_EQ(Integer("mktime_t", args), c.expected) << c.fields[0] << " " << c.zone;
  }
}

}  // namespace

namespace {

TEST(TimePage, Tnc1CompilesCallsOfEveryFunction) {
  // Checks that a template calling each function of the library compiles.
  test::expect_every_function_compiles(kLibrary);
}

}  // namespace
