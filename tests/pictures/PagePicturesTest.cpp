// The page pictures from one decode: the sizes and forms of ScaleToFit,
// ScaleToBox and DrawIntoRegion for every kind of source, pixels close to a
// full-size Lanczos reduction, the encoders and metadata of SaveByExtension,
// the same errors, damaged and huge sources, and the header-only size read.
#include "pictures/PagePictures.h"
#include "pictures/PictureProbe.h"
#include "pictures/PictureWriter.h"
#include "pictures/VipsEncoding.h"

#include "reference/GDIUtils.h"
#include "text/Errors.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>
#include <vips/vips8>

#include <cmath>
#include <cstdio> // jpeglib.h needs FILE
#include <functional>
#include <thread>
#include <vector>

using namespace ldk;
using ldk::test::MessageOf;
using ldk::test::ReadFile;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;
using vips::VImage;

namespace {

void StartVips() {
  static const bool started = VIPS_INIT("leafdeck-test") == 0;
  ASSERT_TRUE(started);
}

// A picture with detail: gradients, a sharp diagonal edge and stripes.
VImage Scene(int width, int height, int bands = 3) {
  VImage xy = VImage::xyz(width, height);
  VImage x = xy.extract_band(0), y = xy.extract_band(1);
  VImage r = x * (200.0 / width) + 30;
  VImage g = (y * (3.0 / height) * 3.14159).sin() * 80 + 120;
  VImage b = ((x + y) > (width + height) / 2.0).ifthenelse(220, 40) + (x % 6 < 3).ifthenelse(15, 0);
  VImage image = r.bandjoin(g).bandjoin(b);
  if (bands == 1) image = g;
  if (bands == 4) image = image.bandjoin((x < width / 2.0).ifthenelse(255, 90));
  return image.cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
}

std::string Encode(const VImage& image, const std::string& suffix) { return ldk::test::EncodePicture(image, suffix); }

VImage Decode(const std::string& bytes) {
  return VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
}

// The colour bands of a picture, as float.
VImage Colour(const VImage& image) {
  return (image.bands() >= 3 ? image.extract_band(0, VImage::option()->set("n", 3)) : image)
      .cast(VIPS_FORMAT_FLOAT);
}

double Psnr(const VImage& a, const VImage& b) {
  const VImage d = Colour(a) - Colour(b);
  const double mse = (d * d).avg();
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int Alpha(const VImage& image, int x, int y) {
  return image.bands() == 4 ? int(image.getpoint(x, y)[3]) : 255;
}

class PagePicturesTest : public ::testing::Test {
protected:
  void SetUp() override { StartVips(); }
  TTempFolder Tmp;
};

struct TSource {
  const char* Name;
  std::string Bytes;
  int Width, Height;
};

std::vector<TSource> Sources() {
  return {
      {"jpeg 4:2:0", Encode(Scene(301, 427), ".jpg[Q=90]"), 301, 427},
      {"jpeg 4:4:4", Encode(Scene(240, 180), ".jpg[Q=95,subsample_mode=off]"), 240, 180},
      {"jpeg grey", Encode(Scene(97, 131, 1), ".jpg"), 97, 131},
      {"png", Encode(Scene(180, 240), ".png"), 180, 240},
      {"png with alpha", Encode(Scene(180, 240, 4), ".png"), 180, 240},
      {"gif", Encode(Scene(60, 50), ".gif"), 60, 50},
  };
}

TEST_F(PagePicturesTest, MakesTheSizesOfTheThreeOperations) {
  for (const TSource& s : Sources()) {
    SCOPED_TRACE(s.Name);
    TPagePicture picture(s.Bytes, s.Name, {200, 200});
    EXPECT_EQ(picture.Width(), s.Width);
    EXPECT_EQ(picture.Height(), s.Height);
    const TImageSize fit = FitSize(s.Width, s.Height, 200, 200);
    const VImage small = Decode(picture.ScaleToFit("small.jpg", 200, 200));
    EXPECT_EQ(small.width(), fit.Width);
    EXPECT_EQ(small.height(), fit.Height);
    EXPECT_EQ(small.bands(), 3);
    const TImageSize tiny = FitSize(s.Width, s.Height, 50, 50);
    const VImage photo = Decode(picture.ScaleToFit("photo.png", 50, 50));
    EXPECT_EQ(photo.width(), tiny.Width);
    EXPECT_EQ(photo.height(), tiny.Height);
    EXPECT_EQ(photo.bands(), 4);
    const VImage stretched = Decode(picture.ScaleToBox("thumb.png", 113, 160));
    EXPECT_EQ(stretched.width(), 113);
    EXPECT_EQ(stretched.height(), 160);
    // The picture in x 20, y 40, w 60, h 80 of a clear canvas; cut where the
    // region leaves it.
    const VImage region = Decode(picture.DrawIntoRegion("region.png", 20, 40, 60, 80, 113, 160));
    ASSERT_EQ(region.width(), 113);
    ASSERT_EQ(region.height(), 160);
    EXPECT_EQ(Alpha(region, 0, 0), 0);
    EXPECT_EQ(Alpha(region, 19, 50), 0);
    EXPECT_EQ(Alpha(region, 20, 40), 255);
    EXPECT_EQ(Alpha(region, 79, 119), std::string(s.Name) == "png with alpha" ? 90 : 255);
    EXPECT_EQ(Alpha(region, 80, 119), 0);
    EXPECT_EQ(Alpha(region, 50, 120), 0);
    // A JPEG has no alpha: the canvas around the picture is white, the
    // picture as in the PNG.
    const VImage flat = Decode(picture.DrawIntoRegion("region.jpg", 20, 40, 60, 80, 113, 160));
    ASSERT_EQ(flat.bands(), 3);
    for (int x : {0, 100}) { // blocks away from the picture's edge
      EXPECT_GE(flat.crop(x, 0, 8, 160).min(), 250.0) << x;
    }
    if (std::string(s.Name) != "png with alpha") {
      EXPECT_GT(Psnr(flat.crop(24, 44, 52, 72), region.crop(24, 44, 52, 72)), 25.0); // q75 on stripes
    }
    const VImage cut = Decode(picture.DrawIntoRegion("cut.png", -30, 100, 60, 80, 113, 160));
    // What shows is the right half of the scaled picture.
    EXPECT_EQ(Alpha(cut, 10, 100), std::string(s.Name) == "png with alpha" ? 90 : 255);
    EXPECT_EQ(Alpha(cut, 29, 159), std::string(s.Name) == "png with alpha" ? 90 : 255);
    EXPECT_EQ(Alpha(cut, 30, 159), 0);
    // Both box sides 0: the picture at its own size.
    const VImage same = Decode(picture.ScaleToFit("same.png", 0, 0));
    EXPECT_EQ(same.width(), s.Width);
    EXPECT_EQ(same.height(), s.Height);
  }
}

TEST_F(PagePicturesTest, IsCloseToAFullSizeLanczosReduction) {
  for (const TSource& s : Sources()) {
    SCOPED_TRACE(s.Name);
    const TImageSize fit = FitSize(s.Width, s.Height, 50, 50);
    const std::string source = Tmp / "source.bin";
    WriteFile(source, s.Bytes);
    ScaleToFit(source, Tmp / "reference.png", 50, 50, InterpolationHighQuality);
    TPagePicture picture(s.Bytes, s.Name, fit);
    const VImage reference = Decode(ReadFile(Tmp / "reference.png"));
    EXPECT_GT(Psnr(Decode(picture.ScaleToFit("small.png", 50, 50)), reference), 40.0);
    // Written as JPEG (flattened on white), next to the same written by GDIUtils.
    ScaleToFit(source, Tmp / "reference.jpg", 50, 50, InterpolationHighQuality);
    EXPECT_GT(Psnr(Decode(picture.ScaleToFit("small.jpg", 50, 50)), Decode(ReadFile(Tmp / "reference.jpg"))), 35.0);
  }
}

TEST_F(PagePicturesTest, EncodesAsSaveByExtensionWithTheSourcesMetadata) {
  // A profile and a resolution on the source travel into every picture, as
  // through GDIUtils.
  VipsBlob* srgb = VImage::profile_load("srgb");
  size_t profileLength = 0;
  const void* profileData = vips_blob_get(srgb, &profileLength);
  const std::string profile(static_cast<const char*>(profileData), profileLength);
  vips_area_unref(VIPS_AREA(srgb));
  VImage scene = Scene(160, 120).copy(VImage::option()->set("xres", 5.0)->set("yres", 5.0));
  scene.set("exif-ifd0-Artist", "Leafdeck");
  vips_image_set_blob_copy(scene.get_image(), "icc-profile-data", profile.data(), profile.size());
  const std::string bytes = Encode(scene, ".jpg");
  WriteFile(Tmp / "source.jpg", bytes);
  TPagePicture picture(bytes, "source", {80, 60});
  for (const char* target : {"small.jpg", "small.png", "small.tif"}) {
    SCOPED_TRACE(target);
    ScaleToFit(Tmp / "source.jpg", Tmp / target, 80, 80, InterpolationDefault);
    const VImage ours = Decode(picture.ScaleToFit(target, 80, 80));
    const VImage theirs = Decode(ReadFile(Tmp / target));
    EXPECT_EQ(ours.bands(), theirs.bands());
    EXPECT_EQ(ours.format(), theirs.format());
    EXPECT_DOUBLE_EQ(ours.xres(), theirs.xres());
    size_t ourLength = 0, theirLength = 0;
    const void* ourProfile = ours.get_blob("icc-profile-data", &ourLength);
    const void* theirProfile = theirs.get_blob("icc-profile-data", &theirLength);
    EXPECT_EQ(std::string(static_cast<const char*>(ourProfile), ourLength), profile);
    EXPECT_EQ(std::string(static_cast<const char*>(theirProfile), theirLength), profile);
  }
  // The same canvas gives the same bytes: a JPEG made from three bands is
  // the JPEG that SaveByExtension flattens out of four.
  const VImage rgba = Decode(picture.ScaleToFit("small.png", 80, 80));
  EXPECT_EQ(EncodeByExtension(rgba.extract_band(0, VImage::option()->set("n", 3)), "a.jpg"),
            EncodeByExtension(rgba, "a.jpg"));
}

TEST_F(PagePicturesTest, RaisesTheErrorsOfTheOperations) {
  // Word for word those of GDIUtils for the same target.
  const std::string bytes = Encode(Scene(40, 30), ".jpg");
  WriteFile(Tmp / "page.jpg", bytes);
  const std::string source = Tmp / "page.jpg";
  TPagePicture picture(bytes, source, {40, 30});
  struct TCase {
    std::function<void()> Ours, Theirs;
    const char* Expected;
  };
  const TCase cases[] = {
      {[&] { picture.ScaleToFit("x.tiff", 20, 20); }, [&] { ScaleToFit(source, "x.tiff", 20, 20, 0); },
       "Cannot save picture \"x.tiff\": no encoder for the extension \".tiff\""},
      {[&] { picture.ScaleToFit("x.png", 0, 20); }, [&] { ScaleToFit(source, "x.png", 0, 20, 0); },
       "Cannot create a picture of 0 x 0 pixels for \"x.png\""},
      {[&] { picture.ScaleToBox("x.png", 70000, 2); }, [&] { ScaleToBox(source, "x.png", 70000, 2, 0); },
       "Cannot create a picture of 70000 x 2 pixels for \"x.png\""},
      {[&] { picture.DrawIntoRegion("x.png", 0, 0, 10, 10, 0, 10); },
       [&] { (void)DrawIntoRegion(source, "x.png", 0, 0, 10, 10, 0, 10, 0, 0); },
       "Cannot create a picture of 0 x 10 pixels for \"x.png\""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MessageOf(c.Ours), c.Expected);
    EXPECT_EQ(MessageOf(c.Theirs), c.Expected);
  }
  // A region wholly off the canvas, or empty, leaves it clear.
  const VImage clear = Decode(picture.DrawIntoRegion("x.png", 500, 0, 10, 10, 8, 6));
  EXPECT_EQ(clear.width(), 8);
  EXPECT_EQ(clear.max(), 0.0);
  EXPECT_EQ(Decode(picture.DrawIntoRegion("x.png", 0, 0, 0, 10, 8, 6)).max(), 0.0);
  // A hostile region: only the part on the canvas is computed.
  const VImage huge = Decode(picture.DrawIntoRegion("x.png", -1000000000, 0, 2000000000, 6, 8, 6));
  EXPECT_EQ(Alpha(huge, 7, 5), 255);

  for (const std::string& damaged : {std::string("this is no picture at all"), bytes.substr(0, 20)})
    EXPECT_EQ(MessageOf([&] { TPagePicture(damaged, "page.jpg", {10, 10}); }).rfind("Cannot load picture \"page.jpg\": ", 0),
              0u)
        << damaged.size();
}

TEST_F(PagePicturesTest, DecodesADamagedJpegAsLibvipsDoes) {
  // The fast decoder warns about the missing end; libvips takes over and
  // fills the rest as it always does.
  const std::string whole = Encode(Scene(200, 300), ".jpg");
  const std::string damaged = whole.substr(0, whole.size() * 2 / 3);
  WriteFile(Tmp / "damaged.jpg", damaged);
  ScaleToFit(Tmp / "damaged.jpg", Tmp / "reference.png", 100, 100, InterpolationHighQuality);
  TPagePicture picture(damaged, "damaged.jpg", {100, 100});
  const VImage small = Decode(picture.ScaleToFit("small.png", 100, 100));
  EXPECT_EQ(small.width(), 67);
  EXPECT_EQ(small.height(), 100);
  EXPECT_GT(Psnr(small, Decode(ReadFile(Tmp / "reference.png"))), 35.0);
}

TEST_F(PagePicturesTest, ReducesHugeJpegsInTheDecoderAndStaysClose) {
  // 1200 x 1500 for 40 x 50: the decoder reduces to 1/8, leaving 3.75; for
  // 100 x 125 to 1/4, leaving 3. Subsampled chroma comes out of a reduced
  // decode at other sizes than the luma: it must stay aligned with it.
  for (const char* suffix : {".jpg[Q=90]" /* 4:4:4 */, ".jpg[Q=75]" /* 4:2:0 */}) {
    SCOPED_TRACE(suffix);
    const std::string bytes = Encode(Scene(1200, 1500), suffix);
    WriteFile(Tmp / "big.jpg", bytes);
    for (int box : {50, 125}) {
      SCOPED_TRACE(box);
      const TImageSize fit = FitSize(1200, 1500, box, box);
      TPagePicture picture(bytes, "big.jpg", fit);
      const VImage ours = Decode(picture.ScaleToFit("small.png", box, box));
      ASSERT_EQ(ours.width(), fit.Width);
      ASSERT_EQ(ours.height(), fit.Height);
      ScaleToFit(Tmp / "big.jpg", Tmp / "reference.png", box, box, InterpolationHighQuality);
      EXPECT_GT(Psnr(ours, Decode(ReadFile(Tmp / "reference.png"))), 35.0);
    }
  }
}

// A JPEG of the scene with the given sampling factors (h, v) of Y, Cb and
// Cr, which libvips cannot be asked for.
std::string JpegWithSampling(const VImage& rgb, const int (&factors)[6]) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  for (int c = 0; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = factors[2 * c];
    info.comp_info[c].v_samp_factor = factors[2 * c + 1];
  }
  jpeg_start_compress(&info, TRUE);
  const VImage pixels = rgb.copy_memory();
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = static_cast<JSAMPROW>(const_cast<void*>(pixels.data())) +
                   size_t(info.next_scanline) * size_t(rgb.width()) * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

TEST_F(PagePicturesTest, TakesEveryChromaSamplingReducedOrNot) {
  // Luma and chroma planes of every shape stay aligned, whether the decoder
  // reduces the picture (box 50: to 1/4) or not (box 200).
  const int samplings[][6] = {{4, 1, 1, 1, 1, 1}, {1, 2, 1, 1, 1, 1}, {2, 1, 1, 2, 1, 1}, {1, 1, 2, 2, 1, 1}};
  const VImage scene = Scene(603, 451);
  for (const auto& factors : samplings) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(std::begin(factors), std::end(factors))));
    const std::string bytes = JpegWithSampling(scene, factors);
    WriteFile(Tmp / "sampled.jpg", bytes);
    for (int box : {50, 200}) {
      SCOPED_TRACE(box);
      TPagePicture picture(bytes, "sampled.jpg", FitSize(603, 451, box, box));
      const VImage ours = Decode(picture.ScaleToFit("small.png", box, box));
      ScaleToFit(Tmp / "sampled.jpg", Tmp / "reference.png", box, box, InterpolationHighQuality);
      EXPECT_GT(Psnr(ours, Decode(ReadFile(Tmp / "reference.png"))), 33.0);
    }
  }
}

TEST_F(PagePicturesTest, PicturesOnSeveralThreadsAreTheSameAsOnOne) {
  const std::vector<TSource> sources = Sources();
  auto make = [&](const TSource& s) {
    TPagePicture picture(s.Bytes, s.Name, {100, 100});
    return picture.ScaleToFit("a.jpg", 100, 100) + picture.ScaleToFit("b.png", 30, 30) +
           picture.DrawIntoRegion("c.png", 3, 4, 20, 30, 25, 35);
  };
  std::vector<std::string> alone;
  for (const TSource& s : sources) alone.push_back(make(s));
  std::vector<std::string> together(sources.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < sources.size(); ++i) threads.emplace_back([&, i] { together[i] = make(sources[i]); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

TEST_F(PagePicturesTest, ReadsTheSizeFromTheHeaderAlone) {
  // The size of a JPEG cut right after its header; a name with brackets is a
  // name, not options.
  const std::string bytes = Encode(Scene(123, 45), ".jpg");
  const size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  WriteFile(Tmp / "cut[shrink=2].jpg", bytes.substr(0, scan + 20));
  EXPECT_EQ(ReadPictureSize(Tmp / "cut[shrink=2].jpg"), (TImageSize{123, 45}));
  // A header that begins beyond the first 256 KiB (comments in front of it).
  std::string padded = bytes.substr(0, 2);
  for (int i = 0; i < 5; ++i) padded += std::string("\xFF\xFE\xFF\xF0", 4) + std::string(0xFFF0 - 2, 'c');
  padded += bytes.substr(2);
  WriteFile(Tmp / "padded.jpg", padded);
  EXPECT_EQ(ReadPictureSize(Tmp / "padded.jpg"), (TImageSize{123, 45}));
  WriteFile(Tmp / "broken.jpg", std::string("\xFF\xD8\xFF", 3) + "no more of a picture");
  EXPECT_THROW(ReadPictureSize(Tmp / "broken.jpg"), Exception);
  WriteFile(Tmp / "p.png", Encode(Scene(17, 19, 4), ".png"));
  EXPECT_EQ(ReadPictureSize(Tmp / "p.png"), (TImageSize{17, 19}));
  WriteFile(Tmp / "text.png", "no picture");
  EXPECT_THROW(ReadPictureSize(Tmp / "text.png"), Exception);
  EXPECT_THROW(ReadPictureSize(Tmp / "missing.png"), Exception);
}

TEST_F(PagePicturesTest, WritesFilesWithoutFollowingLinks) {
  WritePictureFile(Tmp / "a.png", "bytes");
  EXPECT_EQ(ReadFile(Tmp / "a.png"), "bytes");
  WritePictureFile(Tmp / "a.png", "new");
  EXPECT_EQ(ReadFile(Tmp / "a.png"), "new");
  ASSERT_EQ(::symlink((Tmp / "elsewhere.png").c_str(), (Tmp / "link.png").c_str()), 0);
  EXPECT_THROW(WritePictureFile(Tmp / "link.png", "bytes"), Exception);
  EXPECT_FALSE(ldk::test::FileExists(Tmp / "elsewhere.png"));
  EXPECT_THROW(WritePictureFile(Tmp / "no/such/folder.png", "bytes"), Exception);
}

} // namespace
