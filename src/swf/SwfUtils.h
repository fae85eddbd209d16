#pragma once
// Frame size of a SWF movie, for sizing page thumbnails.
#include "media/GDIUtils.h"

#include <cstdint>
#include <string>

namespace ldk {

class TByteStream;

// Width and height of the movie's frame in pixels. A missing file or a name
// not ending in ".swf" (any case) leaves width and height unwritten and
// returns a warning for the user ("... do not exist."); a file without an
// "FWS"/"CWS" signature gives 0 x 0. Raises when the file cannot be opened
// or its compressed body is bad.
TMediaWarning GetSwfSize(const std::string& path, int32_t& width, int32_t& height);

// The same for a movie read from stream; name stands for its file in error
// messages.
TImageSize ReadSwfSize(TByteStream& stream, const std::string& name);

} // namespace ldk
