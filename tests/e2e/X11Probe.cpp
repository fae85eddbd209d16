/*
 * Answers questions about the X display and sends requests to windows, each public call over a
 * connection of its own that closes when the call returns. No display handle is kept between
 * calls, so a window id is all that carries over from one to the next. The three helpers in the
 * unnamed namespace read window properties for the window list. Without a display the calls return
 * an empty list or false.
 */
#include "X11Probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace ldk::test {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches XCloseDisplay.
struct TDisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using TDisplay = std::unique_ptr<Display, TDisplayCloser>;

// Windows come and go while they are looked at: an error about one that has
// just gone must not end the test program (the default handler exits).
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The error handler belongs to the whole process, not to this connection, and stays installed
// after the display is closed.
TDisplay Open() {
  XSetErrorHandler(IgnoreErrors);
  return TDisplay(XOpenDisplay(nullptr));
}

std::string WindowName(Display* d, Window w) {
  // The UTF-8 name first, as Qt sets both.
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  // A missing property also gives Success, with data left null, so both tests are needed before
  // falling back to the older WM_NAME. The length 1024 counts 32-bit units, which caps the name at
  // 4096 bytes.
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return name;
  }
  char* plain = nullptr;
  if (XFetchName(d, w, &plain) && plain != nullptr) {
    name = plain;
    XFree(plain);
  }
  return name;
}

std::vector<std::string> AtomList(Display* d, Window w, const char* property) {
  std::vector<std::string> names;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr)
    return names;
  // Xlib hands out format-32 items as an array of longs, even where a long has 64 bits. Atom has
  // that same width, so the cast steps correctly.
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    char* n = XGetAtomName(d, atoms[i]);
    if (n != nullptr) {
      names.emplace_back(n);
      XFree(n);
    }
  }
  XFree(data);
  return names;
}

int WindowPid(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Read as an unsigned long for the same reason as the atoms above; without exactly one item
    // the pid stays 0.
    if (count == 1) pid = static_cast<int>(*reinterpret_cast<const unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

} // namespace

std::vector<TWindowInfo> TopLevelWindows() {
  std::vector<TWindowInfo> windows;
  TDisplay d = Open();
  if (!d) return windows;
  Window root = DefaultRootWindow(d.get());
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d.get(), root, &root, &parent, &children, &count)) return windows;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    // The window may have been destroyed since XQueryTree listed it; it is then left out and the
    // rest still follow.
    if (!XGetWindowAttributes(d.get(), children[i], &a)) continue;
    TWindowInfo info;
    info.Id = children[i];
    info.Name = WindowName(d.get(), children[i]);
    Window child = 0;
    // Translating the window's own origin gives the corner inside its border, whereas a.x and a.y
    // would give the outer one.
    XTranslateCoordinates(d.get(), children[i], root, 0, 0, &info.X, &info.Y, &child);
    info.Width = a.width;
    info.Height = a.height;
    info.Viewable = a.map_state == IsViewable;
    info.Pid = WindowPid(d.get(), children[i]);
    info.NetWmState = AtomList(d.get(), children[i], "_NET_WM_STATE");
    windows.push_back(std::move(info));
  }
  if (children != nullptr) XFree(children);
  return windows;
}

// On failure width and height keep what the caller put there.
bool ScreenSize(int& width, int& height) {
  TDisplay d = Open();
  if (!d) return false;
  width = DisplayWidth(d.get(), DefaultScreen(d.get()));
  height = DisplayHeight(d.get(), DefaultScreen(d.get()));
  return true;
}

std::vector<uint32_t> ScreenGrid(int columns, int rows) {
  TDisplay d = Open();
  std::vector<uint32_t> colours;
  if (!d || columns <= 0 || rows <= 0) return colours;
  const int screen = DefaultScreen(d.get());
  const int width = DisplayWidth(d.get(), screen);
  const int height = DisplayHeight(d.get(), screen);
  // Samples lie in the middle of equal bands: with 4 rows on a height of 1080, y is 135, 405, 675
  // and 945. Columns are spread the same way.
  for (int r = 0; r < rows; ++r) {
    // One row of pixels at a time: a look costs the program under test little.
    const int y = (2 * r + 1) * height / (2 * rows);
    XImage* row = XGetImage(d.get(), RootWindow(d.get(), screen), 0, y, static_cast<unsigned>(width), 1, AllPlanes,
                            ZPixmap);
    // Rows already read are dropped, so a caller gets either columns x rows colours or none.
    if (row == nullptr) return {};
    for (int c = 0; c < columns; ++c)
      colours.push_back(static_cast<uint32_t>(XGetPixel(row, (2 * c + 1) * width / (2 * columns), 0)) & 0xFFFFFFu);
    XDestroyImage(row);
  }
  return colours;
}

// True means that the event was sent, not that the window existed or has closed: an error for an
// unknown id ends in IgnoreErrors.
bool RequestClose(uint64_t id) {
  TDisplay d = Open();
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(id);
  e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  const bool sent = XSendEvent(d.get(), static_cast<Window>(id), False, NoEventMask, &e) != 0;
  XSync(d.get(), False);
  return sent;
}

bool FocusWindow(uint64_t id) {
  TDisplay d = Open();
  if (!d) return false;
  XSetInputFocus(d.get(), static_cast<Window>(id), RevertToParent, CurrentTime);
  // Waits until the server has handled the request. A refusal, such as for a window that is not
  // viewable, is swallowed by the error handler, and the result is still true.
  XSync(d.get(), False);
  return true;
}

} // namespace ldk::test
