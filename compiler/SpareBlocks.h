// Freed blocks of one record type, kept for reuse: the expression records
// and their stack nodes are pushed and popped once per operator and
// subexpression, and the general allocator was a tenth of the compiler's time.
#pragma once

#include <cstddef>
#include <new>

namespace compiler {

template <typename T>
class SpareBlocks {
public:
  static void* Take() {
    if (!spare) return ::operator new(sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T));
    void* block = spare;
    spare = *static_cast<void**>(block);
    return block;
  }
  static void Give(void* block) {
    if (!block) return;
    *static_cast<void**>(block) = spare;
    spare = block;
  }

private:
  // One list per thread: a block never passes between two compiles running at once.
  static inline thread_local void* spare = nullptr;
};

}  // namespace compiler
