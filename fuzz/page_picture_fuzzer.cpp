// A page picture from untrusted bytes: its size read from the header alone,
// the one decode (JPEG planes straight from libjpeg, reduced or not, or
// libvips), and the three kinds of pictures made from it and encoded.
#include "FuzzSupport.h"

#include "pictures/PagePictures.h"
#include "pictures/PictureProbe.h"
#include "pictures/PictureSize.h"
#include "text/Errors.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile file;
  file.Write(data, size);
  try {
    (void)ldk::ReadPictureSize(file.Path());
  } catch (const ldk::Exception&) {
  }
  try {
    ldk::TPagePicture picture(std::string(reinterpret_cast<const char*>(data), size), "page");
    // Large pictures decode slowly and prove little more than small ones.
    if (int64_t(picture.Width()) * picture.Height() > (int64_t(1) << 22)) return 0;
    // A box from the input's last byte: small boxes make the decoder reduce.
    const int32_t box = size == 0 ? 16 : 8 + data[size - 1] * 3;
    picture.Decode(ldk::FitSize(picture.Width(), picture.Height(), box, box));
    (void)picture.ScaleToFit("small.jpg", box, box);
    (void)picture.ScaleToFit("photo.png", box / 4 + 1, box / 4 + 1);
    (void)picture.DrawIntoRegion("thumb.png", -3, 5, 20, 30, 25, 35);
    (void)picture.DrawIntoRegion("thumb.jpg", 2, -4, 9, 7, 12, 10);
  } catch (const ldk::Exception&) {
  }
  return 0;
}
