// TNBGD's FreeType text with the system's DejaVu fonts, measured against
// libgd given the font file directly, and a small scene drawn end to end.
#include <array>

#include "tests/builtins/GdFixture.h"

namespace {

using gdtest::GdTest;
using gdtest::Script;

// The oracle opens this file directly, while the builtins are given the family name "DejaVu Sans";
// equal boxes show the name leads to the same font.
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// libgd's own box for the text, with the font named by its file.
std::array<int, 8> libgd_box(const char* text, double size, double angle, int x, int y) {
  // A null image makes libgd measure only, and gdFTEX_FONTPATHNAME makes it read the font string
  // as a file path.
  std::array<int, 8> box{};
  gdFTStringExtra extra{};
  extra.flags = gdFTEX_FONTPATHNAME;
  char* error = GD_ORACLE(gdImageStringFTEx)(nullptr, box.data(), 0, kFontFile, size, angle, x, y, text, &extra);
  EXPECT_EQ(error, nullptr) << error;
  return box;
}

std::array<int, 8> box_of(Script& brect) {
  std::array<int, 8> box{};
  // brect elements 1..8 go to box[0..7] in libgd's corner order: lower left, lower right, upper
  // right, upper left, each as x then y.
  for (int i = 0; i < 8; i++) box[size_t(i)] = brect.Element(i + 1)->Value_Integer();
  return box;
}

// Without an image libgd only measures; the box is the one of the real font.
TEST_F(GdTest, MeasuresWithTheDejaVuFont) {
  struct Case {
    const char* text;
    double size, angle;
    int x, y;
  };
  for (const Case& c : {Case{"Tarn GD", 12, 0, 10, 20}, Case{"Wide text WWW", 20, 0, 0, 30},
                        Case{"tilted", 10, 0.5, 5, 40}}) {
    Script brect;
    // Handle 0 is no image, so only the box is filled, though the invalid-handle error is still
    // set.
    Variable* result = Call("gdImageStringFT", 0, brect.variable, 0, "DejaVu Sans", c.size, c.angle, c.x, c.y, c.text);
    EXPECT_TRUE(result->IsEmpty()) << gdtest::bytes_of(result);
    EXPECT_EQ(LastError(), "Invalid gdImage reference") << "the missing image is still recorded";
    std::array<int, 8> box = box_of(brect);
    EXPECT_EQ(box, libgd_box(c.text, c.size, c.angle, c.x, c.y)) << c.text;
  }
  Script brect;
  Call("gdImageStringFT", 0, brect.variable, 0, "DejaVu Sans", 12.0, 0.0, 0, 20, "iiii");
  // Lower-right x minus lower-left x is the text width.
  int narrow = box_of(brect)[2] - box_of(brect)[0];
  Call("gdImageStringFT", 0, brect.variable, 0, "DejaVu Sans", 12.0, 0.0, 0, 20, "WWWW");
  EXPECT_GT(box_of(brect)[2] - box_of(brect)[0], 2 * narrow) << "a proportional font";
}

TEST_F(GdTest, DrawsTextInsideItsBox) {
  int32_t image = NewImage(80, 24, true);
  int32_t white = Int("gdTrueColor", 255, 255, 255);
  Call("gdImageFilledRectangle", image, 0, 0, 79, 23, white);
  Script brect;
  EXPECT_TRUE(Call("gdImageStringFT", image, brect.variable, 0, "DejaVu Sans", 12.0, 0.0, 4, 18, "Tarn")->IsEmpty());
  std::array<int, 8> box = box_of(brect);
  int inked = 0;
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 80; x++) {
      if (Int("gdImageGetPixel", image, x, y) == white) continue;
      // Ink must lie within the box, widened by one pixel on each side: x between box[0] and
      // box[2], y between upper-right y box[5] and lower-left y box[1].
      EXPECT_TRUE(x >= box[0] - 1 && x <= box[2] + 1 && y >= box[5] - 1 && y <= box[1] + 1) << x << "," << y;
      inked++;
    }
  }
  EXPECT_GT(inked, 20);
}

// libgd's error text is the result and the box is left as it was.
TEST_F(GdTest, TextErrorsComeFromLibgd) {
  int32_t image = NewImage(10, 10, true);
  Script brect;
  // A preset 77 reveals whether a failed call writes to the box.
  brect.Element(1)->SetValue_Integer(77);
  // A size of 1e9 makes libgd fail, and the oracle's identical call supplies the message expected.
  std::string error = Text("gdImageStringFT", image, brect.variable, 0, "DejaVu Sans", 1e9, 0.0, 0, 10, "x");
  int box[8];
  const char* expected = GD_ORACLE(gdImageStringFT)(nullptr, box, 0, "DejaVu Sans", 1e9, 0.0, 0, 10, "x");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(error, expected);
  EXPECT_EQ(brect.variable->ElementsUsed(), 1);
  EXPECT_EQ(brect.Element(1)->Value_Integer(), 77);
  EXPECT_EQ(Text("gdImageStringFTCircle", image, 5, 5, 4.0, 2.0, 0.5, "DejaVu Sans", 1e9, "a", "b", 0), expected);
}

TEST_F(GdTest, TextOnACircle) {
  int32_t image = NewImage(64, 64, true);
  int32_t white = Int("gdTrueColor", 255, 255, 255);
  Variable* result = Call("gdImageStringFTCircle", image, 32, 32, 30.0, 12.0, 0.8, "DejaVu Sans", 20.0, "TOP",
                          "BOTTOM", white);
  EXPECT_TRUE(result->IsEmpty()) << gdtest::bytes_of(result);
  // The text sits on a ring around the centre, so the middle pixel stays 0.
  EXPECT_EQ(Int("gdImageGetPixel", image, 32, 32), 0) << "the middle stays empty";
  int inked = 0;
  for (int y = 0; y < 64; y += 2)
    for (int x = 0; x < 64; x += 2) inked += Int("gdImageGetPixel", image, x, y) != 0;
  EXPECT_GT(inked, 10);
}

// A small scene: sky, sun, ground, a house and a caption, written as PNG and
// checked through Python's decoder.
TEST_F(GdTest, SceneWithText) {
  int32_t image = NewImage(160, 90, true);
  int32_t sky = Int("gdTrueColor", 135, 206, 235);
  int32_t sun = Int("gdTrueColor", 255, 215, 0);
  int32_t grass = Int("gdTrueColor", 34, 139, 34);
  int32_t wall = Int("gdTrueColor", 178, 34, 34);
  int32_t ink = Int("gdTrueColor", 20, 20, 60);
  Call("gdImageFilledRectangle", image, 0, 0, 159, 89, sky);
  Call("gdImageFilledEllipse", image, 130, 18, 24, 24, sun);
  Script ground;
  gdtest::set_points(ground, {{0, 60}, {60, 52}, {159, 58}, {159, 89}, {0, 89}});
  Call("gdImageFilledPolygon", image, ground.variable, 5, grass);
  Call("gdImageFilledRectangle", image, 20, 38, 50, 60, wall);
  Script roof;
  gdtest::set_points(roof, {{16, 38}, {35, 24}, {54, 38}});
  Call("gdImageFilledPolygon", image, roof.variable, 3, ink);
  Call("gdImageSetThickness", image, 2);
  Call("gdImageArc", image, 130, 18, 32, 32, 0, 360, sun);
  Script brect;
  Variable* text = Call("gdImageStringFT", image, brect.variable, ink, "DejaVu Sans", 11.0, 0.0, 66, 80, "Tarn GD");
  EXPECT_TRUE(text->IsEmpty()) << gdtest::bytes_of(text);
  // The probe reads sky, sun centre, grass, wall and roof at the listed points, each as RGBA.
  Call("gdImagePng", image, "scene.png", "data");
  EXPECT_EQ(gdtest::probe(DataFile("scene.png"), {"2,2", "130,18", "2,80", "35,50", "35,30"}),
            "PNG 160 90 135,206,235,255 255,215,0,255 34,139,34,255 178,34,34,255 20,20,60,255");
}

}  // namespace
