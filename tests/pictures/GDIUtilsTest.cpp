/*
 * Checks how pictures are measured, scaled, placed on a canvas and encoded. The tests paint small
 * pictures with libvips, save them into a temporary folder, run the functions under test on those
 * paths, then decode what was written and compare its size, pixels and leading bytes. Sources of
 * one flat colour let a single pixel prove a result whatever filter was used; stripes and noise
 * serve where the content matters. Failures are checked from both sides: the error or warning that
 * is raised, and whether an output file was left behind.
 */
#include "reference/GDIUtils.h"

#include "log/VexaLog.h"
#include "support/TestSupport.h"
#include "text/Errors.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <vector>

using namespace ldk;
using ldk::test::FileExists;
using ldk::test::ReadFile;
using ldk::test::TSessionLog;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;
using vips::VImage;

namespace {

// The static is set on the first call only, so libvips starts once for the whole program.
// ASSERT_TRUE needs a function returning void and leaves only this one; called from SetUp, its
// fatal failure still makes GoogleTest skip the test's body.
void StartVips() {
  static const bool started = VIPS_INIT("leafdeck-test") == 0;
  ASSERT_TRUE(started);
}

// A picture of one colour; with four values the last is alpha.
VImage Plain(int width, int height, const std::vector<double>& colour) {
  // Adding a vector to a black image adds one constant per band and yields floating point, hence
  // the cast back to bytes. One or two values make a grey picture (the second being alpha), three
  // or four an sRGB one.
  return (VImage::black(width, height, VImage::option()->set("bands", static_cast<int>(colour.size()))) + colour)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation",
                                  colour.size() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W));
}

// Hands the path back so that a call can stand directly as an argument or an initialiser.
std::string SavePng(const VImage& image, const std::string& path) {
  image.pngsave(path.c_str());
  return path;
}

// Decoded at once, so the result does not depend on the file staying as it is.
VImage Load(const std::string& path) { return VImage::new_from_file(path.c_str()).copy_memory(); }

std::vector<int> Pixel(const VImage& image, int x, int y) {
  std::vector<int> out;
  // getpoint gives one double per band; adding 0.5 before the cast rounds to nearest instead of
  // cutting off.
  for (double v : image.getpoint(x, y)) out.push_back(static_cast<int>(v + 0.5));
  return out;
}

class Pictures : public ::testing::Test {
protected:
  void SetUp() override {
    StartVips();
  }

  // GoogleTest builds a new fixture object for each test, so tests may reuse names such as src.png
  // without meeting each other's files.
  TTempFolder Tmp;
};

} // namespace

// Source size, the box to fit it in, and the size expected.
struct TFitCase {
  int32_t SrcW, SrcH, BoxW, BoxH, W, H;
};

// The shape is kept and the tighter side decides: 1600x2263 in 800x800 gives 1600 * 800 / 2263 =
// 565.6, so 566x800. Exact halves go to the even number: 2x1 in 3x3 has height 1.5 and becomes 2,
// while 2x1 in 5x5 has 2.5 and also becomes 2. Small pictures are enlarged, a side never falls
// below 1 for a real source, and an empty source gives 0x0.
TEST(FitSize, Table) {
  const std::vector<TFitCase> cases = {
      {1000, 500, 200, 200, 200, 100}, {500, 1000, 200, 200, 100, 200}, {300, 300, 200, 200, 200, 200},
      {565, 800, 800, 800, 565, 800},  {8, 5, 4, 4, 4, 2},              {3, 2, 5, 5, 5, 3},
      {2, 1, 3, 3, 3, 2},              {2, 1, 5, 5, 5, 2},              {1600, 2263, 800, 800, 566, 800},
      {1600, 2263, 200, 200, 141, 200}, {1, 1, 2000000000, 1, 1, 1},    {0, 5, 10, 10, 0, 0},
  };
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SrcW << "x" << c.SrcH << " in " << c.BoxW << "x" << c.BoxH);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(FitSize(c.SrcW, c.SrcH, c.BoxW, c.BoxH), (TImageSize{c.W, c.H}));
  }
}

TEST_F(Pictures, OutputSizesAreExactInEveryMode) {
  struct TCase {
    int SrcW, SrcH, BoxW, BoxH;
  };
  const std::vector<TCase> cases = {{1600, 2263, 800, 800}, {1600, 2263, 200, 200}, {997, 1413, 113, 160},
                                    {565, 800, 800, 800},   {3, 1, 200, 200},       {1001, 999, 7, 3}};
  for (const TCase& c : cases) {
    const std::string source = SavePng(Plain(c.SrcW, c.SrcH, {30, 60, 90}), Tmp / "src.png");
    const TImageSize fit = FitSize(c.SrcW, c.SrcH, c.BoxW, c.BoxH);
    // The mode may change how pixels are computed but not the sizes; 7 must be accepted like the
    // others.
    for (int32_t mode : {0, 1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << c.SrcW << "x" << c.SrcH << " into " << c.BoxW << "x" << c.BoxH << " mode "
                                      << mode);
      ScaleToFit(source, Tmp / "fit.png", c.BoxW, c.BoxH, mode);
      ScaleToBox(source, Tmp / "box.png", c.BoxW, c.BoxH, mode);
      // The canvas is 5 wider and 9 taller than the region, which starts at 3,4, so the drawing
      // lies wholly inside with 2 columns free on the right and 5 rows below.
      DrawIntoRegion(source, Tmp / "region.png", 3, 4, c.BoxW, c.BoxH, c.BoxW + 5, c.BoxH + 9, mode, 16777215);
      EXPECT_EQ(GetImageSize(Tmp / "fit.png"), fit);
      EXPECT_EQ(GetImageSize(Tmp / "box.png"), (TImageSize{c.BoxW, c.BoxH}));
      EXPECT_EQ(GetImageSize(Tmp / "region.png"), (TImageSize{c.BoxW + 5, c.BoxH + 9}));
      VImage fitted = Load(Tmp / "fit.png");
      EXPECT_EQ(fitted.bands(), 4);
      // Resampling a flat colour must return exactly that colour, and a source of three bands
      // gains an opaque alpha.
      EXPECT_EQ(Pixel(fitted, fit.Width / 2, fit.Height / 2), (std::vector<int>{30, 60, 90, 255}));
    }
  }
}

// One empty side is an error, but when neither side is positive ScaleToFit takes the box as absent
// and keeps 40x30. For a region it is the canvas, here 10x0, that may not be empty.
TEST_F(Pictures, EmptyBoxesRaiseAndZeroBoxKeepsTheSize) {
  const std::string source = SavePng(Plain(40, 30, {1, 2, 3}), Tmp / "src.png");
  EXPECT_THROW(ScaleToFit(source, Tmp / "a.png", 0, 200, 0), Exception);
  EXPECT_THROW(ScaleToFit(source, Tmp / "b.png", 200, 0, 0), Exception);
  EXPECT_THROW(ScaleToBox(source, Tmp / "c.png", 0, 20, 0), Exception);
  EXPECT_THROW(DrawIntoRegion(source, Tmp / "d.png", 0, 0, 5, 5, 10, 0, 0, 0), Exception);
  // Ten thousand million pixels: refused by an error, again without leaving a file.
  EXPECT_THROW(ScaleToBox(source, Tmp / "e.png", 100000, 100000, 0), Exception);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) EXPECT_FALSE(FileExists(Tmp / name)) << name;
  ScaleToFit(source, Tmp / "same.png", 0, -5, 0);
  EXPECT_EQ(GetImageSize(Tmp / "same.png"), (TImageSize{40, 30}));
}

TEST_F(Pictures, BmpSourceSavedAsPng) {
  const std::string bmp = Tmp / "page.bmp";
  Plain(37, 23, {200, 100, 50}).magicksave(bmp.c_str(), VImage::option()->set("format", "bmp"));
  // Makes sure the source really is a BMP, or the conversion below would prove nothing.
  ASSERT_EQ(ReadFile(bmp).substr(0, 2), "BM");
  EXPECT_EQ(GetImageSize(bmp), (TImageSize{37, 23}));
  ScaleToFit(bmp, Tmp / "page.png", 0, 0, 0);
  const std::string png = ReadFile(Tmp / "page.png");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  VImage out = Load(Tmp / "page.png");
  EXPECT_EQ(out.width(), 37);
  EXPECT_EQ(out.height(), 23);
  EXPECT_EQ(Pixel(out, 10, 10), (std::vector<int>{200, 100, 50, 255}));
}

TEST_F(Pictures, EncoderFollowsTheLowerCasedExtension) {
  const std::string source = SavePng(Plain(20, 10, {10, 200, 10}), Tmp / "src.png");
  struct TCase {
    const char* Name;
    // A std::string with an explicit length, because the TIFF mark ends in a zero byte at which a
    // plain literal would be cut.
    std::string Magic;
  };
  const std::vector<TCase> cases = {
      {"a.png", std::string("\x89PNG", 4)}, {"b.PNG", std::string("\x89PNG", 4)}, {"c.jpg", "\xFF\xD8\xFF"},
      {"d.JPG", "\xFF\xD8\xFF"},            {"e.jpeg", "\xFF\xD8\xFF"},           {"f.gif", "GIF8"},
      {"g.bmp", "BM"},                      {"h.tif", std::string("II*\0", 4)},   {"i.Tif", std::string("II*\0", 4)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ScaleToFit(source, Tmp / c.Name, 0, 0, 0);
    EXPECT_EQ(ReadFile(Tmp / c.Name).substr(0, c.Magic.size()), c.Magic);
    EXPECT_EQ(GetImageSize(Tmp / c.Name), (TImageSize{20, 10}));
  }
  // Only the last extension counts, so x.png.txt is refused, and so are .tiff and .webp although
  // .tif is accepted.
  for (const char* name : {"x.tiff", "x.webp", "noextension", "x.png.txt"}) {
    SCOPED_TRACE(name);
    try {
      ScaleToFit(source, Tmp / name, 0, 0, 0);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      // The error has to name the output path, which is why the exception is caught here and not
      // just expected.
      EXPECT_NE(std::string(e.what()).find(Tmp / name), std::string::npos) << e.what();
    }
    EXPECT_FALSE(FileExists(Tmp / name));
  }
}

TEST_F(Pictures, RegionMarginIsTransparentAndTheDrawingOpaque) {
  const std::string source = SavePng(Plain(400, 300, {220, 20, 20}), Tmp / "src.png");
  // A 4:3 source goes into a 5:4 rectangle. Keeping its shape would give 50x38 and leave rows
  // free; the drawn corner at 59,59 shows that it is stretched to fill the region.
  DrawIntoRegion(source, Tmp / "thumb.png", 10, 20, 50, 40, 113, 160, 0, 16777215);
  VImage thumb = Load(Tmp / "thumb.png");
  ASSERT_EQ(thumb.bands(), 4);
  ASSERT_EQ(thumb.width(), 113);
  ASSERT_EQ(thumb.height(), 160);
  // Inside the rectangle 10..59 x 20..59 the source, everywhere else nothing.
  EXPECT_EQ(Pixel(thumb, 10, 20), (std::vector<int>{220, 20, 20, 255}));
  EXPECT_EQ(Pixel(thumb, 59, 59), (std::vector<int>{220, 20, 20, 255}));
  EXPECT_EQ(Pixel(thumb, 35, 40), (std::vector<int>{220, 20, 20, 255}));
  // The canvas's first and last pixels, and one pixel just beyond each of the rectangle's four
  // edges.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {9, 20}, {60, 40}, {35, 19}, {35, 60}, {112, 159}})
    EXPECT_EQ(Pixel(thumb, x, y)[3], 0) << x << "," << y;
  // Alpha is 0 or 255 and nothing between: the edges of an opaque source stay crisp.
  VImage alpha = thumb.extract_band(3);
  // A comparison in libvips yields 255 for true, so average * pixels / 255 counts the pixels that
  // are not fully transparent: 2000. The next line sums alpha itself, and can reach the same 2000
  // only if each of those pixels is at 255.
  EXPECT_EQ((alpha > 0).avg() * 113 * 160 / 255, 50 * 40);
  EXPECT_EQ(alpha.avg() * 113 * 160 / 255, 50 * 40);
}

TEST_F(Pictures, RegionBeyondTheCanvasIsCut) {
  const std::string source = SavePng(Plain(100, 100, {0, 0, 250}), Tmp / "src.png");
  // Columns -20..59 and rows 100..199 are asked for; on a canvas of 113x160 columns 0..59 and rows
  // 100..159 remain, and the pixels below probe both sides of those limits.
  DrawIntoRegion(source, Tmp / "cut.png", -20, 100, 80, 100, 113, 160, 0, 0);
  VImage cut = Load(Tmp / "cut.png");
  ASSERT_EQ(GetImageSize(Tmp / "cut.png"), (TImageSize{113, 160}));
  EXPECT_EQ(Pixel(cut, 0, 159), (std::vector<int>{0, 0, 250, 255}));
  EXPECT_EQ(Pixel(cut, 59, 100), (std::vector<int>{0, 0, 250, 255}));
  EXPECT_EQ(Pixel(cut, 60, 100)[3], 0);
  EXPECT_EQ(Pixel(cut, 0, 99)[3], 0);
  // A region of no size leaves the canvas empty; a region wholly outside too.
  DrawIntoRegion(source, Tmp / "none.png", 5, 5, 0, 30, 20, 20, 0, 0);
  DrawIntoRegion(source, Tmp / "away.png", 500, 500, 30, 30, 20, 20, 0, 0);
  for (const char* name : {"none.png", "away.png"}) {
    VImage empty = Load(Tmp / name);
    EXPECT_EQ(empty.bands(), 4) << name;
    EXPECT_EQ(empty.extract_band(3).max(), 0) << name;
    EXPECT_EQ(GetImageSize(Tmp / name), (TImageSize{20, 20})) << name;
  }
}

// Unlike ScaleToFit, which raises for an absent source, drawing into a region returns a warning
// with the path and writes no file.
TEST_F(Pictures, RegionFromMissingSourceOnlyNotifies) {
  const std::string missing = Tmp / "gone.jpg";
  TMediaWarning warning;
  EXPECT_NO_THROW(warning = DrawIntoRegion(missing, Tmp / "thumb.png", 0, 0, 10, 10, 20, 20, 0, 16777215));
  EXPECT_FALSE(FileExists(Tmp / "thumb.png"));
  EXPECT_EQ(warning, "File do not exist:" + missing);
}

TEST_F(Pictures, AlphaIsKeptInPngAndFlattenedOnWhiteInJpeg) {
  // Left half opaque green, right half transparent.
  VImage half = Plain(40, 20, {0, 160, 0, 255}).insert(Plain(20, 20, {0, 0, 0, 0}), 20, 0);
  const std::string source = SavePng(half, Tmp / "half.png");
  ScaleToBox(source, Tmp / "half-out.png", 80, 40, 0);
  VImage png = Load(Tmp / "half-out.png");
  EXPECT_EQ(Pixel(png, 10, 20), (std::vector<int>{0, 160, 0, 255}));
  EXPECT_EQ(Pixel(png, 70, 20)[3], 0);
  // The drawing covers columns 0..39 of 60, so column 50 is bare margin. JPEG has no alpha and is
  // lossy, hence three bands and limits instead of exact values.
  DrawIntoRegion(source, Tmp / "half.jpg", 0, 0, 40, 20, 60, 20, 0, 0);
  VImage jpeg = Load(Tmp / "half.jpg");
  EXPECT_EQ(jpeg.bands(), 3);
  for (int v : Pixel(jpeg, 50, 10)) EXPECT_GE(v, 250); // margin on white
  EXPECT_LT(Pixel(jpeg, 5, 10)[0], 20);                // the green stays green
}

TEST_F(Pictures, GreyAndGreyAlphaSourcesBecomeRgba) {
  const std::string grey = Tmp / "grey.jpg";
  Plain(30, 30, {128}).jpegsave(grey.c_str());
  const std::string greyAlpha = SavePng(Plain(30, 30, {60, 255}), Tmp / "ga.png");
  ScaleToFit(grey, Tmp / "grey.png", 10, 10, 0);
  ScaleToFit(greyAlpha, Tmp / "ga-out.png", 10, 10, 0);
  VImage g = Load(Tmp / "grey.png");
  ASSERT_EQ(g.bands(), 4);
  std::vector<int> p = Pixel(g, 5, 5);
  EXPECT_NEAR(p[0], 128, 2);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(Pixel(Load(Tmp / "ga-out.png"), 5, 5), (std::vector<int>{60, 60, 60, 255}));
  // 16 bits per channel come down to 8.
  VImage deep = (VImage::black(30, 30, VImage::option()->set("bands", 3)) + std::vector<double>{65535, 32896, 0})
                    .cast(VIPS_FORMAT_USHORT)
                    .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  // 32896 is 128 * 257, so it comes down to 128 as 65535 comes down to 255.
  ScaleToFit(SavePng(deep, Tmp / "deep.png"), Tmp / "deep-out.png", 10, 10, 0);
  std::vector<int> d = Pixel(Load(Tmp / "deep-out.png"), 5, 5);
  EXPECT_EQ(d[0], 255);
  EXPECT_NEAR(d[1], 128, 1);
  EXPECT_EQ(d[2], 0);
  EXPECT_EQ(d[3], 255);
}

TEST_F(Pictures, DownscaleDoesNotAlias) {
  // One-pixel black and white columns: sampling without filtering would give
  // pure black or pure white, a real reduction gives grey.
  VImage stripes = (VImage::xyz(1600, 400).extract_band(0) % 2 * 255).cast(VIPS_FORMAT_UCHAR);
  // Three equal bands make the stripes a colour picture. Reduced from 1600 to 200 columns, each
  // output pixel stands for eight source columns, four black and four white, averaging 127.5; the
  // limits below leave room on both sides for the filters to differ.
  const std::string source = SavePng(stripes.bandjoin(stripes).bandjoin(stripes), Tmp / "stripes.png");
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    ScaleToFit(source, Tmp / "small.png", 200, 200, mode);
    VImage grey = Load(Tmp / "small.png").extract_band(0);
    EXPECT_EQ(GetImageSize(Tmp / "small.png"), (TImageSize{200, 50}));
    EXPECT_GT(grey.min(), 100);
    EXPECT_LT(grey.max(), 155);
  }
}

TEST_F(Pictures, BadSourcesRaiseWithTheFileName) {
  const std::string text = Tmp / "notes.png";
  WriteFile(text, "this is not a picture");
  // Twenty bytes hold the PNG signature and the start of the header chunk, ending after the width,
  // so not even the size can be read.
  std::string damaged = ReadFile(SavePng(Plain(50, 50, {1, 2, 3}), Tmp / "ok.png")).substr(0, 20);
  WriteFile(Tmp / "damaged.png", damaged);
  for (const std::string& path : {Tmp / "absent.png", text, Tmp / "damaged.png"}) {
    SCOPED_TRACE(path);
    try {
      ScaleToFit(path, Tmp / "out.png", 10, 10, 0);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(GetImageSize(path), Exception);
    EXPECT_FALSE(FileExists(Tmp / "out.png"));
  }
}

// Counterpart of the damaged header: with the header whole and only pixel data lost, the size is
// still read and a picture still written, and the trouble shows in the session log alone.
TEST_F(Pictures, TruncatedPixelDataIsDrawnAndTheWarningLogged) {
  auto log = std::make_unique<TSessionLog>(Tmp.Path());
  const std::string logPath = log->Path();
  // Noise hardly compresses, so half of the file still holds the header and a good part of the
  // rows.
  const std::string noise = ReadFile(SavePng(VImage::gaussnoise(300, 300).cast(VIPS_FORMAT_UCHAR), Tmp / "n.png"));
  WriteFile(Tmp / "cut.png", noise.substr(0, noise.size() / 2));
  EXPECT_EQ(GetImageSize(Tmp / "cut.png"), (TImageSize{300, 300}));
  ScaleToFit(Tmp / "cut.png", Tmp / "out.png", 10, 10, 0);
  // Ends the log before its file is read; the path was copied earlier because the object is gone
  // from here on.
  log.reset();
  EXPECT_EQ(GetImageSize(Tmp / "out.png"), (TImageSize{10, 10}));
  EXPECT_NE(ReadFile(logPath).find("    libvips: "), std::string::npos);
}

// Each output must come from the decoded original, not from the output before it: after the 80x45
// picture the same object still gives 7x9 and 6x6. The name passed with the bytes stands in for a
// path in error messages.
TEST_F(Pictures, OnePictureFromBytesGivesSeveralOutputs) {
  const std::string png = ReadFile(SavePng(Plain(160, 90, {9, 99, 199}), Tmp / "src.png"));
  TPicture picture = TPicture::FromBytes(png, "memory");
  EXPECT_EQ(picture.Width(), 160);
  EXPECT_EQ(picture.Height(), 90);
  picture.ScaleToFit(Tmp / "a.jpg", 80, 80, 0);
  picture.ScaleToBox(Tmp / "b.png", 7, 9, 0);
  picture.DrawIntoRegion(Tmp / "c.png", 1, 1, 4, 4, 6, 6, 0);
  EXPECT_EQ(GetImageSize(Tmp / "a.jpg"), (TImageSize{80, 45}));
  EXPECT_EQ(GetImageSize(Tmp / "b.png"), (TImageSize{7, 9}));
  EXPECT_EQ(GetImageSize(Tmp / "c.png"), (TImageSize{6, 6}));
  try {
    // Begins with a valid GIF signature but has no picture behind it, so recognising the format is
    // not enough; the error must quote the given name.
    TPicture::FromBytes("GIF89a but not really", "memory");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"memory\""), std::string::npos) << e.what();
  }
}
