#pragma once
// Frame size of a SWF movie, for sizing page thumbnails.
#include <cstdint>
#include <string>

namespace ldk {

// Width and height of the movie's frame in pixels. A missing file or a name
// not ending in ".swf" (any case) raises a notice (also logged) and leaves
// width and height unwritten; a file without an "FWS"/"CWS" signature gives
// 0 x 0. Raises when the file cannot be opened or its compressed body is bad.
void GetSwfSize(const std::string& path, int32_t& width, int32_t& height);

} // namespace ldk
