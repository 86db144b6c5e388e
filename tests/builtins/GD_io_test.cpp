// TNBGD's images in and out: PNG, GIF, JPEG and WBMP through host files,
// script variables and the page, animated GIFs, and the gd/gd2 inputs; read
// back through the library, through libgd itself and through Python.
#include <functional>

#include "tests/builtins/GdFixture.h"

namespace {

using gdtest::GdTest;
using gdtest::Script;

class GdIo : public GdTest {
protected:
  // 12 x 8: white, a red block over (2,1)-(5,4), one blue pixel at (10,6).
  int32_t Scene(bool trueColour) {
    // The image is palette or true colour. White is allocated first and filled over all of 0..11 x
    // 0..7, then the red block, then the blue pixel.
    int32_t image = NewImage(12, 8, trueColour);
    int32_t white = Int("gdImageColorAllocate", image, 255, 255, 255);
    int32_t red = Int("gdImageColorAllocate", image, 255, 0, 0);
    int32_t blue = Int("gdImageColorAllocate", image, 0, 0, 255);
    Call("gdImageFilledRectangle", image, 0, 0, 11, 7, white);
    Call("gdImageFilledRectangle", image, 2, 1, 5, 4, red);
    Call("gdImageSetPixel", image, 10, 6, blue);
    return image;
  }

  void ExpectSceneSize(int32_t image, const char* how) {
    // ASSERT leaves only this helper on failure; the test goes on with its next check.
    ASSERT_GT(image, 0) << how << ": " << LastError();
    EXPECT_EQ(Int("gdImageSX", image), 12) << how;
    EXPECT_EQ(Int("gdImageSY", image), 8) << how;
  }
};

// PNG is lossless: Python's decoder sees the exact colours and libgd reads
// back an identical image.
TEST_F(GdIo, PngRoundTrip) {
  // Both image kinds must survive the round trip.
  for (bool trueColour : {false, true}) {
    int32_t image = Scene(trueColour);
    EXPECT_TRUE(Call("gdImagePng", image, "scene.png", "data")->IsEmpty());
    // The probe gives the format, the size and RGBA at each listed point; (3,2) lies inside the
    // red block.
    EXPECT_EQ(gdtest::probe(DataFile("scene.png"), {"0,0", "3,2", "10,6", "11,7"}),
              "PNG 12 8 255,255,255,255 255,0,0,255 0,0,255,255 255,255,255,255");
    int32_t back = Int("gdImageCreateFromPng", "scene.png", "data");
    ExpectSceneSize(back, "file");
    // A zero GD_CMP_IMAGE bit means libgd finds the two images the same.
    EXPECT_EQ(Int("gdImageCompare", image, back) & GD_CMP_IMAGE, 0);
    EXPECT_EQ(Int("gdImageRed", back, Int("gdImageGetPixel", back, 3, 2)), 255);

    std::string bytes = test::read_file(DataFile("scene.png"));
    // libgd itself, called directly, decodes the written file; the pixel at (10,6) comes back as
    // blue, 0x0000FF.
    gdImagePtr oracle = GD_ORACLE(gdImageCreateFromPngPtr)(int(bytes.size()), bytes.data());
    ASSERT_NE(oracle, nullptr);
    EXPECT_EQ(oracle->sx, 12);
    EXPECT_EQ(GD_ORACLE(gdImageGetTrueColorPixel)(oracle, 10, 6), 0x0000FF);
    GD_ORACLE(gdImageDestroy)(oracle);
  }
}

struct Format {
  // The format's part of the builtin names, as in gdImage<name>Mem.
  const char* name;
  // What the probe must report for a file in this format.
  const char* probed;
  // libgd's reader of the format from memory, used to check the bytes independently.
  gdImagePtr (*oracle)(int size, void* data);
};

class GdFormats : public GdIo {
protected:
  // Writes the image in the format through the builtin of the form: "" to a
  // file, "Mem" into output, "Output" to the page.
  Variable* Write(const std::string& format, int32_t image, const std::string& form, Variable* output) {
    testhost::Arguments arguments;
    arguments.Integer(image);
    if (format == "WBMP") arguments.Integer(2);
    if (form == "Mem") arguments.Add(output);
    if (form.empty()) arguments.Text("image.out").Text("data");
    if (format == "Jpeg") arguments.Integer(90);
    return program.Call("gdImage" + format + form, arguments);
  }
};

TEST_F(GdFormats, FileMemoryAndPageAgree) {
  const Format formats[] = {
      {"Png", "PNG 12 8", GD_ORACLE(gdImageCreateFromPngPtr)},
      {"Gif", "GIF 12 8 frames=1 once", GD_ORACLE(gdImageCreateFromGifPtr)},
      {"Jpeg", "JPEG 12 8", GD_ORACLE(gdImageCreateFromJpegPtr)},
      {"WBMP", "WBMP 12 8 bytes=16", GD_ORACLE(gdImageCreateFromWBMPPtr)},
  };
  int32_t image = Scene(false);
  // One palette scene is written in every format three ways, and the three byte strings must be
  // equal.
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    EXPECT_TRUE(Write(format.name, image, "", nullptr)->IsEmpty()) << LastError();
    std::string file = test::read_file(DataFile("image.out"));
    EXPECT_EQ(gdtest::probe(DataFile("image.out")), format.probed);

    Script memory;
    EXPECT_TRUE(Write(format.name, image, "Mem", memory.variable)->IsEmpty());
    EXPECT_EQ(gdtest::bytes_of(memory), file);
    // The page is emptied first, so it then holds only this image.
    program.output.clear();
    EXPECT_TRUE(Write(format.name, image, "Output", nullptr)->IsEmpty());
    EXPECT_EQ(program.Output(), file);

    // Readers are named gdImageCreateFrom plus the format, with Mem for the memory form.
    std::string reader = std::string("gdImageCreateFrom") + format.name;
    ExpectSceneSize(Int(reader, "image.out", "data"), "file");
    ExpectSceneSize(Int(reader + "Mem", memory.variable), "memory");
    EXPECT_EQ(gdtest::bytes_of(memory), file) << "reading leaves the text alone";
    gdImagePtr oracle = format.oracle(int(file.size()), file.data());
    ASSERT_NE(oracle, nullptr);
    EXPECT_EQ(oracle->sx, 12);
    EXPECT_EQ(oracle->sy, 8);
    GD_ORACLE(gdImageDestroy)(oracle);
  }
  program.output.clear();
}

// An existing longer file loses its tail: it holds exactly the new image.
TEST_F(GdIo, OutputFilesAreTruncated) {
  int32_t image = Scene(false);
  const std::string old(20000, 'x');
  // Each writer overwrites a 20000-byte file of 'x'; a result under 2000 bytes with no run of x
  // shows it was cut to the new image.
  const std::pair<const char*, std::function<void(const char*)>> writers[] = {
      {"gdImagePng", [&](const char* file) { Call("gdImagePng", image, file, "data"); }},
      {"gdImageGif", [&](const char* file) { Call("gdImageGif", image, file, "data"); }},
      {"gdImageJpeg", [&](const char* file) { Call("gdImageJpeg", image, file, "data", 50); }},
      {"gdImageWBMP", [&](const char* file) { Call("gdImageWBMP", image, 1, file, "data"); }},
      {"gdImageGifAnimBegin",
       [&](const char* file) {
         int32_t animation = Int("gdImageGifAnimBegin", image, file, "data", 1, 0);
         Call("gdImageGifAnimAdd", image, animation, 1, 0, 0, 5, 1, 0);
         Call("gdImageGifAnimEnd", animation);
       }},
  };
  for (const auto& [name, write] : writers) {
    test::write_file(DataFile("old.img"), old);
    write("old.img");
    std::string written = test::read_file(DataFile("old.img"));
    EXPECT_LT(written.size(), 2000u) << name;
    EXPECT_EQ(written.find("xxxx"), std::string::npos) << name;
  }
  // The last writer was the animation; a loop count of 0 gives a looping GIF, where -1 gives one
  // that plays once.
  EXPECT_EQ(gdtest::probe(DataFile("old.img")), "GIF 12 8 frames=1 loops");
}

TEST_F(GdIo, LocationScriptWritesBelowTheScriptRoot) {
  int32_t image = Scene(true);
  // "SCRIPT" writes under the script root and "Script" reads from it, so the location is matched
  // without regard to case.
  Call("gdImagePng", image, "s.png", "SCRIPT");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(program.ScriptRoot()) / "s.png"));
  EXPECT_FALSE(std::filesystem::exists(DataFile("s.png")));
  ExpectSceneSize(Int("gdImageCreateFromPng", "s.png", "Script"), "script");
}

// The gd and gd2 readers answer as the system's libgd does: Debian builds it
// with these formats switched off, and then every reader refuses (handle 0).
TEST_F(GdIo, GdAndGd2Inputs) {
  gdImagePtr source = GD_ORACLE(gdImageCreateTrueColor)(12, 8);
  GD_ORACLE(gdImageSetPixel)(source, 3, 2, 0x00FF00);
  auto bytes_of = [](void* data, int size) {
    std::string bytes = data ? std::string(static_cast<char*>(data), size_t(size)) : std::string("gd2\0\0\2", 6);
    GD_ORACLE(gdFree)(data);
    return bytes;
  };
  int size = 0;
  void* gd = GD_ORACLE(gdImageGdPtr)(source, &size);
  const std::string gdBytes = bytes_of(gd, size);
  void* gd2 = GD_ORACLE(gdImageGd2Ptr)(source, 0, GD2_FMT_COMPRESSED, &size);
  const std::string gd2Bytes = bytes_of(gd2, size);
  GD_ORACLE(gdImageDestroy)(source);
  test::write_file(DataFile("image.gd"), gdBytes);
  test::write_file(DataFile("image.gd2"), gd2Bytes);
  Script gdText, gd2Text;
  gdText.variable->SetValue(gdBytes.data(), int(gdBytes.size()));
  gd2Text.variable->SetValue(gd2Bytes.data(), int(gd2Bytes.size()));

  auto libgd_reads = [](gdImagePtr image) {
    if (image) GD_ORACLE(gdImageDestroy)(image);
    return image != nullptr;
  };
  // libgd's readers take a non-const pointer, so they get copies of the bytes.
  std::string gdCopy = gdBytes, gd2Copy = gd2Bytes;
  bool readsGd = libgd_reads(GD_ORACLE(gdImageCreateFromGdPtr)(int(gdCopy.size()), gdCopy.data()));
  bool readsGd2 = libgd_reads(GD_ORACLE(gdImageCreateFromGd2Ptr)(int(gd2Copy.size()), gd2Copy.data()));
  struct Case {
    int32_t handle;
    bool reads;
    int sx, sy, x, y;
  };
  // All six builtins run as the array is built, before any check; each row expects what libgd
  // itself did with the same bytes.
  const Case cases[] = {
      {Int("gdImageCreateFromGd", "image.gd", "data"), readsGd, 12, 8, 3, 2},
      {Int("gdImageCreateFromGdMem", gdText.variable), readsGd, 12, 8, 3, 2},
      {Int("gdImageCreateFromGd2", "image.gd2", "data"), readsGd2, 12, 8, 3, 2},
      {Int("gdImageCreateFromGd2Mem", gd2Text.variable), readsGd2, 12, 8, 3, 2},
      {Int("gdImageCreateFromGd2Part", "image.gd2", "data", 2, 1, 4, 3), readsGd2, 4, 3, 1, 1},
      {Int("gdImageCreateFromGd2PartMem", gd2Text.variable, 2, 1, 4, 3), readsGd2, 4, 3, 1, 1},
  };
  for (const Case& c : cases) {
    if (!c.reads) {
      EXPECT_EQ(c.handle, 0);
      continue;
    }
    ASSERT_GT(c.handle, 0);
    EXPECT_EQ(Int("gdImageSX", c.handle), c.sx);
    EXPECT_EQ(Int("gdImageSY", c.handle), c.sy);
    EXPECT_EQ(Int("gdImageGetPixel", c.handle, c.x, c.y), 0x00FF00);
  }
}

// libgd refusing the bytes is no failure of the builtin: the handle is 0.
TEST_F(GdIo, UnreadableImagesGiveZero) {
  test::write_file(DataFile("bad.png"), "not an image at all");
  Script text;
  text.variable->SetValue("not an image", 12);
  EXPECT_EQ(Int("gdImageCreateFromPng", "bad.png", "data"), 0);
  EXPECT_EQ(Int("gdImageCreateFromPngMem", text.variable), 0);
  EXPECT_EQ(Int("gdImageCreateFromGifMem", text.variable), 0);
  // A zero width also gives handle 0 rather than -1.
  EXPECT_EQ(Int("gdImageCreate", 0, 5), 0);
}

TEST_F(GdIo, FilesThatCannotBeOpened) {
  int32_t image = Scene(false);
  const std::string input = "Unable to open input file: ", output = "Unable to create output file: ";
  const std::pair<std::function<int32_t()>, std::string> cases[] = {
      {[&] { return Int("gdImageCreateFromPng", "missing.png", "data"); }, input},
      {[&] { return Int("gdImageCreateFromGd2Part", "missing.gd2", "data", 0, 0, 1, 1); }, input},
      {[&] { return Int("gdImagePng", image, "no/such/dir.png", "data"); }, output},
      {[&] { return Int("gdImageJpeg", image, "no/such/dir.jpg", "data", 80); }, output},
      {[&] { return Int("gdImageGifAnimBegin", image, "no/such/dir.gif", "data", 1, 0); }, output},
      {[&] { return Int("gdImagePng", image, "../escape.png", "data"); }, output},
  };
  for (const auto& [run, message] : cases) {
    EXPECT_EQ(run(), -1);
    std::string error = LastError();
    EXPECT_EQ(error.substr(0, message.size()), message);
    // The prefix alone is not enough: the file's own error must follow it.
    EXPECT_GT(error.size(), message.size()) << "the file's own error follows";
  }
}

TEST_F(GdIo, AnimationInMemory) {
  int32_t first = Scene(false);
  int32_t second = Scene(false);
  // Palette index 1 is the scene's red, so the second frame differs from the first.
  Call("gdImageFilledRectangle", second, 6, 1, 9, 4, 1);
  int32_t animation = Int("gdImageGifAnimBeginMem", first, 1, 0);
  EXPECT_EQ(animation, 1);
  // A previous image of 0 is accepted: the frame is added and the result stays empty.
  EXPECT_TRUE(Call("gdImageGifAnimAddMem", first, animation, 1, 0, 0, 10, "gdDisposalNone", 0)->IsEmpty());
  EXPECT_EQ(LastError(), "Invalid gdImage reference") << "no previous image is recorded";
  EXPECT_TRUE(
      Call("gdImageGifAnimAddMem", second, animation, 1, 0, 0, 10, "gdDisposalRestoreBackground", first)->IsEmpty());
  Script gif;
  EXPECT_TRUE(Call("gdImageGifAnimEndMem", animation, gif.variable)->IsEmpty());
  test::write_file(DataFile("anim.gif"), gdtest::bytes_of(gif));
  EXPECT_EQ(gdtest::probe(DataFile("anim.gif")), "GIF 12 8 frames=2 loops");
  // An ended animation's handle is no longer valid.
  EXPECT_EQ(Int("gdImageGifAnimEndMem", animation, gif.variable), -1);
  EXPECT_EQ(LastError(), "Invalid GIF animation context reference");
  // The ended handle 1 is not given out again; the next animation gets 2.
  EXPECT_EQ(Int("gdImageGifAnimBeginMem", first, 1, 0), 2) << "handles count on while the table has room";
}

// The same animation to a file and to the page gives the same bytes.
TEST_F(GdIo, AnimationToFileAndPage) {
  int32_t first = Scene(false);
  int32_t second = Scene(false);
  Call("gdImageSetPixel", second, 0, 0, 2);
  int32_t animation = Int("gdImageGifAnimBegin", first, "anim.gif", "data", 1, -1);
  EXPECT_EQ(animation, 1);
  Call("gdImageGifAnimAdd", first, animation, 1, 0, 0, 20, 1, 0);
  Call("gdImageGifAnimAdd", second, animation, 1, 0, 0, 20, 1, first);
  EXPECT_TRUE(Call("gdImageGifAnimEnd", animation)->IsEmpty());
  // Ending twice fails, as in memory.
  EXPECT_EQ(Int("gdImageGifAnimEnd", animation), -1);
  EXPECT_EQ(gdtest::probe(DataFile("anim.gif")), "GIF 12 8 frames=2 once");

  program.output.clear();
  // The Output forms take no animation handle: Add takes the image, then its arguments, as in the
  // file form without the handle.
  Call("gdImageGifAnimBeginOutput", first, 1, -1);
  Call("gdImageGifAnimAddOutput", first, 1, 0, 0, 20, 1, 0);
  Call("gdImageGifAnimAddOutput", second, 1, 0, 0, 20, 1, first);
  Call("gdImageGifAnimEndOutput");
  EXPECT_EQ(program.Output(), test::read_file(DataFile("anim.gif")));
  program.output.clear();
}

// Animations left open end with the program: their files are closed and
// their memory freed (the fixture checks that no block stays behind).
TEST_F(GdIo, OpenAnimationsEndWithTheProgram) {
  int32_t image = Scene(false);
  // The open file animation has handle 1.
  EXPECT_EQ(Int("gdImageGifAnimBegin", image, "open.gif", "data", 1, 0), 1);
  // Memory animations are numbered apart from the file one, so they too start at 1. None of them
  // is ended, which leaves the fixture's teardown to close them.
  for (int32_t expected = 1; expected <= 5; expected++)
    EXPECT_EQ(Int("gdImageGifAnimBeginMem", image, 1, 0), expected) << "the fourth grows the table";
}

}  // namespace
