// Builtins that copy between images and change how an image draws: brush,
// tile, anti-aliasing, style, thickness, interlace and alpha handling.
#include "builtins/GD/GdFrame.h"

namespace gd {

// Wraps libgd's copy routines and its drawing settings as script builtins. Each is declared
// through GD_ROUTINE_BUILTIN with the libgd routine it calls, what it gives the script, and the
// kinds of its parameters in order. Image parameters are handles looked up in the image table.
// Only gdImageCompare returns a value to the script, libgd's integer result; the rest return
// nothing. gdImageSetBrush and gdImageSetTile leave libgd holding the second image's pointer,
// which gdImageDestroy clears on any image still using it before ending that image.
GD_ROUTINE_BUILTIN(gdImageCopy, gdImageCopy, None, Image, Image, Int, Int, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCopyMerge, gdImageCopyMerge, None, Image, Image, Int, Int, Int, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCopyMergeGray, gdImageCopyMergeGray, None, Image, Image, Int, Int, Int, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCopyResized, gdImageCopyResized, None, Image, Image, Int, Int, Int, Int, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageCopyResampled, gdImageCopyResampled, None, Image, Image, Int, Int, Int, Int, Int, Int, Int,
                   Int)
GD_ROUTINE_BUILTIN(gdImageCopyRotated, gdImageCopyRotated, None, Image, Image, Double, Double, Int, Int, Int, Int, Int)
GD_ROUTINE_BUILTIN(gdImageSetBrush, gdImageSetBrush, None, Image, Image)
GD_ROUTINE_BUILTIN(gdImageSetTile, gdImageSetTile, None, Image, Image)
GD_ROUTINE_BUILTIN(gdImageSetAntiAliased, gdImageSetAntiAliased, None, Image, Colour)
GD_ROUTINE_BUILTIN(gdImageSetAntiAliasedDontBlend, gdImageSetAntiAliasedDontBlend, None, Image, Colour, Int)
GD_ROUTINE_BUILTIN(gdImageSetStyle, gdImageSetStyle, None, Image, Styles, Int)
GD_ROUTINE_BUILTIN(gdImageSetThickness, gdImageSetThickness, None, Image, Int)
GD_ROUTINE_BUILTIN(gdImageInterlace, gdImageInterlace, None, Image, Int)
GD_ROUTINE_BUILTIN(gdImageAlphaBlending, gdImageAlphaBlending, None, Image, Int)
GD_ROUTINE_BUILTIN(gdImageSaveAlpha, gdImageSaveAlpha, None, Image, Int)
GD_ROUTINE_BUILTIN(gdImageSharpen, gdImageSharpen, None, Image, Int)
GD_ROUTINE_BUILTIN(gdImageCompare, gdImageCompare, Integer, Image, Image)

}  // namespace gd
