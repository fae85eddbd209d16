#pragma once
// The smaller pictures of a page (the small-screen picture, the photo view
// thumbnail and the page thumbnail), all derived from ONE decode of the
// page's large picture, taken from its bytes in memory. Sizes are those of
// ScaleToFit, ScaleToBox and DrawIntoRegion, and each result is encoded by
// its target's extension exactly as SaveByExtension encodes; only the
// resampling differs (Lanczos-3 throughout).
//
// Speed: a JPEG is decoded by libjpeg-turbo into its Y, Cb and Cr planes
// (JpegPlanes.h), reduced in the decoder when the picture is far larger than
// what is asked for, and each smaller picture is resampled from the smallest
// one made so far that still holds enough detail (PlaneLevels.h). Other
// formats, and JPEGs the fast decoder refuses or warns about, go through
// libvips (PictureFallback.h). The results are written by the pictures' own
// encoders where they can (PlaneEncoding.h), else by libvips.
//
// All the work happens on the calling thread (libvips is not left to start
// threads of its own), so library warnings are logged on that thread and
// pictures of several pages can be made side by side, one object per thread.
// The picture's size alone comes from PictureProbe.h, its files are written
// by PictureWriter.h.
#include <cstdint>
#include <memory>
#include <string>

#include "pictures/PictureSize.h"

namespace ldk {

class TPagePicture {
public:
  // Reads the picture's header from bytes (the pixels are decoded later, by
  // Decode or the first picture asked for); name labels error messages.
  // Raises when the picture cannot be loaded.
  TPagePicture(std::string bytes, const std::string& name);
  // The same, then Decode(largest).
  TPagePicture(std::string bytes, const std::string& name, TImageSize largest);
  TPagePicture(TPagePicture&&) noexcept;
  TPagePicture& operator=(TPagePicture&&) noexcept;
  ~TPagePicture();

  // The picture's own size, from its header.
  int32_t Width() const;
  int32_t Height() const;

  // Decodes the pixels, once. largest is the largest picture that will be
  // asked for: a JPEG far larger than that is reduced in the decoder,
  // leaving the resampling kernel a factor of at least three (less would
  // cost sharpness that the kernel cannot restore). Without a call the
  // picture is decoded at full size when first needed. Raises when the
  // picture cannot be decoded.
  void Decode(TImageSize largest);

  // The contents of the file that ScaleToFit, ScaleToBox and DrawIntoRegion
  // would write at target (only its extension matters), with the same sizes
  // and the same errors for sizes and extensions.
  std::string ScaleToFit(const std::string& target, int32_t boxWidth, int32_t boxHeight);
  std::string ScaleToBox(const std::string& target, int32_t boxWidth, int32_t boxHeight);
  std::string DrawIntoRegion(const std::string& target, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t canvasWidth, int32_t canvasHeight);

  // Hands back the file's bytes the picture was made from, without a copy;
  // the picture makes nothing afterwards.
  std::string ReleaseBytes();

private:
  struct TData;
  std::unique_ptr<TData> FData;
};

// Frees what libvips keeps for the calling thread; a thread of our own that
// made pictures calls it before it ends.
void EndPictureThread();

} // namespace ldk
