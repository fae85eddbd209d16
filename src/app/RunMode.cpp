/*
 * Picks the run mode from the started name's extension and the first argument, and takes the
 * screen saver's lock.
 */
#include "app/RunMode.h"

#include "text/Text.h"

namespace ldk {

namespace {

bool IsScreenSaverName(const std::string& startedName) {
  // Only the file-name part counts: a ".scr" folder name does not.
  std::string name = startedName;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.rfind('.');
  // The dot test must come first, since substr(npos) throws. "a.SCR" matches, "a.scr.bin" does
  // not.
  return dot != std::string::npos && LowerAscii(name.substr(dot)) == ".scr";
}

} // namespace

TRunMode DecideRunMode(const std::string& startedName, const std::string& ownPath,
                       const std::string& firstArgument) {
  if (!IsScreenSaverName(startedName.empty() ? ownPath : startedName)) return TRunMode::Normal;
  // An empty argument gives an empty substr, hence None; "/s:12" counts as "/S".
  return UpperAscii(firstArgument.substr(0, 2)) == "/S" ? TRunMode::ScreenSaver : TRunMode::None;
}

TLockAttempt AcquireScreenSaverGuard() {
  return TInstanceLock::TryAcquire(ScreenSaverGuardName);
}

} // namespace ldk
