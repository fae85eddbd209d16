#pragma once
// A look at the X display from outside the program under test: its top-level
// windows with their names, geometry and window-manager state, and the
// polite way to close one (what a window manager's close button sends).
// Kept apart because the X headers define names (None, Status, Bool) that
// clash with other code.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk::test {

struct TWindowInfo {
  uint64_t Id = 0;
  std::string Name;
  int X = 0; // position on the root window
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool Viewable = false;
  int Pid = 0;                       // _NET_WM_PID, 0 when absent
  std::vector<std::string> NetWmState; // atom names of _NET_WM_STATE
};

// The children of the root window, bottom to top. Empty without a display.
std::vector<TWindowInfo> TopLevelWindows();

// The size of the default screen.
bool ScreenSize(int& width, int& height);

// The colours (0xRRGGBB) of columns x rows points spread evenly over the
// screen, row by row. Empty without a display.
std::vector<uint32_t> ScreenGrid(int columns, int rows);

// Sends WM_DELETE_WINDOW to the window; false when there is no display.
bool RequestClose(uint64_t id);

// Gives the window the keyboard focus.
bool FocusWindow(uint64_t id);

} // namespace ldk::test
