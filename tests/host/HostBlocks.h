// The host allocator shared by the entries: every block is counted while the
// libraries hold it.
#pragma once

#include <cstdint>

namespace testhost {

void* allocate_block(int32_t size);
void free_block(void* block);
// A block the host took over (tnVariable_SetValue_Nocopy) is no longer the libraries'.
void forget_block();
// Counts a host object handed to a library (tnVariable_Allocate) until it is destroyed.
void track_block();

}  // namespace testhost
