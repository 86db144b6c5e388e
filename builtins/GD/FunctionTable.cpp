// TNBGD's function table: one row per builtin, in table order, with the
// parameter names scripts and the compiler see ('&' passes by reference).
#include "builtins/binding/BuiltinLibrary.h"

// This single list drives both the declarations and the table rows below, so the two cannot drift
// apart. Its order is table order. Each entry is a builtin name followed by zero or more parameter
// names, and a leading '&' passes that parameter by reference. Loaders come in families: a
// "filename" plus "location", a by-reference "&data" buffer, or for writers a "&output" buffer or
// neither (the ...Output forms). gdImageGifAnimEndOutput, gdLastError and gdClearLastError have no
// parameters. gdTrueColor's first name is written as binding::Name{"r", 2} rather than a plain
// string, and row receives it as given.
#define GD_FUNCTIONS(X)                                                                                      \
  X(gdImageCreate, "sx", "sy")                                                                               \
  X(gdImageCreateTrueColor, "sx", "sy")                                                                      \
  X(gdImageCreateFromPng, "filename", "location")                                                            \
  X(gdImageCreateFromPngMem, "&data")                                                                        \
  X(gdImageCreateFromGif, "filename", "location")                                                            \
  X(gdImageCreateFromGifMem, "&data")                                                                        \
  X(gdImageCreateFromWBMP, "filename", "location")                                                           \
  X(gdImageCreateFromWBMPMem, "&data")                                                                       \
  X(gdImageCreateFromJpeg, "filename", "location")                                                           \
  X(gdImageCreateFromJpegMem, "&data")                                                                       \
  X(gdImageCreateFromGd, "filename", "location")                                                             \
  X(gdImageCreateFromGdMem, "&data")                                                                         \
  X(gdImageCreateFromGd2, "filename", "location")                                                            \
  X(gdImageCreateFromGd2Mem, "&data")                                                                        \
  X(gdImageCreateFromGd2Part, "filename", "location", "srcx", "srcy", "w", "h")                              \
  X(gdImageCreateFromGd2PartMem, "&data", "srcx", "srcy", "w", "h")                                          \
  X(gdImageCreatePaletteFromTrueColor, "im", "ditherFlag", "colorsWanted")                                   \
  X(gdImageSquareToCircle, "im", "radius")                                                                   \
  X(gdImageDestroy, "im")                                                                                    \
  X(gdImageSetPixel, "im", "x", "y", "color")                                                                \
  X(gdImageGetPixel, "im", "x", "y")                                                                         \
  X(gdImageGetTrueColorPixel, "im", "x", "y")                                                                \
  X(gdImageAABlend, "im")                                                                                    \
  X(gdImageLine, "im", "x1", "y1", "x2", "y2", "color")                                                      \
  X(gdImageDashedLine, "im", "x1", "y1", "x2", "y2", "color")                                                \
  X(gdImageRectangle, "im", "x1", "y1", "x2", "y2", "color")                                                 \
  X(gdImageFilledRectangle, "im", "x1", "y1", "x2", "y2", "color")                                           \
  X(gdImageSetClip, "im", "x1", "y1", "x2", "y2")                                                            \
  X(gdImageGetClip, "im", "&x1P", "&y1P", "&x2P", "&y2P")                                                    \
  X(gdImageBoundsSafe, "im", "x", "y")                                                                       \
  X(gdImagePolygon, "im", "&points", "n", "color")                                                           \
  X(gdImageOpenPolygon, "im", "&points", "n", "color")                                                       \
  X(gdImageFilledPolygon, "im", "&points", "n", "color")                                                     \
  X(gdImageArc, "im", "cx", "cy", "w", "h", "s", "e", "color")                                               \
  X(gdImageFilledArc, "im", "cx", "cy", "w", "h", "s", "e", "color", "style")                                \
  X(gdImageEllipse, "im", "cx", "cy", "w", "h", "color")                                                     \
  X(gdImageFilledEllipse, "im", "cx", "cy", "w", "h", "color")                                               \
  X(gdImageFillToBorder, "im", "x", "y", "border", "color")                                                  \
  X(gdImageFill, "im", "x", "y", "color")                                                                    \
  X(gdImageColorAllocate, "im", "r", "g", "b")                                                               \
  X(gdImageColorAllocateAlpha, "im", "r", "g", "b", "a")                                                     \
  X(gdImageColorClosest, "im", "r", "g", "b")                                                                \
  X(gdImageColorClosestAlpha, "im", "r", "g", "b", "a")                                                      \
  X(gdImageColorClosestHWB, "im", "r", "g", "b")                                                             \
  X(gdImageColorExact, "im", "r", "g", "b")                                                                  \
  X(gdImageColorExactAlpha, "im", "r", "g", "b", "a")                                                        \
  X(gdImageColorResolve, "im", "r", "g", "b")                                                                \
  X(gdImageColorResolveAlpha, "im", "r", "g", "b", "a")                                                      \
  X(gdImageColorDeallocate, "im", "color")                                                                   \
  X(gdImageColorTransparent, "im", "color")                                                                  \
  X(gdImageTrueColorToPalette, "im", "ditherFlag", "colorsWanted")                                           \
  X(gdImagePaletteCopy, "dst", "src")                                                                        \
  X(gdImagePng, "im", "filename", "location")                                                                \
  X(gdImagePngMem, "im", "&output")                                                                          \
  X(gdImagePngOutput, "im")                                                                                  \
  X(gdImageGif, "im", "filename", "location")                                                                \
  X(gdImageGifMem, "im", "&output")                                                                          \
  X(gdImageGifOutput, "im")                                                                                  \
  X(gdImageWBMP, "im", "fg", "filename", "location")                                                         \
  X(gdImageWBMPMem, "im", "fg", "&output")                                                                   \
  X(gdImageWBMPOutput, "im", "fg")                                                                           \
  X(gdImageJpeg, "im", "filename", "location", "quality")                                                    \
  X(gdImageJpegMem, "im", "&output", "quality")                                                              \
  X(gdImageJpegOutput, "im", "quality")                                                                      \
  X(gdImageGifAnimBegin, "im", "filename", "location", "GlobalCM", "Loops")                                  \
  X(gdImageGifAnimBeginMem, "im", "GlobalCM", "Loops")                                                       \
  X(gdImageGifAnimBeginOutput, "im", "GlobalCM", "Loops")                                                    \
  X(gdImageGifAnimAdd, "im", "out", "LocalCM", "LeftOfs", "TopOfs", "Delay", "Disposal", "previm")           \
  X(gdImageGifAnimAddMem, "im", "ctx", "LocalCM", "LeftOfs", "TopOfs", "Delay", "Disposal", "previm")        \
  X(gdImageGifAnimAddOutput, "im", "LocalCM", "LeftOfs", "TopOfs", "Delay", "Disposal", "previm")            \
  X(gdImageGifAnimEnd, "out")                                                                                \
  X(gdImageGifAnimEndMem, "ctx", "&output")                                                                  \
  X(gdImageGifAnimEndOutput)                                                                                 \
  X(gdImageCopy, "dst", "src", "dstX", "dstY", "srcX", "srcY", "w", "h")                                     \
  X(gdImageCopyMerge, "dst", "src", "dstX", "dstY", "srcX", "srcY", "w", "h", "pct")                         \
  X(gdImageCopyMergeGray, "dst", "src", "dstX", "dstY", "srcX", "srcY", "w", "h", "pct")                     \
  X(gdImageCopyResized, "dst", "src", "dstX", "dstY", "srcX", "srcY", "dstW", "dstH", "srcW", "srcH")        \
  X(gdImageCopyResampled, "dst", "src", "dstX", "dstY", "srcX", "srcY", "dstW", "dstH", "srcW", "srcH")      \
  X(gdImageCopyRotated, "dst", "src", "dstX", "dstY", "srcX", "srcY", "srcWidth", "srcHeight", "angle")      \
  X(gdImageSetBrush, "im", "brush")                                                                          \
  X(gdImageSetTile, "im", "tile")                                                                            \
  X(gdImageSetAntiAliased, "im", "c")                                                                        \
  X(gdImageSetAntiAliasedDontBlend, "im", "color", "dont_blend")                                             \
  X(gdImageSetStyle, "im", "&style", "n")                                                                    \
  X(gdImageSetThickness, "im", "thickness")                                                                  \
  X(gdImageInterlace, "im", "interlaceArg")                                                                  \
  X(gdImageAlphaBlending, "im", "alphaBlendingArg")                                                          \
  X(gdImageSaveAlpha, "im", "saveAlphaArg")                                                                  \
  X(gdImageSharpen, "im", "pct")                                                                             \
  X(gdImageCompare, "im1", "im2")                                                                            \
  X(gdImageSX, "im")                                                                                         \
  X(gdImageSY, "im")                                                                                         \
  X(gdImageColorsTotal, "im")                                                                                \
  X(gdImageGetTransparent, "im")                                                                             \
  X(gdImageGetInterlaced, "im")                                                                              \
  X(gdImageTrueColor, "im")                                                                                  \
  X(gdImageRed, "im", "c")                                                                                   \
  X(gdImageGreen, "im", "c")                                                                                 \
  X(gdImageBlue, "im", "c")                                                                                  \
  X(gdImageAlpha, "im", "c")                                                                                 \
  X(gdImagePalettePixel, "im", "x", "y")                                                                     \
  X(gdImageTrueColorPixel, "im", "x", "y")                                                                   \
  X(gdTrueColor, binding::Name{"r", 2}, "g", "b")                                                            \
  X(gdTrueColorAlpha, "r", "g", "b", "a")                                                                    \
  X(gdImageStringFT, "im", "&brect", "fg", "fontlist", "ptsize", "angle", "x", "y", "string")                \
  X(gdImageStringFTCircle, "im", "cx", "cy", "radius", "textRadius", "fillPortion", "font", "points", "top", \
    "bottom", "fgcolor")                                                                                     \
  X(gdLastError)                                                                                             \
  X(gdClearLastError)

// Every entry becomes a global declaration of bi_<name> with the body signature int(TnProgram*,
// TnVariableHash*, TnVariable*, void**). The parameter names are dropped here because only the row
// needs them. Because these are declarations only, a listed name with no matching global
// definition of exactly this signature fails at link time, not at compile time.
#define GD_DECLARE(name, ...) TARN_EXPORT int bi_##name(TnProgram*, TnVariableHash*, TnVariable*, void**);
// This first expansion of the list must come before the rows, because each row initialiser names
// bi_##name and needs it declared.
GD_FUNCTIONS(GD_DECLARE)
#undef GD_DECLARE

namespace {

// GD_ROW turns the name into a string with #name and makes that the first template argument.
// __VA_OPT__(, ) adds a comma only when parameter names follow. So gdImageSX becomes
// row<"gdImageSX", "im">(bi_gdImageSX), and gdLastError becomes row<"gdLastError">(bi_gdLastError)
// with no stray comma. Being constexpr, every row is built at compile time, and the
// binding::end_of_table entry marks where the rows stop.
constexpr BuiltinFunction functions[] = {
#define GD_ROW(name, ...) binding::row<#name __VA_OPT__(, ) __VA_ARGS__>(bi_##name),
    GD_FUNCTIONS(GD_ROW)
#undef GD_ROW
    binding::end_of_table,
};
// There are 108 list entries plus the terminator. Adding one entry makes the array 110 long, which
// is not 109, and the build stops until the count is updated.
static_assert(sizeof(functions) / sizeof(functions[0]) == 108 + 1);

// The table constant refers to the rows above. Both have static storage in an anonymous namespace,
// so neither can be reached by name from outside this file.
constexpr BuiltinFunctionTable table{1, functions};

}  // namespace

// Returns the address of the compile-time table. It is the same pointer on each call and stays
// valid while the library is loaded.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
