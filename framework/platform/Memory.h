// The heap's pages, on the GNU C library.
#pragma once

namespace sys {

// Hands the whole free pages inside the heap back to the system, so that
// memory freed in small pieces stops counting against the process before a
// large allocation of another kind follows.
void return_free_memory();

}  // namespace sys
