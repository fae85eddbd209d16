#pragma once
// How the player runs: as an ordinary program, as a screen saver, or not at
// all. Decided from the name the program was started by (argument 0, which
// keeps the name of a symbolic link it was started through) and the first
// command-line argument.
#include "platform/InstanceLock.h"

#include <memory>
#include <string>

namespace ldk {

enum class TRunMode { Normal, ScreenSaver, None };

// First two characters of argument 1, upper-cased; set only when the
// started name ends in ".scr".
extern std::string RunSwitch;

// Lower-cased extension of the file-name part of startedName ".scr" → the
// switch decides: "/S" runs the screen saver, anything else (or no argument)
// runs nothing. Any other extension runs normally whatever the argument.
// Sets RunSwitch.
TRunMode DecideRunMode(const std::string& startedName, const std::string& firstArgument);

// The same decision without touching RunSwitch (the window asks again when
// the book has been unpacked).
TRunMode RunModeOf(const std::string& startedName, const std::string& firstArgument);

// Name of the guard that keeps a second screen saver from starting.
inline constexpr const char* ScreenSaverGuardName = "OrvanelScreenSaver";

// Takes the guard for a screen saver that starts now; the entry keeps it
// until the process ends. Only HeldElsewhere (another screen saver of this
// user runs) stops the start. A guard that cannot be made (Failed: its file
// cannot be opened, or is not a regular file of this user) does not: the
// screen saver runs without one.
TLockAttempt AcquireScreenSaverGuard();

} // namespace ldk
