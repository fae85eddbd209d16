#pragma once
// How the player runs: as an ordinary program, as a screen saver, or not at
// all. Decided once, by the entry, from the name the program was started by
// and the first command-line argument; the window is given the outcome.
#include "platform/InstanceLock.h"

#include <memory>
#include <string>

namespace ldk {

enum class TRunMode { Normal, ScreenSaver, None };

// The lower-cased extension of the file-name part of the started name is
// ".scr" → the first two characters of firstArgument, upper-cased, decide:
// "/S" runs the screen saver, anything else (or no argument) runs nothing.
// Any other extension runs normally whatever the argument. The started name
// is argument 0, which keeps the name of a symbolic link the program was
// started through; when it is empty, the program's own file (ownPath)
// stands for it.
TRunMode DecideRunMode(const std::string& startedName, const std::string& ownPath,
                       const std::string& firstArgument);

// Name of the guard that keeps a second screen saver from starting.
inline constexpr const char* ScreenSaverGuardName = "OrvanelScreenSaver";

// Takes the guard for a screen saver that starts now; the entry keeps it
// until the process ends. Only HeldElsewhere (another screen saver of this
// user runs) stops the start. A guard that cannot be made (Failed: its file
// cannot be opened, or is not a regular file of this user) does not: the
// screen saver runs without one.
TLockAttempt AcquireScreenSaverGuard();

} // namespace ldk
