/*
 * Finds the tool's own folder through the /proc/self/exe link, so the player path does not depend
 * on the working directory; a failed lookup throws.
 */
#include "Tool.h"

#include "text/Errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ldk::tool {

std::string ToolFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Exception("Cannot find the leafdeck executable: " + ec.message());
  return self.parent_path().string() + "/";
}

std::string DefaultPlayerPath() { return ToolFolder() + "leafdeck-player"; }

} // namespace ldk::tool
