// Builtins that set and read pixels, draw lines, shapes and fills, and manage
// an image's colours.
#include "builtins/GD/GdFrame.h"

namespace gd {

// Each line builds one builtin from a name, which is the same in both of its first two arguments
// on every line here, then a result kind (None or Integer), then one kind per argument in call
// order. Each kind list lines up one for one with that builtin's parameter names in the TNBGD
// table. Image goes with "im", "dst" or "src", Int with a number, and Colour with "color" or
// "border". Points goes with "&points", IntOut with the by-reference "&x1P" to "&y2P", and
// ArcStyle with "style". Any change on one side needs the same count and order on the other.
GD_ROUTINE_BUILTIN(gdImageSetPixel, gdImageSetPixel, None, Image, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageGetPixel, gdImageGetPixel, Integer, Image, Int, Int)
GD_ROUTINE_BUILTIN(gdImageGetTrueColorPixel, gdImageGetTrueColorPixel, Integer, Image, Int, Int)
GD_ROUTINE_BUILTIN(gdImageAABlend, gdImageAABlend, None, Image)
GD_ROUTINE_BUILTIN(gdImageLine, gdImageLine, None, Image, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageDashedLine, gdImageDashedLine, None, Image, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageRectangle, gdImageRectangle, None, Image, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageFilledRectangle, gdImageFilledRectangle, None, Image, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageSetClip, gdImageSetClip, None, Image, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageGetClip, gdImageGetClip, None, Image, IntOut, IntOut, IntOut, IntOut)
GD_ROUTINE_BUILTIN(gdImageBoundsSafe, gdImageBoundsSafe, Integer, Image, Int, Int)
GD_ROUTINE_BUILTIN(gdImagePolygon, gdImagePolygon, None, Image, Points, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageOpenPolygon, gdImageOpenPolygon, None, Image, Points, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageFilledPolygon, gdImageFilledPolygon, None, Image, Points, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageArc, gdImageArc, None, Image, Int, Int, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageFilledArc, gdImageFilledArc, None, Image, Int, Int, Int, Int, Int, Int, Colour, ArcStyle)
GD_ROUTINE_BUILTIN(gdImageEllipse, gdImageEllipse, None, Image, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageFilledEllipse, gdImageFilledEllipse, None, Image, Int, Int, Int, Int, Colour)
GD_ROUTINE_BUILTIN(gdImageFillToBorder, gdImageFillToBorder, None, Image, Int, Int, Colour, Colour)
GD_ROUTINE_BUILTIN(gdImageFill, gdImageFill, None, Image, Int, Int, Colour)

GD_ROUTINE_BUILTIN(gdImageColorAllocate, gdImageColorAllocate, Integer, Image, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorAllocateAlpha, gdImageColorAllocateAlpha, Integer, Image, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorClosest, gdImageColorClosest, Integer, Image, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorClosestAlpha, gdImageColorClosestAlpha, Integer, Image, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorClosestHWB, gdImageColorClosestHWB, Integer, Image, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorExact, gdImageColorExact, Integer, Image, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorExactAlpha, gdImageColorExactAlpha, Integer, Image, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorResolve, gdImageColorResolve, Integer, Image, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorResolveAlpha, gdImageColorResolveAlpha, Integer, Image, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageColorDeallocate, gdImageColorDeallocate, None, Image, Colour)
GD_ROUTINE_BUILTIN(gdImageColorTransparent, gdImageColorTransparent, None, Image, Colour)
GD_ROUTINE_BUILTIN(gdImageTrueColorToPalette, gdImageTrueColorToPalette, None, Image, Int, Int)
GD_ROUTINE_BUILTIN(gdImagePaletteCopy, gdImagePaletteCopy, None, Image, Image)

}  // namespace gd
