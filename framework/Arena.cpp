// Bump allocation in blocks freed together.
#include "framework/Arena.h"

#include <cstring>
#include <new>

namespace {

// The block header rounded up to the arena's alignment.
constexpr size_t header_size = (2 * sizeof(size_t) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

char* payload(void* block) { return static_cast<char*>(block) + header_size; }

}  // namespace

char* Arena::CopyText(const char* text, int32_t length) {
  auto* copy = static_cast<char*>(Allocate(size_t(length) + 1));
  if (length > 0) std::memcpy(copy, text, size_t(length));
  copy[length] = 0;
  return copy;
}

Arena::Block* Arena::NewBlock(size_t size) {
  auto* block = static_cast<Block*>(::operator new(header_size + size));
  block->previous = blocks;
  block->size = size;
  blocks = block;
  return block;
}

void* Arena::AllocateSlow(size_t size) {
  // A record bigger than a quarter block gets a block of its own, so that
  // the room left in the current one is not thrown away.
  if (size > block_size / 4) return payload(NewBlock(size));
  next = payload(NewBlock(block_size));
  end = next + block_size;
  void* result = next;
  next += size;
  return result;
}

void Arena::Reset() {
  Block* kept = nullptr;
  while (blocks) {
    Block* block = blocks;
    blocks = block->previous;
    if (!kept && block->size == block_size) {
      kept = block;
      continue;
    }
    ::operator delete(block);
  }
  next = end = nullptr;
  if (!kept) return;
  kept->previous = nullptr;
  blocks = kept;
  next = payload(kept);
  end = next + block_size;
}

void Arena::Release() {
  while (blocks) {
    Block* block = blocks;
    blocks = block->previous;
    ::operator delete(block);
  }
  next = end = nullptr;
}
