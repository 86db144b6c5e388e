// The heap's pages, on the GNU C library.
#include "framework/platform/Memory.h"

#include <malloc.h>

namespace sys {

void return_free_memory() { malloc_trim(0); }

}  // namespace sys
