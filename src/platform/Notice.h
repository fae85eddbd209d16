#pragma once
// User notices raised deep inside the unpacking ("... do not exist.").
// The host decides how they reach the user: the command-line tool prints them,
// the player shows them from its main thread. Without a hook they go to
// standard error. The hook must not block the caller for long.
#include <functional>
#include <string>

namespace ldk {

using TNoticeHook = std::function<void(const std::string& text)>;

// Sets the hook; returns the previous one. Set it before the loader starts.
TNoticeHook SetNoticeHook(TNoticeHook hook);

// Hands text to the hook (or standard error).
void ShowNotice(const std::string& text);

} // namespace ldk
