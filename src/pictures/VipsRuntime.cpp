#include "pictures/VipsRuntime.h"

#include <vips/vips8>

#include <atomic>

#include "log/VexaLog.h"
#include "text/Errors.h"

namespace ldk {

namespace {

// Warnings of the library (a truncated page picture, say) belong in the
// diagnostic log, not on the terminal of whoever started the player.
void LogVipsWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  LogMessage(std::string("libvips: ") + (message ? message : ""));
}

std::atomic<bool> Started{false};

} // namespace

// libvips is started once per process, from whichever thread first needs
// it. The operation cache is off: every page is decoded once and dropped,
// and a cache would only keep decoded pages alive (and could hand back a
// stale picture for a file rewritten under the same name).
void EnsureVips() {
  static const std::string failure = []() -> std::string {
    if (VIPS_INIT("leafdeck") != 0) {
      std::string message = vips_error_buffer();
      vips_error_clear();
      return message.empty() ? "unknown error" : message;
    }
    vips_cache_set_max(0);
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, LogVipsWarning, nullptr);
    Started = true;
    return {};
  }();
  if (!failure.empty())
    throw Exception("Cannot start libvips: " + failure);
}

// The library's message without its trailing line break; the error buffer
// is cleared so the next failure does not repeat this one.
std::string VipsMessage(const std::exception& e) {
  std::string text = e.what();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  for (char& c : text)
    if (c == '\n')
      c = ' ';
  return text.empty() ? "unknown libvips error" : text;
}

bool VipsStarted() { return Started.load(); }

} // namespace ldk
