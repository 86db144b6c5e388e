// Builtins that read libgd's public image record as libgd's own macros do,
// the FreeType text builtins, and the last error.
#include "builtins/GD/GdFrame.h"

namespace gd {

namespace {

// True only for a point inside the image, with x in 0..sx-1 and y in 0..sy-1; the pixel readers
// give -1 for anything outside.
bool inside(gdImagePtr image, int x, int y) { return x >= 0 && x < image->sx && y >= 0 && y < image->sy; }

// A palette table entry; a colour beyond the table has none.
int32_t palette_entry(const int (&table)[gdMaxColors], int colour) {
  // A colour below 0, or at gdMaxColors and above, gives -1 instead of reading past the table.
  return colour >= 0 && colour < gdMaxColors ? table[colour] : -1;
}

// The channel of a true-colour value, or the palette entry of a palette colour.
template <int Shift, int Mask, int(gdImage::*Table)[gdMaxColors]>
int32_t channel(Call& call, gdImagePtr image, int colour) {
  // Both libgd (state->trueColor) and the image must be true colour before the packed value is
  // split; for example 0x00FF8040 gives red 255, green 128 and blue 64. Otherwise the colour is an
  // index into the image's palette table.
  if (call.state->trueColor && image->trueColor) return (colour >> Shift) & Mask;
  return palette_entry(image->*Table, colour);
}

constexpr auto red_of = channel<16, 0xFF, &gdImage::red>;
constexpr auto green_of = channel<8, 0xFF, &gdImage::green>;
constexpr auto blue_of = channel<0, 0xFF, &gdImage::blue>;
// Alpha takes 7 bits starting at bit 24, which is libgd's range of 0 to 127.
constexpr auto alpha_of = channel<24, 0x7F, &gdImage::alpha>;

int32_t width_of(Call&, gdImagePtr image) { return image->sx; }
int32_t height_of(Call&, gdImagePtr image) { return image->sy; }
int32_t colours_total(Call&, gdImagePtr image) { return image->colorsTotal; }
int32_t transparent_of(Call&, gdImagePtr image) { return image->transparent; }
int32_t interlaced(Call&, gdImagePtr image) { return image->interlace; }
int32_t true_colour_flag(Call&, gdImagePtr image) { return image->trueColor; }

int32_t palette_pixel(Call&, gdImagePtr image, int x, int y) {
  // Only a palette image's pixels rows are read, so a true-colour image gives -1.
  return !image->trueColor && inside(image, x, y) ? image->pixels[y][x] : -1;
}

int32_t true_colour_pixel(Call&, gdImagePtr image, int x, int y) {
  return image->trueColor && inside(image, x, y) ? image->tpixels[y][x] : -1;
}

// Computed on unsigned values: scripts may pass any integers.
int32_t true_colour(Call&, int r, int g, int b) {
  // Unsigned arithmetic wraps instead of overflowing; for example r 255, g 128 and b 64 give
  // 16711680 + 32768 + 64 = 16744512.
  return int32_t(uint32_t(r) * 65536u + uint32_t(g) * 256u + uint32_t(b));
}

int32_t true_colour_alpha(Call&, int r, int g, int b, int a) {
  // The alpha value lands in the top byte; for example a 127 with r, g and b all 0 gives
  // 2130706432.
  return int32_t(uint32_t(a) * 16777216u + uint32_t(r) * 65536u + uint32_t(g) * 256u + uint32_t(b));
}

// The eight corners of gdImageStringFT's bounding box, for elements 1 to 8.
struct Box {
  // The box takes a single script parameter: the array that receives the corners.
  static constexpr int32_t width = 1;
  struct Value {
    TnVariable* array = nullptr;
    int corners[8]{};
    // This conversion lets the value be passed where gdImageStringFT takes its int* box, so libgd
    // fills corners in place.
    operator int*() { return corners; }
  };
  // Nothing is read at this point; only the array variable is kept, so it can be written after the
  // call.
  static bool Read(Call& call, int32_t at, Value& value) {
    value.array = call.At(at);
    return true;
  }
};

}  // namespace

#define GD_COMPUTED_BUILTIN(name, compute, need, ...) \
  GD_BODY(name) { return gd_computed_builtin<compute, Need::need, __VA_ARGS__>(program, parameters, result); }

GD_COMPUTED_BUILTIN(gdImageSX, width_of, Nothing, Image)
GD_COMPUTED_BUILTIN(gdImageSY, height_of, Nothing, Image)
GD_COMPUTED_BUILTIN(gdImageColorsTotal, colours_total, Nothing, Image)
GD_COMPUTED_BUILTIN(gdImageGetTransparent, transparent_of, Nothing, Image)
GD_COMPUTED_BUILTIN(gdImageGetInterlaced, interlaced, Nothing, Image)
GD_COMPUTED_BUILTIN(gdImageTrueColor, true_colour_flag, TrueColour, Image)
GD_COMPUTED_BUILTIN(gdImageRed, red_of, Nothing, Image, Colour)
GD_COMPUTED_BUILTIN(gdImageGreen, green_of, Nothing, Image, Colour)
GD_COMPUTED_BUILTIN(gdImageBlue, blue_of, Nothing, Image, Colour)
GD_COMPUTED_BUILTIN(gdImageAlpha, alpha_of, TrueColour, Image, Colour)
GD_COMPUTED_BUILTIN(gdImagePalettePixel, palette_pixel, Nothing, Image, Int, Int)
GD_COMPUTED_BUILTIN(gdImageTrueColorPixel, true_colour_pixel, TrueColour, Image, Int, Int)
GD_COMPUTED_BUILTIN(gdTrueColor, true_colour, TrueColour, Int, Int, Int)
GD_COMPUTED_BUILTIN(gdTrueColorAlpha, true_colour_alpha, TrueColour, Int, Int, Int, Int)

// Without an image libgd only measures; the box goes to the script only when
// libgd reports no error.
GD_BODY(gdImageStringFT) {
  Call call{program, parameters, result, nullptr};
  if (!gd_begin(call, Need::FontConfig) || !gd_load_function(program, call.state, Routine::gdImageStringFT, result))
    return 0;
  Values<OptionalImage, Box, Colour, Text, Double, Double, Int, Int, Text> values;
  if (!gd_read<OptionalImage, Box, Colour, Text, Double, Double, Int, Int, Text>(call, values)) return 0;
  // The nine read values become gdImageStringFT's arguments in order. A non-null return is libgd's
  // error text, which becomes the result and leaves the script's array untouched.
  if (const char* error = std::apply(gd_routine<Routine::gdImageStringFT>(call.state), values)) {
    tnVariable_SetValue(result, error, -1);
    return 0;
  }
  const Box::Value& box = std::get<1>(values);
  // Corner i goes to script element i + 1.
  for (int32_t i = 0; i < 8; i++)
    tnVariable_SetValue_Integer(tnVariable_Array_Element(i + 1, box.array, 1), box.corners[i]);
  return 0;
}

GD_BODY(gdImageStringFTCircle) {
  return gd_routine_builtin<Routine::gdImageStringFTCircle, ErrorText, Need::FontConfig, Image, Int, Int, Double,
                            Double, Double, Text, Double, Text, Text, Colour>(program, parameters, result);
}

TARN_EXPORT int bi_gdLastError(TnProgram* program, TnVariableHash*, TnVariable* result, void**) {
  // With no program there is no last error to read, and result is left as it was.
  if (!program) return 0;
  const char* text = gd_last_error(program);
  tnVariable_SetValue(result, text ? text : "", -1);
  return 0;
}

TARN_EXPORT int bi_gdClearLastError(TnProgram* program, TnVariableHash*, TnVariable*, void**) {
  // The empty text replaces the last error, and the null result leaves the caller's result
  // untouched.
  if (program) gd_set_error(program, nullptr, "%s", "");
  return 0;
}

}  // namespace gd
