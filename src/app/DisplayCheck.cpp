/*
 * Collects the platform argument and three environment variables into one record, then judges from
 * that record alone whether a window can be shown. The judging step reads no process state, so a
 * hand-filled record works as well. An empty result means there is no objection.
 */
#include "app/DisplayCheck.h"

#include <cstdlib>

namespace ldk {

namespace {

// Unset and set-but-empty variables look the same to the callers.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> PlatformNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // The last entry leaves start at size() + 1, which ends the loop. "xcb:a;;wayland" gives xcb and
  // wayland, the empty entry dropped.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

} // namespace

TDisplayEnvironment CurrentDisplayEnvironment(const std::vector<std::string>& qtArguments) {
  TDisplayEnvironment environment;
  // Qt reads "-platform" and "--platform" alike, the value in the next
  // argument; the last one counts.
  for (size_t i = 1; i + 1 < qtArguments.size(); ++i)
    if (qtArguments[i] == "-platform" || qtArguments[i] == "--platform")
      environment.PlatformArgument = qtArguments[i + 1];
  environment.QtPlatform = Environment("QT_QPA_PLATFORM");
  environment.Display = Environment("DISPLAY");
  environment.WaylandDisplay = Environment("WAYLAND_DISPLAY");
  return environment;
}

std::string MissingDisplay(const TDisplayEnvironment& environment) {
  std::string askedBy;
  std::vector<std::string> names;
  if (!environment.PlatformArgument.empty()) {
    names = PlatformNames(environment.PlatformArgument);
    askedBy = " (-platform " + environment.PlatformArgument + ")";
  } else if (!environment.QtPlatform.empty()) {
    names = PlatformNames(environment.QtPlatform);
    askedBy = " (QT_QPA_PLATFORM is \"" + environment.QtPlatform + "\")";
  }
  // A list without names, such as ";", gets the defaults too.
  if (names.empty()) names = {"xcb", "wayland"};
  bool x11 = false, wayland = false;
  // One platform outside these two settles the matter, even when listed after xcb.
  for (const std::string& name : names) {
    if (name == "xcb") x11 = true;
    else if (name.rfind("wayland", 0) == 0) wayland = true;
    else return {}; // a platform that needs no display
  }
  if ((x11 && !environment.Display.empty()) || (wayland && !environment.WaylandDisplay.empty())) return {};
  // At least one flag is set here, and each flagged platform's variable is empty.
  const std::string unset = x11 && wayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                            : x11          ? "DISPLAY is not set"
                                           : "WAYLAND_DISPLAY is not set";
  return "no display found: " + unset + askedBy;
}

} // namespace ldk
