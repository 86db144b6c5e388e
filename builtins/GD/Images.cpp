// Builtins that make and end images: blank images, images read from files and
// from script texts in every format libgd reads, and derived images.
#include "builtins/GD/GdFrame.h"

namespace gd {

namespace {

// Another image's brush or tile must not outlive the image it points to: libgd
// keeps the bare pointer and draws nothing when it is null.
void forget_uses(const HandleTable& images, gdImagePtr ending) {
  for (int32_t i = 1; i < images.capacity; i++) {
    auto* image = static_cast<gdImagePtr>(images.slots[i]);
    if (!image) continue;
    if (image->brush == ending) image->brush = nullptr;
    if (image->tile == ending) image->tile = nullptr;
  }
}

}  // namespace

GD_ROUTINE_BUILTIN(gdImageCreate, gdImageCreate, Handle, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCreateTrueColor, gdImageCreateTrueColor, Handle, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCreateFromPng, gdImageCreateFromPngCtx, Handle, InputFile)
GD_ROUTINE_BUILTIN(gdImageCreateFromPngMem, gdImageCreateFromPngCtx, Handle, InputMemory)
GD_ROUTINE_BUILTIN(gdImageCreateFromGif, gdImageCreateFromGifCtx, Handle, InputFile)
GD_ROUTINE_BUILTIN(gdImageCreateFromGifMem, gdImageCreateFromGifCtx, Handle, InputMemory)
GD_ROUTINE_BUILTIN(gdImageCreateFromWBMP, gdImageCreateFromWBMPCtx, Handle, InputFile)
GD_ROUTINE_BUILTIN(gdImageCreateFromWBMPMem, gdImageCreateFromWBMPCtx, Handle, InputMemory)
GD_ROUTINE_BUILTIN(gdImageCreateFromJpeg, gdImageCreateFromJpegCtx, Handle, InputFile)
GD_ROUTINE_BUILTIN(gdImageCreateFromJpegMem, gdImageCreateFromJpegCtx, Handle, InputMemory)
GD_ROUTINE_BUILTIN(gdImageCreateFromGd, gdImageCreateFromGdCtx, Handle, InputFile)
GD_ROUTINE_BUILTIN(gdImageCreateFromGdMem, gdImageCreateFromGdCtx, Handle, InputMemory)
GD_ROUTINE_BUILTIN(gdImageCreateFromGd2, gdImageCreateFromGd2Ctx, Handle, InputFile)
GD_ROUTINE_BUILTIN(gdImageCreateFromGd2Mem, gdImageCreateFromGd2Ctx, Handle, InputMemory)
GD_ROUTINE_BUILTIN(gdImageCreateFromGd2Part, gdImageCreateFromGd2PartCtx, Handle, InputFile, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCreateFromGd2PartMem, gdImageCreateFromGd2PartCtx, Handle, InputMemory, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCreatePaletteFromTrueColor, gdImageCreatePaletteFromTrueColor, Handle, Image, Int, Int)
GD_ROUTINE_BUILTIN(gdImageSquareToCircle, gdImageSquareToCircle, Handle, Image, Int)

GD_BODY(gdImageDestroy) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, Need::Nothing) || !gd_load_function(program, call.state, Routine::gdImageDestroy, result))
    return 0;
  gdImagePtr image = gd_image_parameter(program, call.state, call.At(0), result);
  if (!image) return 0;
  forget_uses(call.state->images, image);
  gd_routine<Routine::gdImageDestroy>(call.state)(image);
  gd_handle_remove(call.state->images, call.At(0));
  return 0;
}

}  // namespace gd
