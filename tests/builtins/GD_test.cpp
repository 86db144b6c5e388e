// TNBGD: its function table, image handles, drawing, colours and the
// parameters that carry libgd's names, checked against libgd itself.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/builtins/GdFixture.h"

namespace {

using gdtest::GdTest;
using gdtest::Script;

// Opens the library under test and calls its exported "tarn_function_table" to get the table; if
// that symbol is missing, the result is nullptr rather than a call through a null pointer.
const BuiltinFunctionTable* function_table() {
  void* module = dlopen(gdtest::library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(module, "tarn_function_table"));
  return table ? table() : nullptr;
}

// Scans the rows in order until the row whose name is null, which ends the table, and matches
// names exactly and case-sensitively; a name that is not there gives nullptr.
const BuiltinFunction* find_function(const char* name) {
  for (const BuiltinFunction* f = function_table()->functions; f->name; f++)
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

TEST(GdTable, RowsParametersAndExports) {
  const BuiltinFunctionTable* table = function_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->version, 1);
  void* module = dlopen(gdtest::library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  int32_t count = 0;
  for (const BuiltinFunction* f = table->functions; f->name; f++, count++) {
    EXPECT_EQ(f->nameLength, int32_t(std::strlen(f->name)));
    EXPECT_EQ(f->parameterCount == 0, f->parameters == nullptr) << f->name;
    // Each row's function pointer must be the same address as the exported symbol "bi_" plus the
    // row's name, which ties every table row to a real export.
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(module, ("bi_" + std::string(f->name)).c_str())) << f->name;
  }
  // The count covers every row before the terminating null name, so the first row is index 0 and
  // the last is index 107.
  EXPECT_EQ(count, 108);
  EXPECT_STREQ(table->functions[0].name, "gdImageCreate");
  EXPECT_STREQ(table->functions[107].name, "gdClearLastError");

  // position is a zero-based index into the row's parameters. length is the stored nameLength,
  // which need not equal strlen of the name: gdTrueColor's "r" is stored with length 2.
  // byReference is 1 for parameters the builtin writes back to the caller.
  struct Expected {
    const char* function;
    int32_t position;
    const char* name;
    int32_t length;
    int32_t byReference;
  };
  // "r" with length 2 beside "b" with length 1 shows the length is checked apart from the text,
  // since EXPECT_STREQ stops at the first NUL.
  const Expected cases[] = {
      {"gdTrueColor", 0, "r", 2, 0},           {"gdTrueColor", 2, "b", 1, 0},
      {"gdImageGetClip", 4, "y2P", 3, 1},      {"gdImageCreateFromGd2PartMem", 0, "data", 4, 1},
      {"gdImageStringFT", 1, "brect", 5, 1},   {"gdImageGifAnimAddMem", 7, "previm", 6, 0},
      {"gdImageCopyRotated", 8, "angle", 5, 0}, {"gdImageStringFTCircle", 10, "fgcolor", 7, 0},
  };
  for (const Expected& expected : cases) {
    const BuiltinFunction* f = find_function(expected.function);
    ASSERT_NE(f, nullptr) << expected.function;
    // Guards the index before parameters[position] is read, so a short row fails here instead of
    // reading past its array.
    ASSERT_LT(expected.position, f->parameterCount);
    const BuiltinParameter& parameter = f->parameters[expected.position];
    EXPECT_STREQ(parameter.name, expected.name);
    EXPECT_EQ(parameter.nameLength, expected.length) << expected.function;
    EXPECT_EQ(parameter.byReference, expected.byReference) << expected.function;
  }
  // With no parameters, the loop above also requires this row's parameters pointer to be null.
  // gdImageStringFTCircle's 11 parameters make fgcolor, at position 10, the last.
  EXPECT_EQ(find_function("gdImageGifAnimEndOutput")->parameterCount, 0);
  EXPECT_EQ(find_function("gdImageStringFTCircle")->parameterCount, 11);
}

// Handles count up until the table is nearly full, then reuse the lowest free
// slot, then the table grows.
TEST_F(GdTest, HandleNumbering) {
  for (int32_t expected = 1; expected <= 3; expected++) EXPECT_EQ(NewImage(2, 2), expected);
  EXPECT_TRUE(Call("gdImageDestroy", 2)->IsEmpty());
  // Even with slot 2 free, numbering keeps counting up through 15 instead of reusing it.
  for (int32_t expected = 4; expected <= 15; expected++) EXPECT_EQ(NewImage(2, 2), expected);
  // At 15 handles the table counts as nearly full, so the lowest free slot, 2, is handed out
  // again.
  EXPECT_EQ(NewImage(2, 2), 2);
  // With no free slot left, the table grows and numbering resumes after 15.
  EXPECT_EQ(NewImage(2, 2), 16);
  EXPECT_EQ(NewImage(2, 2), 17);
  EXPECT_EQ(Int("gdImageSX", 17), 2);
}

TEST_F(GdTest, InvalidHandles) {
  int32_t image = NewImage(3, 3);
  // Creating and destroying a second image makes handle 2 a destroyed slot, beside 0, a negative,
  // a never-issued 16 and a far-out 1000.
  Call("gdImageDestroy", NewImage(3, 3));
  for (int32_t handle : {0, -1, 2, 16, 1000}) {
    // Clearing first means the message checked below comes from this round's call.
    Call("gdClearLastError");
    EXPECT_EQ(Int("gdImageSX", handle), -1) << handle;
    EXPECT_EQ(LastError(), "Invalid gdImage reference");
    // gdImageLine's last argument is a colour, so a handle-like value there is not checked; the
    // line is drawn and the result reads as 0, not -1.
    EXPECT_EQ(Int("gdImageLine", image, 0, 0, 1, 1, handle), 0) << "a colour is not a handle";
    // A bad source handle fails the copy even though the destination image is valid.
    EXPECT_EQ(Int("gdImageCopy", image, handle, 0, 0, 0, 0, 1, 1), -1);
  }
  // Animation contexts are numbered apart from images: handle 1 names an image, yet as an
  // animation context it is refused with its own message.
  EXPECT_EQ(Int("gdImageGifAnimEnd", 1), -1);
  EXPECT_EQ(LastError(), "Invalid GIF animation context reference");
  EXPECT_EQ(Int("gdImageGifAnimAddMem", image, 0, 0, 0, 0, 10, 1, 0), -1);
  EXPECT_EQ(LastError(), "Invalid GIF animation context reference");
  // Clearing returns empty text and leaves gdLastError empty.
  EXPECT_EQ(Text("gdClearLastError"), "");
  EXPECT_EQ(LastError(), "");
}

TEST_F(GdTest, PaletteDrawingAndPixels) {
  int32_t image = NewImage(8, 6);
  // Palette indexes are handed out in allocation order from 0, and untouched pixels hold index 0,
  // the first colour allocated.
  EXPECT_EQ(Int("gdImageColorAllocate", image, 255, 255, 255), 0);
  EXPECT_EQ(Int("gdImageColorAllocate", image, 200, 10, 20), 1);
  EXPECT_EQ(Int("gdImageColorAllocateAlpha", image, 0, 0, 255, 64), 2);
  EXPECT_EQ(Int("gdImageColorsTotal", image), 3);
  Call("gdImageLine", image, 0, 0, 7, 0, 1);
  Call("gdImageFilledRectangle", image, 2, 2, 4, 4, 2);
  Call("gdImageSetPixel", image, 7, 5, 1);
  struct Pixel {
    int x, y, index;
  };
  // (0,0) and (7,0) lie on the line, (3,3) is inside the inclusive 2..4 rectangle, and (7,5) is
  // the single pixel; (5,5) and (1,3) were never drawn and stay 0.
  for (Pixel p : {Pixel{0, 0, 1}, {7, 0, 1}, {3, 3, 2}, {5, 5, 0}, {7, 5, 1}, {1, 3, 0}}) {
    EXPECT_EQ(Int("gdImageGetPixel", image, p.x, p.y), p.index) << p.x << "," << p.y;
    EXPECT_EQ(Int("gdImagePalettePixel", image, p.x, p.y), p.index);
  }
  EXPECT_EQ(Int("gdImageRed", image, 1), 200);
  EXPECT_EQ(Int("gdImageGreen", image, 1), 10);
  EXPECT_EQ(Int("gdImageBlue", image, 2), 255);
  EXPECT_EQ(Int("gdImageAlpha", image, 2), 64);
  // Indexes 256 and -1 are past the palette's ends, so channel reads give -1 instead of an entry.
  EXPECT_EQ(Int("gdImageRed", image, 256), -1) << "beyond the palette";
  EXPECT_EQ(Int("gdImageBlue", image, -1), -1);
  // Each point is one step outside the 8x6 image: x=8, y=6 or x=-1.
  for (auto [x, y] : {std::pair{8, 0}, {0, 6}, {-1, 0}}) {
    EXPECT_EQ(Int("gdImagePalettePixel", image, x, y), -1);
    EXPECT_EQ(Int("gdImageBoundsSafe", image, x, y), 0);
  }
  EXPECT_EQ(Int("gdImageBoundsSafe", image, 7, 5), 1);
  EXPECT_EQ(Int("gdImageTrueColor", image), 0);
  EXPECT_EQ(Int("gdImageColorExact", image, 200, 10, 20), 1);
  EXPECT_EQ(Int("gdImageColorExact", image, 1, 2, 3), -1);
  // Of white, (200,10,20) and blue, index 1 is nearest to (190,0,0).
  EXPECT_EQ(Int("gdImageColorClosest", image, 190, 0, 0), 1);
  // No exact match for (9,9,9) exists, so resolve allocates it as the next index, 3.
  EXPECT_EQ(Int("gdImageColorResolve", image, 9, 9, 9), 3);
  Call("gdImageColorTransparent", image, 0);
  EXPECT_EQ(Int("gdImageGetTransparent", image), 0);
  Call("gdImageInterlace", image, 1);
  EXPECT_EQ(Int("gdImageGetInterlaced", image), 1);
}

TEST_F(GdTest, TrueColourPixelsAndValues) {
  // Red sits in bits 16 to 23: 255 * 65536 = 16711680.
  EXPECT_EQ(Int("gdTrueColor", 255, 0, 0), 16711680);
  EXPECT_EQ(Int("gdTrueColorAlpha", 1, 2, 3, 127), 127 * 16777216 + 65536 + 2 * 256 + 3);
  // An alpha of 255 fills the top byte, so the result is the bit pattern 0xFF000000 read as a
  // negative int32.
  EXPECT_EQ(Int("gdTrueColorAlpha", 0, 0, 0, 255), int32_t(0xFF000000u)) << "computed without overflow";
  int32_t image = NewImage(5, 4, true);
  EXPECT_EQ(Int("gdImageTrueColor", image), 1);
  int32_t colour = Int("gdTrueColorAlpha", 10, 20, 30, 40);
  // With blending off, the pixel stores the colour and its alpha as given instead of mixing it
  // with the black background.
  Call("gdImageAlphaBlending", image, 0);
  Call("gdImageSetPixel", image, 1, 2, colour);
  EXPECT_EQ(Int("gdImageTrueColorPixel", image, 1, 2), colour);
  EXPECT_EQ(Int("gdImageGetTrueColorPixel", image, 1, 2), colour);
  // x=5 is one past the width of 5.
  EXPECT_EQ(Int("gdImageTrueColorPixel", image, 5, 0), -1);
  EXPECT_EQ(Int("gdImagePalettePixel", image, 1, 2), -1) << "not a palette image";
  // On a true-colour image the channel builtins take a packed colour value rather than a palette
  // index.
  EXPECT_EQ(Int("gdImageRed", image, colour), 10);
  EXPECT_EQ(Int("gdImageGreen", image, colour), 20);
  EXPECT_EQ(Int("gdImageBlue", image, colour), 30);
  EXPECT_EQ(Int("gdImageAlpha", image, colour), 40);

  // The palette copy is a new image with a later handle, and the source stays true colour;
  // gdImageTrueColorToPalette below converts in place, so the same handle then reports 0.
  int32_t palette = Int("gdImageCreatePaletteFromTrueColor", image, 0, 16);
  EXPECT_GT(palette, image);
  EXPECT_EQ(Int("gdImageTrueColor", palette), 0);
  Call("gdImageTrueColorToPalette", image, 0, 8);
  EXPECT_EQ(Int("gdImageTrueColor", image), 0);
}

// The special colour names pass libgd's values exactly as spelled; any other
// text is read as an integer. gdImageBlue of a true-colour image shows the low
// byte of what arrived.
TEST_F(GdTest, ColourNames) {
  int32_t image = NewImage(2, 2, true);
  // gdBlue reads the low byte of whatever colour value arrives, so each special name shows its
  // libgd value masked with 255; gdTransparent's 250 is -6 & 255. Names that differ in case or
  // carry a trailing space are read as integers and give 0.
  const std::pair<const char*, int32_t> cases[] = {
      {"gdStyled", -2 & 255},      {"gdBrushed", -3 & 255}, {"gdStyledBrushed", -4 & 255},
      {"gdTiled", -5 & 255},       {"gdTransparent", 250},  {"gdAntiAliased", -7 & 255},
      {"gdtransparent", 0},        {"GDTRANSPARENT", 0},    {"gdTransparent ", 0},
      {"77", 77},
  };
  for (auto [name, low] : cases) EXPECT_EQ(Int("gdImageBlue", image, name), low) << name;
}

// The arc style words against libgd drawing with the style number directly.
TEST_F(GdTest, ArcStylesMatchLibgd) {
  auto create = GD_ORACLE(gdImageCreate);
  auto allocate = GD_ORACLE(gdImageColorAllocate);
  auto arc = GD_ORACLE(gdImageFilledArc);
  auto compare = GD_ORACLE(gdImageCompare);
  auto png = GD_ORACLE(gdImageCreateFromPngPtr);
  auto destroy = GD_ORACLE(gdImageDestroy);
  // Styles combine by bitwise OR of libgd's values: gdChord 1, gdNoFill 2, gdEdged 4, so
  // "gdChord,gdNoFill" is 3, and spaces around words are ignored. Empty text and the digit "3"
  // give 0, an unknown word is dropped while the rest are kept, and "gdchord" does not match.
  const std::pair<const char*, int> cases[] = {
      {"gdPie", 0}, {"gdArc", 0}, {"gdChord,gdNoFill", 3}, {" gdChord , gdEdged,gdNoFill ", 7},
      {"", 0},      {"3", 0},     {"gdNoFill,bogus", 2},   {"gdchord", 0},
  };
  for (auto [style, number] : cases) {
    int32_t image = NewImage(20, 20);
    // Allocating black first in both images puts red at index 1 in each, so their palettes line
    // up.
    Int("gdImageColorAllocate", image, 0, 0, 0);
    int32_t red = Int("gdImageColorAllocate", image, 255, 0, 0);
    Call("gdImageFilledArc", image, 10, 10, 16, 12, 0, 200, red, style);
    Script bytes;
    // Our image goes out as PNG bytes and comes back through libgd's own decoder, so both sides
    // are compared as libgd images.
    Call("gdImagePngMem", image, bytes.variable);
    std::string written = gdtest::bytes_of(bytes);
    gdImagePtr ours = png(int(written.size()), written.data());
    gdImagePtr expected = create(20, 20);
    allocate(expected, 0, 0, 0);
    arc(expected, 10, 10, 16, 12, 0, 200, allocate(expected, 255, 0, 0), number);
    ASSERT_NE(ours, nullptr);
    // Only the GD_CMP_IMAGE bit, set when pixels differ, is tested.
    EXPECT_EQ(compare(ours, expected) & GD_CMP_IMAGE, 0) << style;
    destroy(ours);
    destroy(expected);
    Call("gdImageDestroy", image);
  }
}

TEST_F(GdTest, ClipCornersComeBackByReference) {
  int32_t image = NewImage(10, 10);
  Call("gdImageSetClip", image, 1, 2, 5, 4);
  Script x1, y1, x2, y2;
  // The call returns nothing; the four corners arrive in the by-reference variables in the order
  // x1, y1, x2, y2.
  EXPECT_TRUE(Call("gdImageGetClip", image, x1.variable, y1.variable, x2.variable, y2.variable)->IsEmpty());
  EXPECT_EQ(x1.variable->Value_Integer(), 1);
  EXPECT_EQ(y1.variable->Value_Integer(), 2);
  EXPECT_EQ(x2.variable->Value_Integer(), 5);
  EXPECT_EQ(y2.variable->Value_Integer(), 4);
}

TEST_F(GdTest, PolygonsFromPointArrays) {
  int32_t image = NewImage(10, 10);
  Int("gdImageColorAllocate", image, 0, 0, 0);
  int32_t green = Int("gdImageColorAllocate", image, 0, 255, 0);
  Script points;
  gdtest::set_points(points, {{1, 1}, {8, 1}, {8, 8}, {1, 8}});
  Call("gdImageFilledPolygon", image, points.variable, 4, green);
  EXPECT_EQ(Int("gdImageGetPixel", image, 5, 5), green);
  EXPECT_EQ(Int("gdImageGetPixel", image, 0, 0), 0);
  int32_t outline = NewImage(10, 10);
  Int("gdImageColorAllocate", outline, 0, 0, 0);
  // A count of 3 uses only (1,1), (8,1) and (8,8); (8,5) lies on the second edge, and no edge of
  // those three points passes column 1 at y=5.
  Call("gdImageOpenPolygon", outline, points.variable, 3, 1);
  EXPECT_EQ(Int("gdImageGetPixel", outline, 8, 5), 1);
  EXPECT_EQ(Int("gdImageGetPixel", outline, 1, 5), 0) << "an open polygon does not close";
  // With all four points the closing edge runs from (1,8) back to (1,1) and passes (1,5).
  Call("gdImagePolygon", outline, points.variable, 4, 1);
  EXPECT_EQ(Int("gdImageGetPixel", outline, 1, 5), 1);
}

// Negative counts, a style of no colours (libgd divides by its length) and
// counts above 2^20 are refused before any element is made or memory taken.
TEST_F(GdTest, AbsurdPointAndStyleCountsAreRefused) {
  int32_t image = NewImage(4, 4);
  Script points, style;
  gdtest::set_points(points, {{0, 0}, {3, 3}});
  // The style array holds a single colour, at element 1.
  style.Element(1)->SetValue_Integer(0);
  const std::pair<const char*, int32_t> polygons[] = {
      {"gdImagePolygon", -1}, {"gdImageOpenPolygon", (1 << 20) + 1}, {"gdImageFilledPolygon", 2147483647}};
  for (auto [name, count] : polygons) {
    EXPECT_EQ(Int(name, image, points.variable, count, 1), -1) << name;
    EXPECT_EQ(LastError(), "Invalid point count");
  }
  // A style count of 0 is refused, unlike a point count of 0.
  for (int32_t count : {-5, 0, (1 << 20) + 1, 1 << 30}) {
    EXPECT_EQ(Int("gdImageSetStyle", image, style.variable, count), -1) << count;
    EXPECT_EQ(LastError(), "Invalid style count");
  }
  // The refused calls made no elements in either array.
  EXPECT_EQ(points.variable->ElementsUsed(), 2);
  EXPECT_EQ(style.variable->ElementsUsed(), 1);
  EXPECT_EQ(Int("gdImagePolygon", image, points.variable, 0, 1), 0) << "no points draw nothing";
}

// A count above the elements the array holds makes the missing ones: a
// point made so is (0,0), a colour 0, and the array keeps them.
TEST_F(GdTest, MissingPointsAndColoursAreMade) {
  auto create = GD_ORACLE(gdImageCreate);
  auto allocate = GD_ORACLE(gdImageColorAllocate);
  auto polygon = GD_ORACLE(gdImagePolygon);
  auto compare = GD_ORACLE(gdImageCompare);
  auto png = GD_ORACLE(gdImageCreateFromPngPtr);
  auto destroy = GD_ORACLE(gdImageDestroy);
  int32_t image = NewImage(10, 10);
  Int("gdImageColorAllocate", image, 0, 0, 0);
  int32_t red = Int("gdImageColorAllocate", image, 255, 0, 0);
  Script points;
  gdtest::set_points(points, {{2, 8}, {9, 3}});
  // A count of 3 with two points makes element 3, and the polygon closes through it.
  EXPECT_TRUE(Call("gdImagePolygon", image, points.variable, 3, red)->IsEmpty()) << LastError();
  ASSERT_EQ(points.variable->ElementsUsed(), 3);
  Variable* made = points.Element(3);
  EXPECT_EQ(made->Element(AggregateIndex("x", 1), 0)->Value_Integer(), 0);
  EXPECT_EQ(made->Element(AggregateIndex("y", 1), 0)->Value_Integer(), 0);
  Script bytes;
  Call("gdImagePngMem", image, bytes.variable);
  std::string written = gdtest::bytes_of(bytes);
  gdImagePtr ours = png(int(written.size()), written.data());
  gdImagePtr expected = create(10, 10);
  allocate(expected, 0, 0, 0);
  // The oracle draws with the made point as (0,0), so a pixel match shows the builtin used exactly
  // that point.
  gdPoint corners[] = {{2, 8}, {9, 3}, {0, 0}};
  polygon(expected, corners, 3, allocate(expected, 255, 0, 0));
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(compare(ours, expected) & GD_CMP_IMAGE, 0);
  destroy(ours);
  destroy(expected);

  // On white, so that the colour 0 of the made elements shows.
  int32_t line = NewImage(6, 1);
  Int("gdImageColorAllocate", line, 0, 0, 0);
  int32_t white = Int("gdImageColorAllocate", line, 255, 255, 255);
  Call("gdImageFilledRectangle", line, 0, 0, 5, 0, white);
  Script style;
  // Here red is index 2, after black and white, and it alone fills element 1.
  style.Element(1)->SetValue_Integer(red = Int("gdImageColorAllocate", line, 255, 0, 0));
  EXPECT_TRUE(Call("gdImageSetStyle", line, style.variable, 3)->IsEmpty()) << LastError();
  EXPECT_EQ(style.variable->ElementsUsed(), 3);
  Call("gdImageLine", line, 0, 0, 5, 0, "gdStyled");
  // The style of red, 0, 0 repeats, so x=0 and x=3 are red and the rest black, index 0.
  for (int x = 0; x < 6; x++) EXPECT_EQ(Int("gdImageGetPixel", line, x, 0), x % 3 ? 0 : red) << x;
}

TEST_F(GdTest, StyledLine) {
  int32_t image = NewImage(6, 1);
  Int("gdImageColorAllocate", image, 0, 0, 0);
  int32_t white = Int("gdImageColorAllocate", image, 255, 255, 255);
  Script style;
  style.Element(1)->SetValue_Integer(white);
  // gdTransparent in a style skips those pixels, so odd x keep the black background.
  style.Element(2)->SetValue("gdTransparent", 13);
  EXPECT_TRUE(Call("gdImageSetStyle", image, style.variable, 2)->IsEmpty());
  Call("gdImageLine", image, 0, 0, 5, 0, "gdStyled");
  for (int x = 0; x < 6; x++) EXPECT_EQ(Int("gdImageGetPixel", image, x, 0), x % 2 ? 0 : white) << x;
}

// An image used as another's brush or tile may be destroyed first: the other
// image then draws with no brush or tile instead of reading freed memory.
TEST_F(GdTest, DestroyedBrushAndTileLeaveNothingBehind) {
  for (const char* use : {"gdImageSetBrush", "gdImageSetTile"}) {
    int32_t image = NewImage(8, 8, true);
    int32_t pattern = NewImage(3, 3, true);
    Call("gdImageFilledRectangle", pattern, 0, 0, 2, 2, Int("gdTrueColor", 255, 0, 0));
    Call(use, image, pattern);
    Call("gdImageDestroy", pattern);
    // With the pattern gone, both the brushed line and the tiled fill draw nothing, so every pixel
    // stays 0.
    Call("gdImageLine", image, 0, 4, 7, 4, "gdBrushed");
    Call("gdImageFilledRectangle", image, 0, 0, 7, 7, "gdTiled");
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) ASSERT_EQ(Int("gdImageGetPixel", image, x, y), 0) << use << " " << x << "," << y;
    Call("gdImageDestroy", image);
  }
}

TEST_F(GdTest, BrushAndTileDraw) {
  int32_t image = NewImage(8, 8, true);
  int32_t pattern = NewImage(2, 2, true);
  int32_t red = Int("gdTrueColor", 255, 0, 0);
  Call("gdImageFilledRectangle", pattern, 0, 0, 1, 1, red);
  Call("gdImageSetTile", image, pattern);
  Call("gdImageFilledRectangle", image, 0, 0, 3, 3, "gdTiled");
  EXPECT_EQ(Int("gdImageGetPixel", image, 2, 2), red);
  Call("gdImageSetBrush", image, pattern);
  // The two-pixel-wide brush centred on column 6 does not reach column 4.
  Call("gdImageLine", image, 6, 0, 6, 7, "gdBrushed");
  EXPECT_EQ(Int("gdImageGetPixel", image, 6, 6), red);
  EXPECT_EQ(Int("gdImageGetPixel", image, 4, 6), 0);
}

TEST_F(GdTest, CopyAndCompare) {
  int32_t source = NewImage(6, 6, true);
  int32_t blue = Int("gdTrueColor", 0, 0, 255);
  Call("gdImageFilledRectangle", source, 0, 0, 2, 2, blue);
  int32_t copy = NewImage(6, 6, true);
  // The blue square makes the images differ in their pixels.
  EXPECT_NE(Int("gdImageCompare", source, copy) & GD_CMP_IMAGE, 0);
  Call("gdImageCopy", copy, source, 0, 0, 0, 0, 6, 6);
  EXPECT_EQ(Int("gdImageCompare", source, copy), 0);
  int32_t big = NewImage(12, 12, true);
  // Scaling 6x6 to 12x12 doubles each pixel, so the blue 0..2 square covers 0..5; (5,5) is blue
  // and (6,6) is not.
  Call("gdImageCopyResized", big, source, 0, 0, 0, 0, 12, 12, 6, 6);
  EXPECT_EQ(Int("gdImageGetPixel", big, 5, 5), blue);
  EXPECT_EQ(Int("gdImageGetPixel", big, 6, 6), 0);
  EXPECT_EQ(Int("gdImageSX", big), 12);
  int32_t merged = NewImage(6, 6, true);
  // At 100 percent, merge copies the pixels outright, so the result equals the source.
  Call("gdImageCopyMerge", merged, source, 0, 0, 0, 0, 6, 6, 100);
  EXPECT_EQ(Int("gdImageCompare", source, merged), 0);
  // The result is a square of twice the radius: 2 * 8 = 16.
  int32_t circle = Int("gdImageSquareToCircle", big, 8);
  EXPECT_EQ(Int("gdImageSX", circle), 16);
}

// The compiler checks a page's calls against the table and declares each
// builtin with its stored parameters; the assembler takes the result.
TEST(GdCompile, PageCallingBuiltins) {
  using namespace std::string_literals;
  const char* base = std::getenv("TMPDIR");
  // Uses TMPDIR unless it is unset or empty, then /tmp; mkdtemp replaces the XXXXXX in place
  // inside pattern's buffer.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gd-page-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::filesystem::path dir(pattern);
  // l.a through l.d are passed by reference to gdImageGetClip, so the compiler must apply the
  // table's reference flags to them.
  test::write_file(dir / "page.tn",
                   "<TnASSIGN NAME=\"l.im\" VALUE=\"{gdImageCreateTrueColor(40, 20)}\">\n"
                   "<TnASSIGN NAME=\"l.red\" VALUE=\"{gdTrueColor(255, 0, 0)}\">\n"
                   "<TnEVAL EXPR=\"{gdImageFilledRectangle(l.im, 0, 0, 9, 9, l.red)}\">\n"
                   "<TnEVAL EXPR=\"{gdImageGetClip(l.im, l.a, l.b, l.c, l.d)}\">\n"
                   "<TnEVAL EXPR=\"{gdImagePngOutput(l.im) $ gdImageDestroy(l.im) $ gdLastError()}\">\n");
  test::Outcome compiled =
      test::run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-b", gdtest::library_path, "-o", (dir / "page.tna").string(),
                                                (dir / "page.tn").string()});
  EXPECT_EQ(compiled.status, 0) << compiled.output;
  std::string assembly = test::read_file(dir / "page.tna");
  // The function name is lowercased, parameters are numbered l_0, l_1 and so on, and by-reference
  // ones carry "reference".
  EXPECT_NE(assembly.find(".function gdimagegetclip\texternal\tstdoutinherit\n.parameter\tl_0\t\"im\"\n"
                          ".parameter\tl_1\t\"x1P\"\treference\n"),
            std::string::npos)
      << assembly;
  // The s suffix keeps the embedded NUL, so the search matches both stored bytes of r.
  EXPECT_NE(assembly.find(".parameter\tl_0\t\"r\0\"\n"s), std::string::npos)
      << "gdTrueColor's r is stored with length 2";
  test::Outcome assembled = test::run_program(
      TARN_BIN_DIR "/tnasm", {"tnasm", "-o", (dir / "page.tnc").string(), (dir / "page.tna").string()});
  EXPECT_EQ(assembled.status, 0) << assembled.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "page.tnc"));
  // Reached only after mkdtemp succeeded, since the assertion above returns early otherwise.
  std::filesystem::remove_all(dir);
}

}  // namespace
