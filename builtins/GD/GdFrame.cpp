// The shared steps of the builtin frame: the state with what a builtin needs
// of libgd, and the files that builtins read and write.
#include "builtins/GD/GdFrame.h"

namespace gd {

namespace {

constexpr const char* kMissing[] = {
    nullptr,
    "The installed version of GD does not support true color images",
    "gdImageStringFT requires a libgd installation that supports fontconfig",
};

bool offers(const GdState* state, Need need) {
  switch (need) {
    case Need::Nothing: return true;
    case Need::TrueColour: return state->trueColor != 0;
    case Need::FontConfig: return state->fontconfig != 0;
  }
  return false;
}

}  // namespace

bool gd_begin(Call& call, Need need) {
  if (!call.program) return false;
  call.state = gd_state_get(call.program, call.result);
  if (!call.state) return false;
  if (offers(call.state, need)) return true;
  gd_set_error(call.program, call.result, "%s", kMissing[int32_t(need)]);
  return false;
}

TnFile* gd_open_file(Call& call, int32_t at, int32_t flags, const char* message) {
  int32_t length = 0;
  char* path = tnVariable_Value_NS(call.At(at), &length);
  TnFile* file = tnFile_Open(call.program, location_parameter(call.At(at + 1)), path, length, flags);
  tnProgram_Free(call.program, path);
  if (!file) gd_set_file_error(call.program, call.result, message, nullptr);
  return file;
}

}  // namespace gd
