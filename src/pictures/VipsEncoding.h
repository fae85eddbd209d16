#pragma once
// A libvips picture encoded by the extension of its target: the encoders of
// SaveByExtension, which the page pictures use for what their own encoders
// (PictureEncoders.h) do not write.
#include <string>

namespace vips {
class VImage;
}

namespace ldk {

// The bytes of canvas encoded by the lower-cased extension of path: ".png",
// ".jpg", ".jpeg" (flattened on white), ".gif", ".bmp", ".tif"; anything
// else raises. sourceName, when not empty, names the picture the canvas came
// from in error messages.
std::string EncodeByExtension(const vips::VImage& canvas, const std::string& path,
                              const std::string& sourceName = "");

} // namespace ldk
