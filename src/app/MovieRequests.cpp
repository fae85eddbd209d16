/*
 * Turns the movie's request strings into decisions and leaves carrying them out to the caller. A
 * display request is weighed against the window's current state, a link against its scheme and
 * then its circumstances.
 */
#include "app/MovieRequests.h"

#include <algorithm>
#include <cctype>

namespace ldk {

TDisplayChange DisplayChangeFor(const std::string& request, bool windowFullScreen) {
  if (request == "toggle") return windowFullScreen ? TDisplayChange::Leave : TDisplayChange::Enter;
  // Asking for the state the window already has gives None, so a repeated request never flips it
  // back.
  if (request == "fullScreen" || request == "fullScreenInteractive")
    return windowFullScreen ? TDisplayChange::None : TDisplayChange::Enter;
  if (request == "normal") return windowFullScreen ? TDisplayChange::Leave : TDisplayChange::None;
  return TDisplayChange::None;
}

TLinkKind LinkKindOf(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return TLinkKind::Refused;
  std::string scheme = url.substr(0, colon);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "http" || scheme == "https") return TLinkKind::Web;
  if (scheme == "mailto") return TLinkKind::Mail;
  return TLinkKind::Refused;
}

std::string LinkRefusal(const std::string& url, long long msSinceInput, bool screenSaver) {
  if (LinkKindOf(url) == TLinkKind::Refused) return "refused, not a web or mail link";
  if (screenSaver) return "not opened, a screen saver opens no links";
  // The limit is inclusive: 1000 passes, 1001 and -1 do not.
  if (msSinceInput < 0 || msSinceInput > LinkInputWindowMs)
    return "not opened, no click or key of the reader just before";
  return {};
}

} // namespace ldk
