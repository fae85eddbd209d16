/*
 * Measures a movie by running a TSWFStreamReader over a file or an already open stream and reading
 * the frame size off it.
 */
#include "swf/SwfUtils.h"

#include "swf/uSWFStreamReader.h"
#include "text/Text.h"

#include <filesystem>
#include <system_error>

namespace ldk {

TMediaWarning GetSwfSize(const std::string& path, int32_t& width, int32_t& height) {
  std::error_code error;
  // With the error_code overload a failed status query does not throw; the path then counts as
  // missing.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return path + " do not exist.";
  if (LowerAscii(ExtractFileExt(path)) != ".swf") return path + " is not a SWF File.";
  TSWFStreamReader reader(path);
  width = reader.FrameWidth();
  height = reader.FrameHeight();
  return std::nullopt;
}

TSwfFrameSize ReadSwfSize(TByteStream& stream, const std::string& name) {
  TSWFStreamReader reader;
  reader.ReadNamed(stream, name);
  return {reader.FrameWidth(), reader.FrameHeight()};
}

} // namespace ldk
