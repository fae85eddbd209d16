#pragma once
// Whether the player can show a window at all, decided from the environment
// before the window system is asked: without a display Qt ends the program
// with an abort and a hint to reinstall it, which says nothing of the cause.
#include <string>
#include <vector>

namespace ldk {

// What decides which window system Qt uses and where it finds it.
struct TDisplayEnvironment {
  // The value of a "-platform NAME" argument among those given to Qt, if
  // any; it comes before QT_QPA_PLATFORM.
  std::string PlatformArgument;
  // QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY; unset is empty.
  std::string QtPlatform;
  std::string Display;
  std::string WaylandDisplay;
};

// The environment of this process; qtArguments: the arguments given to Qt
// (argument 0 first).
TDisplayEnvironment CurrentDisplayEnvironment(const std::vector<std::string>& qtArguments);

// Why no window can be shown ("no display found: …", naming what is not
// set), or empty when one of the platforms asked for can reach its display.
// Asked for is the platform argument, else QT_QPA_PLATFORM (a list
// separated by ";", each name with its options after ":"), else X11 or
// Wayland. X11 ("xcb") needs DISPLAY, Wayland ("wayland…") WAYLAND_DISPLAY;
// any other platform ("offscreen", "minimal", "eglfs", …) needs neither.
std::string MissingDisplay(const TDisplayEnvironment& environment);

} // namespace ldk
