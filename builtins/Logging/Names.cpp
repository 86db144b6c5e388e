// The three name tables of TNBLogging as generated perfect hashes: the
// lookup2 hash of a word (without case, seed 256) picks a displacement byte
// whose XOR with the hash's low bits is the word's slot.
#include <cstring>

#include "builtins/Logging/Logging.h"
#include "framework/Hash.h"

namespace logging {

namespace {

struct Entry {
  int32_t value;
  int32_t length;
  const char* name;
};

// seed feeds the hash. The top bits (h >> shift) pick a displacement byte, mask keeps the low bits
// that are XORed with that byte, and highest is the last valid slot.
struct LogNameTable {
  uint32_t seed, mask, shift, highest;
  const Entry* entries;
  const uint8_t* displacement;
};

constexpr Entry kPriorities[] = {{1, 5, "emerg"}, {8, 5, "debug"}, {3, 4, "crit"},   {5, 7, "warning"},
                                 {7, 4, "info"},  {4, 3, "err"},   {6, 6, "notice"}, {2, 5, "alert"}};
constexpr uint8_t kPriorityDisplacement[] = {4, 0, 0, 0, 4, 0, 0, 4};

constexpr Entry kFacilities[] = {{1, 4, "user"},   {4, 6, "local2"}, {3, 6, "local1"},
                                 {9, 6, "local7"}, {7, 6, "local5"}, {6, 6, "local4"},
                                 {5, 6, "local3"}, {8, 6, "local6"}, {2, 6, "local0"}};
constexpr uint8_t kFacilityDisplacement[] = {3, 0, 0, 1, 0, 6, 0, 0, 0, 2, 0, 0, 0, 0, 0, 15};

constexpr Entry kOptions[] = {{16, 6, "nowait"}, {32, 6, "perror"}, {8, 6, "ndelay"},
                              {4, 6, "odelay"},  {1, 3, "pid"},     {2, 4, "cons"}};
constexpr uint8_t kOptionDisplacement[] = {0, 0, 0, 0, 1, 0, 6, 5};

// Priorities and options use the top 3 bits (8 displacement bytes) and 2 low bits; facilities use
// the top 4 bits (16 bytes) and 3 low bits.
constexpr LogNameTable kTables[] = {
    {256, 3, 29, 7, kPriorities, kPriorityDisplacement},
    {256, 7, 28, 8, kFacilities, kFacilityDisplacement},
    {256, 3, 29, 5, kOptions, kOptionDisplacement},
};

}  // namespace

int32_t log_name_lookup(NameTable which, const char* word, int32_t length) {
  const LogNameTable& table = kTables[int(which)];
  uint32_t h = lookup2_hash_nocase(word, uint32_t(length), table.seed);
  uint32_t slot = table.displacement[h >> table.shift] ^ (h & table.mask);
  // The XOR can land past the table's last entry, and no word maps there.
  if (slot > table.highest) return 0;
  const Entry& entry = table.entries[slot];
  // Every word hashes to some slot, so both the length and the case-blind name must match before
  // the entry's value is given.
  return entry.length == length && compare_nocase(entry.name, word, uint32_t(length)) == 0 ? entry.value : 0;
}

bool log_next_word(const char* text, int32_t* position, const char** word, int32_t* length) {
  const char* start = text + *position;
  // Runs of commas and blanks are skipped. For example, "crit, info" gives "crit" with position 4,
  // then "info" with position 10, then false.
  start += std::strspn(start, ", ");
  if (!*start) return false;
  *word = start;
  *length = int32_t(std::strcspn(start, ", "));
  *position = int32_t(start - text) + *length;
  return true;
}

}  // namespace logging
