#pragma once
// The size of a picture read from its header; the pixels are not decoded.
// A JPEG's markers are read by libjpeg-turbo, as libvips would read them;
// every other picture (and a JPEG whose header that decoder does not find in
// the first bytes) by libvips.
#include <string>

#include "pictures/PictureSize.h"

namespace ldk {

// Width and height of a picture file. Raises like GetImageSize when the file
// cannot be loaded, and for a picture beyond the pixel limit.
TImageSize ReadPictureSize(const std::string& path);
// The same for a picture file held in memory; name labels error messages.
TImageSize ReadPictureSize(const std::string& bytes, const std::string& name);

} // namespace ldk
