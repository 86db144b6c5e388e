// TNBGD when libgd falls short: the "GD" library missing, each routine
// missing (and found again under its stdcall-decorated name), optional
// features absent; the release call, and state that belongs to one program.
#include <dlfcn.h>

#include "tests/builtins/GdFixture.h"

namespace {

using gdtest::GdTest;

// Every builtin that calls libgd, the routine it calls and the argument bytes
// of that routine's decorated name.
struct Wrapped {
  // The builtin the script calls.
  const char* builtin;
  // The libgd routine that builtin resolves; it can differ from the builtin's name.
  const char* routine;
  // The number after '@' in the decorated name. Example: gdImageCreate with 8 gives
  // "_gdImageCreate@8".
  int bytes;
};

// File, Mem and Output forms share one routine, so gdImagePng, gdImagePngMem and gdImagePngOutput
// all resolve gdImagePngCtx, and all three fail if it is missing.
const Wrapped wrapped[] = {
    {"gdImageCreate", "gdImageCreate", 8},
    {"gdImageCreateTrueColor", "gdImageCreateTrueColor", 8},
    {"gdImageCreateFromPng", "gdImageCreateFromPngCtx", 4},
    {"gdImageCreateFromPngMem", "gdImageCreateFromPngCtx", 4},
    {"gdImageCreateFromGif", "gdImageCreateFromGifCtx", 4},
    {"gdImageCreateFromGifMem", "gdImageCreateFromGifCtx", 4},
    {"gdImageCreateFromWBMP", "gdImageCreateFromWBMPCtx", 4},
    {"gdImageCreateFromWBMPMem", "gdImageCreateFromWBMPCtx", 4},
    {"gdImageCreateFromJpeg", "gdImageCreateFromJpegCtx", 4},
    {"gdImageCreateFromJpegMem", "gdImageCreateFromJpegCtx", 4},
    {"gdImageCreateFromGd", "gdImageCreateFromGdCtx", 4},
    {"gdImageCreateFromGdMem", "gdImageCreateFromGdCtx", 4},
    {"gdImageCreateFromGd2", "gdImageCreateFromGd2Ctx", 4},
    {"gdImageCreateFromGd2Mem", "gdImageCreateFromGd2Ctx", 4},
    {"gdImageCreateFromGd2Part", "gdImageCreateFromGd2PartCtx", 20},
    {"gdImageCreateFromGd2PartMem", "gdImageCreateFromGd2PartCtx", 20},
    {"gdImageCreatePaletteFromTrueColor", "gdImageCreatePaletteFromTrueColor", 12},
    {"gdImageSquareToCircle", "gdImageSquareToCircle", 8},
    {"gdImageDestroy", "gdImageDestroy", 4},
    {"gdImageSetPixel", "gdImageSetPixel", 16},
    {"gdImageGetPixel", "gdImageGetPixel", 12},
    {"gdImageGetTrueColorPixel", "gdImageGetTrueColorPixel", 12},
    {"gdImageAABlend", "gdImageAABlend", 4},
    {"gdImageLine", "gdImageLine", 24},
    {"gdImageDashedLine", "gdImageDashedLine", 24},
    {"gdImageRectangle", "gdImageRectangle", 24},
    {"gdImageFilledRectangle", "gdImageFilledRectangle", 24},
    {"gdImageSetClip", "gdImageSetClip", 20},
    {"gdImageGetClip", "gdImageGetClip", 20},
    {"gdImageBoundsSafe", "gdImageBoundsSafe", 12},
    {"gdImagePolygon", "gdImagePolygon", 16},
    {"gdImageOpenPolygon", "gdImageOpenPolygon", 16},
    {"gdImageFilledPolygon", "gdImageFilledPolygon", 16},
    {"gdImageArc", "gdImageArc", 32},
    {"gdImageFilledArc", "gdImageFilledArc", 36},
    {"gdImageEllipse", "gdImageEllipse", 24},
    {"gdImageFilledEllipse", "gdImageFilledEllipse", 24},
    {"gdImageFillToBorder", "gdImageFillToBorder", 20},
    {"gdImageFill", "gdImageFill", 16},
    {"gdImageColorAllocate", "gdImageColorAllocate", 16},
    {"gdImageColorAllocateAlpha", "gdImageColorAllocateAlpha", 20},
    {"gdImageColorClosest", "gdImageColorClosest", 16},
    {"gdImageColorClosestAlpha", "gdImageColorClosestAlpha", 20},
    {"gdImageColorClosestHWB", "gdImageColorClosestHWB", 16},
    {"gdImageColorExact", "gdImageColorExact", 16},
    {"gdImageColorExactAlpha", "gdImageColorExactAlpha", 20},
    {"gdImageColorResolve", "gdImageColorResolve", 16},
    {"gdImageColorResolveAlpha", "gdImageColorResolveAlpha", 20},
    {"gdImageColorDeallocate", "gdImageColorDeallocate", 8},
    {"gdImageColorTransparent", "gdImageColorTransparent", 8},
    {"gdImageTrueColorToPalette", "gdImageTrueColorToPalette", 12},
    {"gdImagePaletteCopy", "gdImagePaletteCopy", 8},
    {"gdImagePng", "gdImagePngCtx", 8},
    {"gdImagePngMem", "gdImagePngCtx", 8},
    {"gdImagePngOutput", "gdImagePngCtx", 8},
    {"gdImageGif", "gdImageGifCtx", 8},
    {"gdImageGifMem", "gdImageGifCtx", 8},
    {"gdImageGifOutput", "gdImageGifCtx", 8},
    {"gdImageWBMP", "gdImageWBMPCtx", 12},
    {"gdImageWBMPMem", "gdImageWBMPCtx", 12},
    {"gdImageWBMPOutput", "gdImageWBMPCtx", 12},
    {"gdImageJpeg", "gdImageJpegCtx", 12},
    {"gdImageJpegMem", "gdImageJpegCtx", 12},
    {"gdImageJpegOutput", "gdImageJpegCtx", 12},
    {"gdImageGifAnimBegin", "gdImageGifAnimBeginCtx", 16},
    {"gdImageGifAnimBeginMem", "gdImageGifAnimBeginCtx", 16},
    {"gdImageGifAnimBeginOutput", "gdImageGifAnimBeginCtx", 16},
    {"gdImageGifAnimAdd", "gdImageGifAnimAddCtx", 32},
    {"gdImageGifAnimAddMem", "gdImageGifAnimAddCtx", 32},
    {"gdImageGifAnimAddOutput", "gdImageGifAnimAddCtx", 32},
    {"gdImageGifAnimEnd", "gdImageGifAnimEndCtx", 4},
    {"gdImageGifAnimEndMem", "gdImageGifAnimEndCtx", 4},
    {"gdImageGifAnimEndOutput", "gdImageGifAnimEndCtx", 4},
    {"gdImageCopy", "gdImageCopy", 32},
    {"gdImageCopyMerge", "gdImageCopyMerge", 36},
    {"gdImageCopyMergeGray", "gdImageCopyMergeGray", 36},
    {"gdImageCopyResized", "gdImageCopyResized", 40},
    {"gdImageCopyResampled", "gdImageCopyResampled", 40},
    {"gdImageCopyRotated", "gdImageCopyRotated", 44},
    {"gdImageSetBrush", "gdImageSetBrush", 8},
    {"gdImageSetTile", "gdImageSetTile", 8},
    {"gdImageSetAntiAliased", "gdImageSetAntiAliased", 8},
    {"gdImageSetAntiAliasedDontBlend", "gdImageSetAntiAliasedDontBlend", 12},
    {"gdImageSetStyle", "gdImageSetStyle", 12},
    {"gdImageSetThickness", "gdImageSetThickness", 8},
    {"gdImageInterlace", "gdImageInterlace", 8},
    {"gdImageAlphaBlending", "gdImageAlphaBlending", 8},
    {"gdImageSaveAlpha", "gdImageSaveAlpha", 8},
    {"gdImageSharpen", "gdImageSharpen", 8},
    {"gdImageCompare", "gdImageCompare", 8},
    {"gdImageStringFT", "gdImageStringFT", 44},
    {"gdImageStringFTCircle", "gdImageStringFTCircle", 60},
};

// Runs a builtin in a fresh program with every argument 0: handles of 0 stop
// any builtin that takes one, after its routine is resolved.
std::pair<int32_t, std::string> run_fresh(const char* builtin) {
  // Each call builds and loads its own program, so no program outlives one builtin run.
  testhost::Program program;
  EXPECT_EQ(program.Load(gdtest::library_path), 1);
  testhost::Arguments zeros;
  // Eleven zeros cover the longest argument list here; gdImageStringFTCircle takes eleven.
  for (int i = 0; i < 11; i++) zeros.Integer(0);
  int32_t result = program.Call(builtin, zeros)->Value_Integer();
  testhost::Arguments none;
  // gdLastError is read in the same program, before it ends.
  std::string error = gdtest::bytes_of(program.Call("gdLastError", none));
  // Anything the builtin wrote to the page is dropped before the program goes.
  program.output.clear();
  return {result, error};
}

// Each row hides only its own routine. The error names that routine, not the builtin:
// gdImagePngMem reports 'gdImagePngCtx'. Passing the empty name after the loop stops the hiding,
// and the block count must be back where it started.
TEST(GdRoutines, MissingRoutineFailsItsBuiltins) {
  int64_t start = testhost::outstanding_blocks();
  for (const Wrapped& row : wrapped) {
    testhost::hide_system_routine(row.routine);
    auto [result, error] = run_fresh(row.builtin);
    EXPECT_EQ(result, -1) << row.builtin;
    EXPECT_EQ(error, std::string("Unable to load function '") + row.routine + "'") << row.builtin;
  }
  testhost::hide_system_routine("");
  EXPECT_EQ(testhost::outstanding_blocks(), start);
}

// A libgd that exports only the decorated names still serves every builtin.
TEST(GdRoutines, DecoratedNamesAreTheFallBack) {
  int64_t start = testhost::outstanding_blocks();
  for (const Wrapped& row : wrapped) {
    // Example: gdImageDestroy with 4 gives "_gdImageDestroy@4". With the plain name hidden, only
    // this decorated name answers, as HostAnswersByName shows.
    std::string decorated = std::string("_") + row.routine + "@" + std::to_string(row.bytes);
    testhost::hide_system_routine(row.routine, decorated);
    auto [result, error] = run_fresh(row.builtin);
    // Only the load error is checked; the zero handles still make most builtins fail after
    // resolving.
    EXPECT_EQ(error.find("Unable to load function"), std::string::npos) << row.builtin << ": " << error;
  }
  testhost::hide_system_routine("");
  EXPECT_EQ(testhost::outstanding_blocks(), start);
}

// The test host's side: libraries by registered name, routines by name, the
// hidden ones answering null with a reason.
TEST(GdSystemLibrary, HostAnswersByName) {
  // Lookup is by the exact registered name: "GD" is found, "gd" is not. A null program is accepted
  // here.
  TnSystemLibrary* gd = tnProgram_SystemLibrary(nullptr, "GD");
  ASSERT_NE(gd, nullptr);
  EXPECT_EQ(tnProgram_SystemLibrary(nullptr, "gd"), nullptr);
  EXPECT_EQ(tnSystemLibrary_GetFunction(gd, "gdImageCreate"), gdtest::libgd_symbol("gdImageCreate"));
  int32_t length = 0;
  // Without hiding, the decorated name answers null, with a non-empty reason.
  EXPECT_EQ(tnSystemLibrary_GetFunction(gd, "_gdImageCreate@8"), nullptr);
  EXPECT_GT(std::string(tnSystemLibrary_Error(gd, &length)).size(), 0u);
  testhost::hide_system_routine("gdImageCreate", "_gdImageCreate@8");
  EXPECT_EQ(tnSystemLibrary_GetFunction(gd, "gdImageCreate"), nullptr);
  EXPECT_EQ(std::string(tnSystemLibrary_Error(gd, &length)), "Routine 'gdImageCreate' is hidden");
  // The reported length is that of the text: "Routine " (8) plus "'gdImageCreate'" (15) plus " is
  // hidden" (10) gives 33.
  EXPECT_EQ(length, 33);
  EXPECT_EQ(tnSystemLibrary_GetFunction(gd, "_gdImageCreate@8"), gdtest::libgd_symbol("gdImageCreate"));
  testhost::hide_system_routine("");
  // Hiding the whole library makes its lookup answer null until the empty name restores it.
  testhost::hide_system_library("GD");
  EXPECT_EQ(tnProgram_SystemLibrary(nullptr, "GD"), nullptr);
  testhost::hide_system_library("");
}

class GdMissing : public GdTest {
protected:
  // SetUp does nothing here, so each test hides what it needs first and then calls Load.
  void SetUp() override {}
  void Load() { ASSERT_EQ(program.Load(gdtest::library_path), 1); }
};

TEST_F(GdMissing, NoGdLibrary) {
  testhost::hide_system_library("GD");
  Load();
  // Builtins that take no image, such as gdTrueColor, fail the same way, since none works without
  // the library.
  for (const char* builtin : {"gdImageCreate", "gdImageSX", "gdTrueColor", "gdImageGifAnimEndOutput"}) {
    EXPECT_EQ(Int(builtin, 1, 1, 1), -1) << builtin;
    EXPECT_EQ(LastError(), "System library 'GD' is not registered");
  }
  testhost::hide_system_library("");
  // After the failure the library is found again in the same program, so a failed set-up is not
  // remembered.
  EXPECT_EQ(NewImage(2, 2), 1) << "set-up is tried again";
}

TEST_F(GdMissing, NoGdFree) {
  // gdFree is required: without it set-up fails, and even creating an image answers -1.
  testhost::hide_system_routine("gdFree");
  Load();
  EXPECT_EQ(NewImage(2, 2), -1);
  EXPECT_EQ(LastError(), "Unable to load function 'gdFree'");
}

// Optional routines: set-up succeeds and keeps the missing name as the last
// error; only the builtins that need the feature fail.
TEST_F(GdMissing, NoFontConfig) {
  testhost::hide_system_routine("gdFTUseFontConfig");
  Load();
  // True colour is asked for, so the image itself needs no missing routine.
  int32_t image = NewImage(20, 20, true);
  EXPECT_EQ(image, 1);
  EXPECT_EQ(LastError(), "Unable to load function 'gdFTUseFontConfig'");
  gdtest::Script box;
  EXPECT_EQ(Int("gdImageStringFT", image, box.variable, 0, "DejaVu Sans", 10.0, 0.0, 0, 10, "x"), -1);
  EXPECT_EQ(LastError(), "gdImageStringFT requires a libgd installation that supports fontconfig");
  // The circle builtin reports gdImageStringFT's message.
  EXPECT_EQ(Int("gdImageStringFTCircle", image, 10, 10, 8.0, 4.0, 0.5, "DejaVu Sans", 8.0, "a", "b", 0), -1);
  EXPECT_EQ(LastError(), "gdImageStringFT requires a libgd installation that supports fontconfig");
  // The refused call left the box variable with no elements.
  EXPECT_EQ(box.variable->ElementsUsed(), 0);
}

TEST_F(GdMissing, NoTrueColour) {
  testhost::hide_system_routine("gdImageCreateTrueColor");
  Load();
  // A palette image still works without the true-colour routine, and set-up leaves that routine's
  // name as the last error.
  int32_t image = NewImage(4, 4);
  EXPECT_EQ(image, 1);
  EXPECT_EQ(LastError(), "Unable to load function 'gdImageCreateTrueColor'");
  const std::string message = "The installed version of GD does not support true color images";
  struct Case {
    const char* builtin;
    std::function<int32_t()> run;
  };
  const Case cases[] = {
      {"gdImageTrueColor", [&] { return Int("gdImageTrueColor", image); }},
      {"gdImageAlpha", [&] { return Int("gdImageAlpha", image, 0); }},
      {"gdImageTrueColorPixel", [&] { return Int("gdImageTrueColorPixel", image, 0, 0); }},
      {"gdTrueColor", [&] { return Int("gdTrueColor", 1, 2, 3); }},
      {"gdTrueColorAlpha", [&] { return Int("gdTrueColorAlpha", 1, 2, 3, 4); }},
  };
  for (const Case& c : cases) {
    // The error is cleared before each case, so the message checked comes from that builtin alone.
    Call("gdClearLastError");
    EXPECT_EQ(c.run(), -1) << c.builtin;
    EXPECT_EQ(LastError(), message) << c.builtin;
  }
  // The first colour allocated in a fresh palette image takes index 0, so gdImageBlue of 0 reads
  // its blue, 9.
  Int("gdImageColorAllocate", image, 7, 8, 9);
  EXPECT_EQ(Int("gdImageBlue", image, 0), 9) << "palette colours need no true colour";
}

TEST_F(GdMissing, NoFontCache) {
  // Each font-cache routine is hidden in turn; a new program still loads and makes image 1, so
  // neither routine is required.
  for (const char* routine : {"gdFontCacheSetup", "gdFontCacheShutdown"}) {
    testhost::hide_system_routine(routine);
    testhost::Program other;
    ASSERT_EQ(other.Load(gdtest::library_path), 1);
    testhost::Arguments size;
    size.Integer(3).Integer(3);
    EXPECT_EQ(other.Call("gdImageCreate", size)->Value_Integer(), 1) << routine;
  }
}

using Body = int (*)(TnProgram*, TnVariableHash*, TnVariable*, void**);

// Opens the library under test and returns the raw bi_ function, so tests can call a builtin's
// body with arguments the host would not give.
Body builtin_body(const char* name) {
  void* module = dlopen(gdtest::library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<Body>(dlsym(module, name));
}

// The release call (all null but the slot) touches nothing.
TEST_F(GdTest, ReleaseCallDoesNothing) {
  int32_t image = NewImage(3, 3);
  void* slot = nullptr;
  // Each body is called with null program, arguments and result; it answers 0 and leaves the slot
  // null.
  for (const char* name : {"bi_gdImageCreate", "bi_gdImageDestroy", "bi_gdLastError", "bi_gdClearLastError"})
    EXPECT_EQ(builtin_body(name)(nullptr, nullptr, nullptr, &slot), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(Int("gdImageSX", image), 3) << "the program's images stay";
}

// One data slot shared by two programs, one after the other, as an engine may
// keep it: the second program gets its own state, never the first one's.
TEST(GdPrograms, StateBelongsToTheRunningProgram) {
  int64_t start = testhost::outstanding_blocks();
  // The body is called directly, so the same slot carries over from the first program to the
  // second.
  Body create = builtin_body("bi_gdImageCreate");
  void* slot = nullptr;
  Variable result("", 0);
  for (int run = 0; run < 2; run++) {
    testhost::Program program;
    ASSERT_EQ(program.Load(gdtest::library_path), 1);
    testhost::Arguments size;
    size.Integer(4).Integer(4);
    for (int32_t expected = 1; expected <= 2; expected++) {
      // The result is reset before each call, so each answer comes from that call.
      result.SetValue("", 0);
      create(program.Handle(), size.Handle(), reinterpret_cast<TnVariable*>(&result), &slot);
      // Each run numbers its images 1 then 2; the second run starting again at 1 shows the first
      // run's table was not reused through the slot.
      EXPECT_EQ(result.Value_Integer(), expected) << "run " << run;
    }
  }
  // Both programs have ended, and every block they took has been given back.
  EXPECT_EQ(testhost::outstanding_blocks(), start);
}

}  // namespace
