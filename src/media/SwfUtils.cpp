#include "media/SwfUtils.h"

#include <filesystem>
#include <system_error>

#include "media/uSWFStreamReader.h"
#include "platform/Notice.h"
#include "workfolder/VexaLog.h"
#include "workfolder/uPathGetter.h"

namespace ldk {

namespace {
void Notify(const std::string& text) {
  LogMessage(text);
  ShowNotice(text);
}
} // namespace

void GetSwfSize(const std::string& path, int32_t& width, int32_t& height) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
    Notify(path + " do not exist.");
    return;
  }
  if (LowerAscii(ExtractFileExt(path)) != ".swf") {
    Notify(path + " is not a SWF File.");
    return;
  }
  TSWFStreamReader reader(path);
  width = reader.FrameWidth();
  height = reader.FrameHeight();
}

} // namespace ldk
