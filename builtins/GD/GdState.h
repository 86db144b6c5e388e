// TNBGD's per-program state: the "GD" system library with its routines
// resolved on first use, the tables that turn images and GIF animations into
// small integer handles for scripts, the last error text, and the readers of
// the parameters that name those things.
#pragma once

#include <cstdint>

#include "builtins/GD/GdContexts.h"
#include "builtins/GD/GdRoutines.h"
#include "builtins/binding/BuiltinLibrary.h"

namespace gd {

inline constexpr char kInvalidImage[] = "Invalid gdImage reference";
inline constexpr char kInvalidAnimation[] = "Invalid GIF animation context reference";

// Handles are 1-based slot indexes; slot 0 is never used.
struct HandleTable {
  void** slots;
  int32_t capacity;
  int32_t used;
};

inline constexpr int32_t kImageTableGrowth = 16;
inline constexpr int32_t kAnimationTableGrowth = 4;

struct GdState {
  TnSystemLibrary* library;
  uint8_t fontconfig;  // gdFTUseFontConfig(1) answered yes at set-up
  uint8_t trueColor;   // gdImageCreateTrueColor exists
  HandleTable images;            // gdImagePtr
  HandleTable fileAnimations;    // GdFileContext*
  HandleTable memoryAnimations;  // GdMemoryContext*
  void* routines[routine_count];
};

// The running program's state, made on its first use; null (result -1 and the
// last error set) when libgd cannot be reached. Never cached across calls:
// a data slot may outlive the program that filled it.
GdState* gd_state_get(TnProgram* program, TnVariable* result);

// Resolves a routine into the state's cache, by its plain name and then by its
// decorated one; false with "Unable to load function" as the last error (and
// result -1 when given) when libgd has neither.
bool gd_load_function(TnProgram* program, GdState* state, Routine routine, TnVariable* result);

// A resolved routine, typed as libgd declares it.
template <Routine R>
typename RoutineType<R>::type gd_routine(const GdState* state) {
  return reinterpret_cast<typename RoutineType<R>::type>(state->routines[int32_t(R)]);
}

// Replaces the last error with the formatted text (at most 8192 bytes) and sets
// result to -1 when one is given.
void gd_set_error(TnProgram* program, TnVariable* result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The message, a blank and the file's error text (each cut to 512 bytes).
void gd_set_file_error(TnProgram* program, TnVariable* result, const char* message, TnFile* file);
// The last error text, or null when none was set.
const char* gd_last_error(TnProgram* program);

// Stores pointer under a new handle and sets result to it.
int32_t gd_handle_add(TnProgram* program, HandleTable& table, int32_t growth, void* pointer, TnVariable* result);
// Clears the slot that the parameter's integer value names, when in range.
void gd_handle_remove(HandleTable& table, TnVariable* parameter);
// The pointer under the parameter's handle; null with the message as the last
// error (result -1 when given) for a handle outside the table or an empty slot.
void* gd_handle_parameter(TnProgram* program, const HandleTable& table, TnVariable* parameter,
                          TnVariable* result, const char* message);

inline gdImagePtr gd_image_parameter(TnProgram* program, GdState* state, TnVariable* parameter,
                                     TnVariable* result) {
  return static_cast<gdImagePtr>(gd_handle_parameter(program, state->images, parameter, result, kInvalidImage));
}
inline GdFileContext* gd_anim_file_parameter(TnProgram* program, GdState* state, TnVariable* parameter,
                                             TnVariable* result) {
  return static_cast<GdFileContext*>(
      gd_handle_parameter(program, state->fileAnimations, parameter, result, kInvalidAnimation));
}
inline GdMemoryContext* gd_anim_mem_parameter(TnProgram* program, GdState* state, TnVariable* parameter,
                                              TnVariable* result) {
  return static_cast<GdMemoryContext*>(
      gd_handle_parameter(program, state->memoryAnimations, parameter, result, kInvalidAnimation));
}

// libgd's special colours by name ("gdTiled" -5 ...), else the integer value.
int32_t gd_color_parameter(TnVariable* parameter);
// The disposal methods by name ("gdDisposalNone" 1 ...), else the integer value.
int32_t gd_disposal_parameter(TnVariable* parameter);
// Comma-separated words of gdArc, gdPie, gdChord, gdNoFill, gdEdged, or'ed.
int32_t gd_arc_style_parameter(TnVariable* parameter);
// Members "x" and "y" of a point (made when absent).
gdPoint gd_point_parameter(TnVariable* point);

// Reads count elements (1..count, made when absent) of a script array into a
// host block of count items; null with message as the last error and result -1
// for a count below minimum or above 2^20, before anything is made or
// allocated. The caller frees the block.
template <typename Item>
Item* gd_array_parameter(TnProgram* program, TnVariable* array, int32_t count, int32_t minimum, TnVariable* result,
                         const char* message, Item (*read)(TnVariable*));

}  // namespace gd
