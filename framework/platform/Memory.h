// The heap's pages, on the GNU C library.
#pragma once

#include <cstddef>

namespace sys {

// Bytes the heap holds in allocated pieces (not counting large blocks the
// allocator maps apart).
size_t heap_in_use();

// Hands the whole free pages inside the heap back to the system, so that
// memory freed in small pieces stops counting against the process before a
// large allocation of another kind follows.
void return_free_memory();

}  // namespace sys
