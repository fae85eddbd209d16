#pragma once
// Frame size of a SWF movie, for sizing page thumbnails.
#include "swf/MediaWarning.h"

#include <cstdint>
#include <string>

namespace ldk {

class TByteStream;

// A movie's frame size in pixels.
struct TSwfFrameSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TSwfFrameSize&) const = default;
};

// Width and height of the movie's frame in pixels. A missing file or a name
// not ending in ".swf" (any case) leaves width and height unwritten and
// returns a warning for the user ("... do not exist."); a file without an
// "FWS"/"CWS" signature gives 0 x 0. Raises when the file cannot be opened
// or its compressed body is bad.
TMediaWarning GetSwfSize(const std::string& path, int32_t& width, int32_t& height);

// The same for a movie read from stream; name stands for its file in error
// messages.
TSwfFrameSize ReadSwfSize(TByteStream& stream, const std::string& name);

} // namespace ldk
