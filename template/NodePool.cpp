// Parse-tree nodes come from free lists by size over an arena: the parser
// makes and drops a node or more per token, and malloc and free of them were
// a fifth of a large template's parse. The arena goes back whole when the
// last node is deleted.
#include <cstddef>
#include <new>

#include "framework/Arena.h"
#include "template/ParseTree.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TMPL_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define TMPL_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define TMPL_POISON(at, size) ((void)(at), (void)(size))
#define TMPL_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace tmpl {

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = 16;  // nodes up to 256 bytes; bigger ones go to the heap

struct NodePool {
  Arena arena;
  void* free[kClasses] = {};
  size_t live = 0;
};

// Made at the first node and deleted with the last, so nothing outlives a compile.
thread_local NodePool* pool = nullptr;

size_t class_of(size_t size) { return (size + kGrain - 1) / kGrain - 1; }

}  // namespace

void* tcParseTree::operator new(size_t size) {
  size_t c = class_of(size);
  if (c >= kClasses) return ::operator new(size);
  if (!pool) pool = new NodePool;
  pool->live++;
  void* node = pool->free[c];
  if (!node) return pool->arena.Allocate((c + 1) * kGrain);
  TMPL_UNPOISON(node, (c + 1) * kGrain);
  pool->free[c] = *static_cast<void**>(node);
  return node;
}

void tcParseTree::operator delete(void* node, size_t size) {
  size_t c = class_of(size);
  if (c >= kClasses) return ::operator delete(node);
  if (--pool->live == 0) {
    delete pool;
    pool = nullptr;
    return;
  }
  *static_cast<void**>(node) = pool->free[c];
  pool->free[c] = node;
  TMPL_POISON(node, (c + 1) * kGrain);
}

}  // namespace tmpl
