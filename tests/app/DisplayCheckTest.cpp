// Whether a window can be shown, from the platform asked for and the
// displays the environment names.
#include "app/DisplayCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ldk;

TEST(DisplayCheck, TheAskedForPlatformNeedsItsDisplayTable) {
  struct Case {
    const char* argument;
    const char* qtPlatform;
    const char* display;
    const char* wayland;
    const char* missing;
  };
  const Case cases[] = {
      // Nothing asked for: either display serves.
      {"", "", "", "", "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"", "", ":0", "", ""},
      {"", "", "", "wayland-0", ""},
      // X11 asked for.
      {"", "xcb", ":0", "", ""},
      {"", "xcb", "", "wayland-0", "no display found: DISPLAY is not set (QT_QPA_PLATFORM is \"xcb\")"},
      {"", "xcb:no_grab", "", "", "no display found: DISPLAY is not set (QT_QPA_PLATFORM is \"xcb:no_grab\")"},
      // Wayland asked for, in any of its forms.
      {"", "wayland", "", "wayland-0", ""},
      {"", "wayland-egl", ":0", "",
       "no display found: WAYLAND_DISPLAY is not set (QT_QPA_PLATFORM is \"wayland-egl\")"},
      // A list: one platform that can reach its display is enough.
      {"", "wayland;xcb", ":0", "", ""},
      {"", "wayland;xcb", "", "",
       "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set (QT_QPA_PLATFORM is \"wayland;xcb\")"},
      {"", ";xcb;", "", "", "no display found: DISPLAY is not set (QT_QPA_PLATFORM is \";xcb;\")"},
      // Platforms that need no display.
      {"", "offscreen", "", "", ""},
      {"", "minimal", "", "", ""},
      {"", "eglfs", "", "", ""},
      {"", "xcb;offscreen", "", "", ""},
      // Nothing but separators asks for nothing.
      {"", ";", "", "", "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set (QT_QPA_PLATFORM is \";\")"},
      // The command line's -platform comes before QT_QPA_PLATFORM.
      {"offscreen", "xcb", "", "", ""},
      {"xcb", "offscreen", "", "", "no display found: DISPLAY is not set (-platform xcb)"},
  };
  for (const Case& c : cases) {
    const TDisplayEnvironment environment{c.argument, c.qtPlatform, c.display, c.wayland};
    EXPECT_EQ(MissingDisplay(environment), c.missing)
        << "-platform \"" << c.argument << "\", QT_QPA_PLATFORM \"" << c.qtPlatform << "\", DISPLAY \"" << c.display
        << "\", WAYLAND_DISPLAY \"" << c.wayland << "\"";
  }
}

TEST(DisplayCheck, TheEnvironmentAndThePlatformArgumentOfThisProcess) {
  struct TSaved {
    const char* Name;
    std::string Value;
    bool Set;
  };
  TSaved saved[] = {{"QT_QPA_PLATFORM", "", false}, {"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}};
  for (TSaved& s : saved)
    if (const char* v = std::getenv(s.Name)) s = {s.Name, v, true};
  setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
  setenv("DISPLAY", ":7", 1);
  unsetenv("WAYLAND_DISPLAY");
  struct Case {
    std::vector<std::string> arguments;
    const char* platform;
  };
  const Case cases[] = {
      {{"book"}, ""},
      {{"book", "-platform", "offscreen"}, "offscreen"},
      {{"book", "--platform", "minimal"}, "minimal"},
      {{"book", "-platform", "xcb", "-platform", "offscreen"}, "offscreen"}, // the last one counts
      {{"book", "-platform"}, ""},                                           // no value follows
      {{"-platform", "offscreen"}, ""},                                      // argument 0 is the program
  };
  for (const Case& c : cases) {
    const TDisplayEnvironment environment = CurrentDisplayEnvironment(c.arguments);
    EXPECT_EQ(environment.PlatformArgument, c.platform) << testing::PrintToString(c.arguments);
    EXPECT_EQ(environment.QtPlatform, "wayland;xcb");
    EXPECT_EQ(environment.Display, ":7");
    EXPECT_EQ(environment.WaylandDisplay, "");
  }
  for (const TSaved& s : saved)
    if (s.Set) setenv(s.Name, s.Value.c_str(), 1); else unsetenv(s.Name);
}
