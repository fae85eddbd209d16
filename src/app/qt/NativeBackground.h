#pragma once
// What the window system shows in a window's area before the program has
// painted it. On X11 that is the window's background pixel, black unless
// set: a window that grows, to full screen say, shows it in its new area
// until the first paint at the new size, which with software GL takes a
// visible moment.
#include <QColor>

class QWidget;

namespace ldk {

// Sets that colour for the top-level window (created if need be). Does
// nothing where the window system is not X11.
void SetNativeBackground(QWidget* window, const QColor& colour);

} // namespace ldk
