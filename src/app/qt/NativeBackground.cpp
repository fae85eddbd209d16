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
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || window == nullptr || !colour.isValid()) return;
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
