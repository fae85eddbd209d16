#pragma once
// Pictures for test books, made in code with libvips.
#include <vips/vips8>

#include <string>
#include <vector>

namespace ldk::test {

// The picture encoded as suffix names it (".png", ".jpg").
std::string EncodePicture(const vips::VImage& image, const std::string& suffix);

// An opaque sRGB picture of one colour, encoded as suffix names it.
std::string FlatPicture(int width, int height, const std::string& suffix, const std::vector<double>& colour);

} // namespace ldk::test
