// The libgd routines TNBGD calls, one row each in resolution order: the plain
// name and the bytes of arguments that make its stdcall-decorated name
// ("_gdImageCreate@8"). The C types come from libgd's own headers; the library
// never links libgd, it only borrows the declarations.
#pragma once

#include <gd.h>
#include <gd_io.h>
#include <gdfx.h>

#include <cstdint>

// Each X(name, bytes) row is expanded three times below: into the Routine enum, the routine_names
// table and the RoutineType specialisations. A row's position is therefore its index everywhere.
// bytes is the total argument size used in the decorated name; for example, gdImageCreate takes
// two ints and gets @8. Adding a routine means adding one row here and updating the count and the
// sample indices asserted below.
#define GD_ROUTINES(X)                                                                                   \
  X(gdImageCreate, 8) X(gdImageCreateTrueColor, 8) X(gdImageCreateFromPngCtx, 4)                         \
  X(gdImageCreateFromGifCtx, 4) X(gdImageCreateFromWBMPCtx, 4) X(gdImageCreateFromJpegCtx, 4)            \
  X(gdImageCreateFromGdCtx, 4) X(gdImageCreateFromGd2Ctx, 4) X(gdImageCreateFromGd2PartCtx, 20)          \
  X(gdImageDestroy, 4) X(gdImageSetPixel, 16) X(gdImageGetPixel, 12) X(gdImageGetTrueColorPixel, 12)     \
  X(gdImageAABlend, 4) X(gdImageLine, 24) X(gdImageDashedLine, 24) X(gdImageRectangle, 24)               \
  X(gdImageFilledRectangle, 24) X(gdImageSetClip, 20) X(gdImageGetClip, 20) X(gdImageBoundsSafe, 12)     \
  X(gdFontCacheSetup, 0) X(gdFontCacheShutdown, 0) X(gdImageStringFT, 44) X(gdFTUseFontConfig, 4)       \
  X(gdImagePolygon, 16) X(gdImageOpenPolygon, 16) X(gdImageFilledPolygon, 16)                           \
  X(gdImageColorAllocate, 16) X(gdImageColorAllocateAlpha, 20) X(gdImageColorClosest, 16)                \
  X(gdImageColorClosestAlpha, 20) X(gdImageColorClosestHWB, 16) X(gdImageColorExact, 16)                 \
  X(gdImageColorExactAlpha, 20) X(gdImageColorResolve, 16) X(gdImageColorResolveAlpha, 20)               \
  X(gdImageColorDeallocate, 8) X(gdImageCreatePaletteFromTrueColor, 12) X(gdImageTrueColorToPalette, 12) \
  X(gdImageColorTransparent, 8) X(gdImagePaletteCopy, 8)                                                 \
  X(gdImagePngCtx, 8) X(gdImageGifCtx, 8) X(gdImageWBMPCtx, 12) X(gdFree, 4) X(gdImageJpegCtx, 12)       \
  X(gdImageGifAnimBeginCtx, 16) X(gdImageGifAnimAddCtx, 32) X(gdImageGifAnimEndCtx, 4)                   \
  X(gdImageFilledArc, 36) X(gdImageArc, 32) X(gdImageEllipse, 24) X(gdImageFilledEllipse, 24)            \
  X(gdImageFillToBorder, 20) X(gdImageFill, 16) X(gdImageCopy, 32) X(gdImageCopyMerge, 36)               \
  X(gdImageCopyMergeGray, 36) X(gdImageCopyResized, 40) X(gdImageCopyResampled, 40)                      \
  X(gdImageCopyRotated, 44)                                                                              \
  X(gdImageSetBrush, 8) X(gdImageSetTile, 8) X(gdImageSetAntiAliased, 8)                                 \
  X(gdImageSetAntiAliasedDontBlend, 12) X(gdImageSetStyle, 12) X(gdImageSetThickness, 8)                 \
  X(gdImageInterlace, 8) X(gdImageAlphaBlending, 8) X(gdImageSaveAlpha, 8) X(gdImageCompare, 8)          \
  X(gdImageSquareToCircle, 8) X(gdImageStringFTCircle, 60) X(gdImageSharpen, 8)

namespace gd {

// Row of a routine in the table and in every state's routine cache.
enum class Routine : int32_t {
// Enumerators take the row's position, starting at 0 with gdImageCreate, so a Routine converts
// directly to an index into routine_names and into a state's routine cache.
#define GD_ROUTINE_ROW(name, bytes) name,
  GD_ROUTINES(GD_ROUTINE_ROW)
#undef GD_ROUTINE_ROW
};

// The two spellings a library may export a routine under; resolution tries the plain one first.
struct RoutineName {
  const char* plain;
  const char* decorated;
};

// Stringises each row: X(gdImageLine, 24) becomes {"gdImageLine", "_gdImageLine@24"}.
inline constexpr RoutineName routine_names[] = {
#define GD_ROUTINE_NAME(name, bytes) {#name, "_" #name "@" #bytes},
    GD_ROUTINES(GD_ROUTINE_NAME)
#undef GD_ROUTINE_NAME
};

inline constexpr int32_t routine_count = sizeof(routine_names) / sizeof(routine_names[0]);
// These assertions pin the row count and a sample of positions. An inserted, removed or moved row
// then fails to compile instead of silently shifting the cached slots of every routine after it.
static_assert(routine_count == 75);
static_assert(int32_t(Routine::gdImageDestroy) == 9 && int32_t(Routine::gdFontCacheSetup) == 21 &&
              int32_t(Routine::gdImageColorAllocate) == 28 && int32_t(Routine::gdImagePngCtx) == 42 &&
              int32_t(Routine::gdImageFilledArc) == 50 && int32_t(Routine::gdImageSetBrush) == 62 &&
              int32_t(Routine::gdImageSharpen) == 74);

// The C type of each routine, as libgd declares it.
template <Routine R>
struct RoutineType;
// decltype of the address of libgd's global declaration gives the exact function pointer type. A
// cached slot can then be called with checked argument and return types. A row naming a routine
// that libgd's headers do not declare fails to compile here.
#define GD_ROUTINE_TYPE(name, bytes)            \
  template <>                                   \
  struct RoutineType<Routine::name> {           \
    using type = decltype(&::name);             \
  };
GD_ROUTINES(GD_ROUTINE_TYPE)
#undef GD_ROUTINE_TYPE

}  // namespace gd
