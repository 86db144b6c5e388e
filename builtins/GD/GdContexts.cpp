// The I/O contexts' routines: what libgd calls to read and write image bytes.
#include "builtins/GD/GdContexts.h"

#include <algorithm>
#include <cstring>

namespace gd {

namespace {

// A writable buffer starts at this many bytes and grows in steps of it. For example, a seek to
// 1024 grows it to 2048.
constexpr int32_t kMemoryStep = 1024;

// These casts rely on each context holding its gdIOCtx routine table as the first member, as the
// init functions below place it. So io must be the address of that kind of context.
GdFileContext* file_of(gdIOCtxPtr io) { return reinterpret_cast<GdFileContext*>(io); }
GdMemoryContext* memory_of(gdIOCtxPtr io) { return reinterpret_cast<GdMemoryContext*>(io); }
GdOutputContext* output_of(gdIOCtxPtr io) { return reinterpret_cast<GdOutputContext*>(io); }

// Contexts live in the caller's storage, so freeing one does nothing here. A writable buffer is
// released through gd_memory_store or gd_memory_free instead.
void free_nothing(gdIOCtxPtr) {}

int file_get_char(gdIOCtxPtr io) {
  unsigned char byte = 0;
  // Returns the byte as 0 to 255, so a 0xFF byte is never mistaken for the -1 that marks a read
  // that did not yield exactly one byte.
  return tnFile_Read(file_of(io)->file, &byte, 1) == 1 ? byte : -1;
}

int file_get_buffer(gdIOCtxPtr io, void* buffer, int count) { return tnFile_Read(file_of(io)->file, buffer, count); }

void file_put_char(gdIOCtxPtr io, int value) {
  unsigned char byte = static_cast<unsigned char>(value);
  tnFile_Write(file_of(io)->file, &byte, 1);
}

int file_put_buffer(gdIOCtxPtr io, const void* data, int count) { return tnFile_Write(file_of(io)->file, data, count); }

// Reports 1 only when tnFile_Seek lands exactly on the requested position, and 0 otherwise.
int file_seek(gdIOCtxPtr io, const int position) { return tnFile_Seek(file_of(io)->file, position) == position; }

long file_tell(gdIOCtxPtr io) { return tnFile_Tell(file_of(io)->file); }

// Grows a writable buffer to capacity bytes, the new part zeroed; false when
// the size does not fit the host's 32-bit block sizes.
bool memory_grow(GdMemoryContext* memory, int64_t capacity) {
  if (capacity > INT32_MAX) return false;
  auto* grown = static_cast<char*>(tnProgram_Allocate(memory->program, int32_t(capacity)));
  // Copies the whole old capacity, not just the length, so the zero bytes beyond the length carry
  // over too.
  std::memcpy(grown, memory->buffer, size_t(memory->capacity));
  std::memset(grown + memory->capacity, 0, size_t(capacity - memory->capacity));
  tnProgram_Free(memory->program, memory->buffer);
  memory->buffer = grown;
  memory->capacity = int32_t(capacity);
  return true;
}

int memory_get_char(gdIOCtxPtr io) {
  GdMemoryContext* memory = memory_of(io);
  // Reads stop at length, not capacity, so the zeroed spare room past the written bytes is never
  // returned.
  if (memory->position >= memory->length) return -1;
  return static_cast<unsigned char>(memory->buffer[memory->position++]);
}

int memory_get_buffer(gdIOCtxPtr io, void* buffer, int count) {
  GdMemoryContext* memory = memory_of(io);
  // Clamps the copy to the bytes left. For example, length 10, position 8 and count 5 give 2, and
  // a negative count gives 0.
  int32_t copied = std::max(0, std::min(count, memory->length - memory->position));
  std::memcpy(buffer, memory->buffer + memory->position, size_t(copied));
  memory->position += copied;
  return copied;
}

int memory_put_buffer(gdIOCtxPtr io, const void* data, int count) {
  GdMemoryContext* memory = memory_of(io);
  if (memory->readOnly || count < 0) return 0;
  int64_t end = int64_t(memory->position) + count;
  // Because position never exceeds capacity, the new capacity, old capacity + (count/1024)*1024 +
  // 1024, is always above end. For example, capacity 1024 with count 3000 grows to 4096.
  if (end > memory->capacity &&
      !memory_grow(memory, int64_t(memory->capacity) + (count / kMemoryStep) * kMemoryStep + kMemoryStep))
    return 0;
  std::memcpy(memory->buffer + memory->position, data, size_t(count));
  memory->position = int32_t(end);
  // Length is a high-water mark, so writing again after seeking back never shortens it.
  memory->length = std::max(memory->length, memory->position);
  return count;
}

void memory_put_char(gdIOCtxPtr io, int value) {
  char byte = static_cast<char>(value);
  memory_put_buffer(io, &byte, 1);
}

int memory_seek(gdIOCtxPtr io, const int position) {
  GdMemoryContext* memory = memory_of(io);
  if (position < 0) return 0;
  // A seek at or past capacity grows the buffer to the next step above the position. A read-only
  // buffer cannot grow, so such a seek fails there.
  if (position >= memory->capacity) {
    if (memory->readOnly) return 0;
    if (!memory_grow(memory, int64_t(position / kMemoryStep) * kMemoryStep + kMemoryStep)) return 0;
  }
  memory->position = position;
  // A forward seek extends length, and the gap reads as zeros because allocation and growth zero
  // new bytes.
  memory->length = std::max(memory->length, position);
  return 1;
}

long memory_tell(gdIOCtxPtr io) { return memory_of(io)->position; }

void output_put_char(gdIOCtxPtr io, int value) {
  char byte = static_cast<char>(value);
  tnProgram_Output(output_of(io)->program, &byte, 1);
}

int output_put_buffer(gdIOCtxPtr io, const void* data, int count) {
  tnProgram_Output(output_of(io)->program, static_cast<const char*>(data), count);
  return count;
}

// Slots follow gdIOCtx's order: getC, getBuf, putC, putBuf, seek, tell, gd_free, then a null last
// slot.
constexpr gdIOCtx kFileRoutines{file_get_char, file_get_buffer, file_put_char, file_put_buffer,
                                file_seek,     file_tell,       free_nothing,  nullptr};
constexpr gdIOCtx kMemoryRoutines{memory_get_char, memory_get_buffer, memory_put_char, memory_put_buffer,
                                  memory_seek,     memory_tell,       free_nothing,    nullptr};
// The read, seek and tell slots are null, so this context suits only writers that never read, seek
// or tell.
constexpr gdIOCtx kOutputRoutines{nullptr, nullptr, output_put_char, output_put_buffer,
                                  nullptr, nullptr, free_nothing,    nullptr};

}  // namespace

// The context only keeps the handle, and nothing here closes the file.
void gd_file_context_init(GdFileContext* context, TnFile* file) { *context = {kFileRoutines, file}; }

// Points at the variable's own bytes without copying. Length and capacity are both the text
// length, position is 0, and readOnly makes every write return 0, so nothing is ever written
// through the const_cast pointer.
void gd_memory_context_read(GdMemoryContext* context, TnProgram* program, TnVariable* data) {
  int32_t length = 0;
  const char* text = tnVariable_Value(data, &length);
  *context = {kMemoryRoutines, program, 1, const_cast<char*>(text), length, length, 0};
}

void gd_memory_context_write(GdMemoryContext* context, TnProgram* program) {
  auto* buffer = static_cast<char*>(tnProgram_Allocate(program, kMemoryStep));
  std::memset(buffer, 0, kMemoryStep);
  *context = {kMemoryRoutines, program, 0, buffer, kMemoryStep, 0, 0};
}

// A read-only context copies its bytes into the variable. A writable one hands its buffer over
// with its capacity, then forgets it, so a later gd_memory_free does nothing.
void gd_memory_store(GdMemoryContext* context, TnVariable* variable) {
  if (context->readOnly) {
    tnVariable_SetValue(variable, context->buffer, context->length);
    return;
  }
  tnVariable_SetValue_Nocopy(variable, context->buffer, context->length, context->capacity);
  context->buffer = nullptr;
  context->capacity = context->length = context->position = 0;
}

// A read-only buffer belongs to the source variable, and a null buffer means it was already handed
// over or freed.
void gd_memory_free(GdMemoryContext* context) {
  if (context->readOnly || !context->buffer) return;
  tnProgram_Free(context->program, context->buffer);
  context->buffer = nullptr;
}

void gd_output_context_init(GdOutputContext* context, TnProgram* program) { *context = {kOutputRoutines, program}; }

}  // namespace gd
