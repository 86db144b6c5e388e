// Bump allocation for records that die together: blocks are carved front to
// back and given back all at once, never one record at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class Arena {
public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { Release(); }

  // size bytes aligned for any scalar; valid until Reset or Release.
  void* Allocate(size_t size) {
    size = (size + alignment - 1) & ~(alignment - 1);
    if (size > size_t(end - next)) return AllocateSlow(size);
    void* block = next;
    next += size;
    return block;
  }
  // A NUL-terminated copy of length bytes of text.
  char* CopyText(const char* text, int32_t length);

  // Forgets every allocation but keeps the first block for reuse.
  void Reset();
  // Forgets every allocation and frees every block.
  void Release();

private:
  static constexpr size_t alignment = alignof(std::max_align_t);
  static constexpr size_t block_size = 64 * 1024;

  struct Block {
    Block* previous;
    size_t size;  // usable bytes after the header
  };

  void* AllocateSlow(size_t size);
  Block* NewBlock(size_t size);

  Block* blocks = nullptr;  // newest first
  char* next = nullptr;
  char* end = nullptr;
};
