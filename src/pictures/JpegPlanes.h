#pragma once
// JPEG decoded by libjpeg-turbo straight into its planes: the Y, Cb and Cr
// components (or the grey one) as the file codes them, without colour
// conversion or chroma upsampling, and reduced in the decoder when the
// picture is far larger than what will be asked of it.
#include <cstdint>
#include <string>

#include "pictures/PicturePlanes.h"
#include "pictures/PictureSize.h"

namespace ldk {

// Whether bytes start with a JPEG's start-of-image marker.
bool LooksLikeJpeg(const std::string& bytes);

// The planes of the JPEG in bytes, whose header gave width x height;
// largest is the largest picture that will be made from them (none when
// either side is below 1). False when the decoder refuses the picture, warns
// about it (damaged data), or codes it in a form the planes do not take
// (RGB, CMYK, chroma subsampled by other than whole factors): libvips, with
// its usual messages and warnings, takes over then.
bool DecodeJpegPlanes(const std::string& bytes, int32_t width, int32_t height, TImageSize largest, TLevel& out);

} // namespace ldk
