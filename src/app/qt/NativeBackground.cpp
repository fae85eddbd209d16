#include "app/qt/NativeBackground.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef LEAFDECK_HAVE_XCB
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace ldk {

void SetNativeBackground(QWidget* window, const QColor& colour) {
#ifdef LEAFDECK_HAVE_XCB
  // Other platforms may answer for X11 too (offscreen does, with no
  // connection when there is no display): only X11's own windows have the
  // pixel.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr || window == nullptr || !colour.isValid()) return;
  // Qt's windows use a true-colour visual (depth 24, or 32 with alpha),
  // whose pixels are 0xAARRGGBB; the server uses as many low bits as the
  // window's depth.
  const uint32_t pixel = 0xFF000000u | (colour.rgb() & 0xFFFFFFu);
  const auto id = static_cast<xcb_window_t>(window->window()->winId());
  xcb_change_window_attributes(x11->connection(), id, XCB_CW_BACK_PIXEL, &pixel);
  xcb_flush(x11->connection());
#else
  (void)window;
  (void)colour;
#endif
}

} // namespace ldk
