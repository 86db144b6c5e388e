// The heap's pages, on the GNU C library.
#include "framework/platform/Memory.h"

#include <malloc.h>

namespace sys {

size_t heap_in_use() { return mallinfo2().uordblks; }

void return_free_memory() { malloc_trim(0); }

}  // namespace sys
