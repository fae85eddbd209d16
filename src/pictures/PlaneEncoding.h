#pragma once
// Which encoder writes a page picture made as planes: the page pictures' own
// (PictureEncoders.h) for the PNGs and JPEGs they write, none (so that the
// caller goes through libvips) for every other target.
#include <cstdint>
#include <optional>
#include <string>

#include "pictures/PictureEncoders.h"
#include "pictures/PicturePlanes.h"

namespace ldk {

// The planes (width x height) drawn at left, top on a canvas of canvasWidth
// x canvasHeight, transparent around them, written for target by the
// page pictures' own encoders: a PNG with alpha, or a JPEG flattened on
// white as SaveByExtension writes it. None for the formats those do not
// write, and for a PNG too large for them. sourceName names the picture the
// planes came from in error messages.
std::optional<std::string> EncodePlanes(const TPlanes& planes, int32_t left, int32_t top, int32_t width,
                                        int32_t height, int32_t canvasWidth, int32_t canvasHeight,
                                        const std::string& target, const TPictureMetadata& metadata,
                                        const std::string& sourceName);

} // namespace ldk
