/*
 * Derives the run mode from the extension of the started name and the first two characters of the
 * argument. DecideRunMode also stores that switch in RunSwitch, while RunModeOf changes nothing
 * and can be asked repeatedly.
 */
#include "app/RunMode.h"

#include "text/Text.h"

namespace ldk {

std::string RunSwitch;

namespace {

std::string SwitchOf(const std::string& firstArgument) {
  // "/s:12" gives "/S"; an empty argument gives an empty string, since substr accepts position 0
  // there.
  return UpperAscii(firstArgument.substr(0, 2));
}

bool IsScreenSaverName(const std::string& startedName) {
  // Only the file-name part counts: a ".scr" folder name does not.
  std::string name = startedName;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // The last dot counts: "a.scr.exe" is no screen saver.
  size_t dot = name.rfind('.');
  return dot != std::string::npos && LowerAscii(name.substr(dot)) == ".scr";
}

} // namespace

TRunMode RunModeOf(const std::string& startedName, const std::string& firstArgument) {
  if (!IsScreenSaverName(startedName)) return TRunMode::Normal;
  return SwitchOf(firstArgument) == "/S" ? TRunMode::ScreenSaver : TRunMode::None;
}

TRunMode DecideRunMode(const std::string& startedName, const std::string& firstArgument) {
  if (IsScreenSaverName(startedName)) RunSwitch = SwitchOf(firstArgument);
  return RunModeOf(startedName, firstArgument);
}

TLockAttempt AcquireScreenSaverGuard() {
  return TInstanceLock::TryAcquire(ScreenSaverGuardName);
}

} // namespace ldk
