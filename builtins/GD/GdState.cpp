// The per-program state: set-up and release, routine resolution, the last
// error record and the handle tables.
#include "builtins/GD/GdState.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace gd {

namespace {

// Keys under which the state and the last error text are kept as persistent program data; their
// lengths are passed without the terminating null.
constexpr char kStateKey[] = "Tarn-LibGD";
constexpr char kErrorKey[] = "Tarn-LIBGD-Error";
// Each error text gets a fresh zeroed block of this size, and vsnprintf truncates longer messages
// to 8191 characters plus the null.
constexpr int32_t kErrorSize = 8192;
// Starting capacities. Slot 0 is never handed out, so a new table holds 15 images or 3 animations
// before it grows.
constexpr int32_t kImageTableSize = 16;
constexpr int32_t kAnimationTableSize = 4;

// The length of a string literal without its null, computed at compile time and checked below
// against the expected key lengths.
template <size_t N>
constexpr int32_t key_length(const char (&)[N]) {
  return int32_t(N - 1);
}
static_assert(key_length(kStateKey) == 10 && key_length(kErrorKey) == 16);

// A host allocation cleared to zero. Every state field and table slot starts as null or 0 through
// it, which resolve and the release loops rely on.
void* zeroed(TnProgram* program, int64_t size) {
  void* block = tnProgram_Allocate(program, int32_t(size));
  std::memset(block, 0, size_t(size));
  return block;
}

void table_init(TnProgram* program, HandleTable& table, int32_t capacity) {
  table = {static_cast<void**>(zeroed(program, int64_t(capacity) * int64_t(sizeof(void*)))), capacity, 0};
}

// Looks the routine up without reporting: plain name first, then decorated.
bool resolve(GdState* state, Routine routine) {
  // The slot is a reference into the state's cache. A successful lookup is stored once, so later
  // calls return at the first test; a failed one leaves null and is retried on the next call.
  void*& slot = state->routines[int32_t(routine)];
  if (slot) return true;
  const RoutineName& name = routine_names[int32_t(routine)];
  slot = tnSystemLibrary_GetFunction(state->library, name.plain);
  if (!slot) slot = tnSystemLibrary_GetFunction(state->library, name.decorated);
  return slot != nullptr;
}

// The host runs this for the persistent state. It shuts down the font cache only if that routine
// was resolved, and destroys each image still under a handle when gdImageDestroy resolves. It then
// closes and frees each open animation context, and finally frees the tables and the state.
void gd_state_release(TnProgram* program, void* data) {
  auto* state = static_cast<GdState*>(data);
  if (state->routines[int32_t(Routine::gdFontCacheShutdown)]) gd_routine<Routine::gdFontCacheShutdown>(state)();
  HandleTable& images = state->images;
  if (images.slots && resolve(state, Routine::gdImageDestroy)) {
    // Handle 0 means none, so every scan starts at 1.
    for (int32_t i = 1; i < images.capacity; i++)
      if (images.slots[i]) gd_routine<Routine::gdImageDestroy>(state)(static_cast<gdImagePtr>(images.slots[i]));
  }
  HandleTable& files = state->fileAnimations;
  for (int32_t i = 1; files.slots && i < files.capacity; i++) {
    if (auto* context = static_cast<GdFileContext*>(files.slots[i])) {
      tnFile_Close(context->file);
      tnProgram_Free(program, context);
    }
  }
  HandleTable& buffers = state->memoryAnimations;
  for (int32_t i = 1; buffers.slots && i < buffers.capacity; i++) {
    if (auto* context = static_cast<GdMemoryContext*>(buffers.slots[i])) {
      // This frees the context's buffer first; the context block itself is freed on the next line.
      gd_memory_free(context);
      tnProgram_Free(program, context);
    }
  }
  tnProgram_Free(program, images.slots);
  tnProgram_Free(program, files.slots);
  tnProgram_Free(program, buffers.slots);
  tnProgram_Free(program, state);
}

bool gd_state_init(TnProgram* program, GdState* state, TnVariable* result) {
  state->library = tnProgram_SystemLibrary(program, "GD");
  if (!state->library) {
    gd_set_error(program, result, "System library 'GD' is not registered");
    return false;
  }
  // gdFree is required, and its absence stops set-up with an error. The optional routines are
  // tried without a result, so a missing one is recorded as the last error while the result stays
  // untouched.
  if (!gd_load_function(program, state, Routine::gdFree, result)) return false;
  // Optional: a missing one leaves its text as the last error, set-up goes on.
  for (Routine optional : {Routine::gdFontCacheSetup, Routine::gdFontCacheShutdown, Routine::gdFTUseFontConfig,
                           Routine::gdImageCreateTrueColor})
    gd_load_function(program, state, optional, nullptr);
  // The font cache is set up only when its routine resolved. fontconfig is on only when
  // gdFTUseFontConfig exists and returns nonzero for 1. True colour depends only on
  // gdImageCreateTrueColor resolving. gd_begin checks both flags.
  if (state->routines[int32_t(Routine::gdFontCacheSetup)]) gd_routine<Routine::gdFontCacheSetup>(state)();
  state->fontconfig = state->routines[int32_t(Routine::gdFTUseFontConfig)] &&
                      gd_routine<Routine::gdFTUseFontConfig>(state)(1) != 0;
  state->trueColor = state->routines[int32_t(Routine::gdImageCreateTrueColor)] != nullptr;
  // The tables are made last, so a set-up that fails returns before allocating any of them.
  table_init(program, state->images, kImageTableSize);
  table_init(program, state->fileAnimations, kAnimationTableSize);
  table_init(program, state->memoryAnimations, kAnimationTableSize);
  return true;
}

}  // namespace

// The first call in a program creates and registers the state, and later calls find it under
// kStateKey. When set-up fails, the block is freed and nothing is registered, so the next call
// tries set-up again.
GdState* gd_state_get(TnProgram* program, TnVariable* result) {
  auto* state = static_cast<GdState*>(tnProgram_Lookup_Persistent(program, kStateKey, key_length(kStateKey)));
  if (state) return state;
  state = static_cast<GdState*>(zeroed(program, sizeof(GdState)));
  if (!gd_state_init(program, state, result)) {
    tnProgram_Free(program, state);
    return nullptr;
  }
  // Registering with gd_state_release ties the clean-up of images and animations to the program's
  // persistent data.
  tnProgram_Register_Persistent(program, kStateKey, key_length(kStateKey), state, gd_state_release);
  return state;
}

bool gd_load_function(TnProgram* program, GdState* state, Routine routine, TnVariable* result) {
  if (resolve(state, routine)) return true;
  // The routine name is cut to 100 characters in the message.
  gd_set_error(program, result, "Unable to load function '%.100s'", routine_names[int32_t(routine)].plain);
  return false;
}

// Formats the message into a new block and registers it under kErrorKey with tnProgram_Free as its
// release, so gd_last_error returns this text. A null result records the error without setting any
// script value to -1.
void gd_set_error(TnProgram* program, TnVariable* result, const char* format, ...) {
  auto* text = static_cast<char*>(zeroed(program, kErrorSize));
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, kErrorSize, format, arguments);
  va_end(arguments);
  tnProgram_Register_Persistent(program, kErrorKey, key_length(kErrorKey), text, tnProgram_Free);
  if (result) tnVariable_SetValue_Integer(result, -1);
}

void gd_set_file_error(TnProgram* program, TnVariable* result, const char* message, TnFile* file) {
  int32_t length = 0;
  const char* error = tnFile_Error(program, file, &length);
  // The host's error text is printed with its length capped at 512, so a long or unterminated text
  // stays bounded. The message is also capped at 512, keeping the total under kErrorSize.
  gd_set_error(program, result, "%.512s %.*s", message, length < 512 ? length : 512, error);
}

const char* gd_last_error(TnProgram* program) {
  return static_cast<const char*>(tnProgram_Lookup_Persistent(program, kErrorKey, key_length(kErrorKey)));
}

// Hands out handles from 1 upward while free slots remain at the end. When the end is reached, it
// reuses the first cleared slot below used; failing that, it grows the table by growth slots and
// copies the old ones. For example, with capacity 16, used 15 and handle 4 removed, it returns 4.
int32_t gd_handle_add(TnProgram* program, HandleTable& table, int32_t growth, void* pointer, TnVariable* result) {
  int32_t handle = 0;
  if (table.used < table.capacity - 1) {
    handle = ++table.used;
  } else {
    for (int32_t i = 1; i < table.used && !handle; i++)
      if (!table.slots[i]) handle = i;
  }
  if (!handle) {
    auto* grown = static_cast<void**>(zeroed(program, int64_t(table.capacity + growth) * int64_t(sizeof(void*))));
    std::memcpy(grown, table.slots, size_t(table.capacity) * sizeof(void*));
    tnProgram_Free(program, table.slots);
    table.slots = grown;
    table.capacity += growth;
    handle = ++table.used;
  }
  table.slots[handle] = pointer;
  tnVariable_SetValue_Integer(result, handle);
  return handle;
}

void gd_handle_remove(HandleTable& table, TnVariable* parameter) {
  int32_t handle = tnVariable_Value_Integer(parameter);
  // Out-of-range handles, including 0 and negatives, are ignored. The object in the slot is only
  // forgotten here, not freed.
  if (handle >= 1 && handle < table.capacity) table.slots[handle] = nullptr;
}

void* gd_handle_parameter(TnProgram* program, const HandleTable& table, TnVariable* parameter, TnVariable* result,
                          const char* message) {
  int32_t handle = tnVariable_Value_Integer(parameter);
  // Handle 0, negatives, numbers at or past capacity and cleared slots all give null. Each of
  // these sets message as the last error, and sets the result to -1 when one is given.
  void* pointer = handle >= 1 && handle < table.capacity ? table.slots[handle] : nullptr;
  if (!pointer) gd_set_error(program, result, "%s", message);
  return pointer;
}

}  // namespace gd
