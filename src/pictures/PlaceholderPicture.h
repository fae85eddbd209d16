#pragma once
// What a page shows in place of a picture that cannot be decoded: a plain
// picture in the colour the page view gives a page without a picture
// (web/pageview.css, ".pv-missing"), so that the page, its thumbnails and
// the page view's missing pages all look alike.
#include <cstdint>
#include <string>

namespace ldk {

// #f4f4f4, the page view's missing page.
constexpr uint8_t PlaceholderGrey = 0xf4;

// The contents of an opaque width x height picture of PlaceholderGrey,
// encoded by the extension of target as the page pictures are; raises for
// the sizes and extensions they refuse. Made on the calling thread.
std::string PlaceholderPicture(const std::string& target, int32_t width, int32_t height);

} // namespace ldk
