// Fuzz target: the runtime log through the log reader, read in small blocks
// so that lines and line ends straddle block boundaries.
#include <cstddef>
#include <cstdint>

#include "framework/LogFile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the block size, the rest is the log.
  int32_t block = size ? 1 + data[0] % 64 : 16;
  fuzz::Input input(size ? data + 1 : data, size ? size - 1 : 0);
  LogFile log(nullptr, block);
  log.Attach(input.Open());
  uint64_t sum = 0;
  while (LogRecord* record = log.Next())
    sum += uint64_t(record->line) + uint64_t(record->kind) + record->sourceFile.length + record->function.length;
  return sum == UINT64_MAX;
}
