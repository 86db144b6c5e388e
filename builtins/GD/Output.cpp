// Builtins that write images as PNG, GIF, WBMP and JPEG into host files,
// script variables or the page, and animated GIFs frame by frame.
#include "builtins/GD/GdFrame.h"

namespace gd {

// Wraps libgd's PNG, GIF, WBMP and JPEG writers and its GIF animation routines as script builtins.
// Each one drives libgd's context-based routine toward a host file, a script variable or the page,
// according to the output kind of its parameters. Most are declared through GD_ROUTINE_BUILTIN.
// The begin and end calls for file and memory animations are written out because their context
// must live across calls. Begin stores a heap copy of the context under a handle in fileAnimations
// or memoryAnimations; gdImageGifAnimAdd and gdImageGifAnimAddMem write frames through that
// handle; the matching end call finishes the GIF, drops the handle and frees the copy.
GD_ROUTINE_BUILTIN(gdImagePng, gdImagePngCtx, None, Image, OutputFile)
GD_ROUTINE_BUILTIN(gdImagePngMem, gdImagePngCtx, None, Image, OutputMemory)
GD_ROUTINE_BUILTIN(gdImagePngOutput, gdImagePngCtx, None, Image, Page)
GD_ROUTINE_BUILTIN(gdImageGif, gdImageGifCtx, None, Image, OutputFile)
GD_ROUTINE_BUILTIN(gdImageGifMem, gdImageGifCtx, None, Image, OutputMemory)
GD_ROUTINE_BUILTIN(gdImageGifOutput, gdImageGifCtx, None, Image, Page)
GD_ROUTINE_BUILTIN(gdImageWBMP, gdImageWBMPCtx, None, Image, Colour, OutputFile)
GD_ROUTINE_BUILTIN(gdImageWBMPMem, gdImageWBMPCtx, None, Image, Colour, OutputMemory)
GD_ROUTINE_BUILTIN(gdImageWBMPOutput, gdImageWBMPCtx, None, Image, Colour, Page)
GD_ROUTINE_BUILTIN(gdImageJpeg, gdImageJpegCtx, None, Image, OutputFile, Int)
GD_ROUTINE_BUILTIN(gdImageJpegMem, gdImageJpegCtx, None, Image, OutputMemory, Int)
GD_ROUTINE_BUILTIN(gdImageJpegOutput, gdImageJpegCtx, None, Image, Page, Int)

// An animation written to a file keeps its file context in host memory under
// a handle until its end.
GD_BODY(gdImageGifAnimBegin) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, Need::Nothing) ||
      !gd_load_function(program, call.state, Routine::gdImageGifAnimBeginCtx, result))
    return 0;
  Values<Image, OutputFile, Int, Int> values;
  if (!gd_read<Image, OutputFile, Int, Int>(call, values)) return 0;
  // libgd keeps the io pointer for every later frame, so the context is copied to host memory
  // whose address stays fixed until gdImageGifAnimEnd frees it.
  auto* context = static_cast<GdFileContext*>(tnProgram_Allocate(program, sizeof(GdFileContext)));
  *context = std::get<1>(values).context;
  // From here on only the copy holds the file, and gdImageGifAnimEnd closes it through that copy.
  std::get<1>(values).context.file = nullptr;
  gd_routine<Routine::gdImageGifAnimBeginCtx>(call.state)(std::get<0>(values), &context->io, std::get<2>(values),
                                                          std::get<3>(values));
  // Begin's script result is the new animation handle, not anything libgd returns.
  gd_handle_add(program, call.state->fileAnimations, kAnimationTableGrowth, context, result);
  return 0;
}

GD_BODY(gdImageGifAnimBeginMem) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, Need::Nothing) ||
      !gd_load_function(program, call.state, Routine::gdImageGifAnimBeginCtx, result))
    return 0;
  Values<Image, Int, Int> values;
  if (!gd_read<Image, Int, Int>(call, values)) return 0;
  auto* context = static_cast<GdMemoryContext*>(tnProgram_Allocate(program, sizeof(GdMemoryContext)));
  // The context is made ready for writing before libgd's begin call writes the GIF header into it.
  gd_memory_context_write(context, program);
  gd_routine<Routine::gdImageGifAnimBeginCtx>(call.state)(std::get<0>(values), &context->io, std::get<1>(values),
                                                          std::get<2>(values));
  gd_handle_add(program, call.state->memoryAnimations, kAnimationTableGrowth, context, result);
  return 0;
}

// Page output needs no handle, since the add and end calls for the page take the page as their own
// parameter.
GD_ROUTINE_BUILTIN(gdImageGifAnimBeginOutput, gdImageGifAnimBeginCtx, None, Image, Page, Int, Int)
GD_ROUTINE_BUILTIN(gdImageGifAnimAdd, gdImageGifAnimAddCtx, None, Image, FileAnimation, Int, Int, Int, Int, Disposal,
                   OptionalImage)
GD_ROUTINE_BUILTIN(gdImageGifAnimAddMem, gdImageGifAnimAddCtx, None, Image, MemoryAnimation, Int, Int, Int, Int,
                   Disposal, OptionalImage)
GD_ROUTINE_BUILTIN(gdImageGifAnimAddOutput, gdImageGifAnimAddCtx, None, Image, Page, Int, Int, Int, Int, Disposal,
                   OptionalImage)

GD_BODY(gdImageGifAnimEnd) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, Need::Nothing) || !gd_load_function(program, call.state, Routine::gdImageGifAnimEndCtx, result))
    return 0;
  GdFileContext* context = gd_anim_file_parameter(program, call.state, call.At(0), result);
  if (!context) return 0;
  // The GIF trailer is written before the handle is dropped and the file closed, and the slot is
  // cleared before the context is freed, so no handle is left pointing at freed memory.
  gd_routine<Routine::gdImageGifAnimEndCtx>(call.state)(&context->io);
  gd_handle_remove(call.state->fileAnimations, call.At(0));
  tnFile_Close(context->file);
  tnProgram_Free(program, context);
  return 0;
}

GD_BODY(gdImageGifAnimEndMem) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, Need::Nothing) || !gd_load_function(program, call.state, Routine::gdImageGifAnimEndCtx, result))
    return 0;
  GdMemoryContext* context = gd_anim_mem_parameter(program, call.state, call.At(0), result);
  if (!context) return 0;
  gd_routine<Routine::gdImageGifAnimEndCtx>(call.state)(&context->io);
  gd_handle_remove(call.state->memoryAnimations, call.At(0));
  // The bytes written since begin reach the script variable in the second parameter only after
  // libgd's end call has added the trailer.
  gd_memory_store(context, call.At(1));
  tnProgram_Free(program, context);
  return 0;
}

GD_ROUTINE_BUILTIN(gdImageGifAnimEndOutput, gdImageGifAnimEndCtx, None, Page)

}  // namespace gd
