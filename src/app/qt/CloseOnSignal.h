#pragma once
// SIGTERM, SIGINT and SIGHUP close the window as its own close does, so the
// work folder goes with the process also when the session ends or someone
// presses Ctrl+C in the terminal.
#include <functional>

class QObject;
class QWidget;

namespace ldk {

// Routes the three signals to window->close() on the main thread. Call once,
// after the QApplication exists.
void CloseOnSignal(QWidget* window);

// The same for a program whose window changes: close runs on the main
// thread for as long as owner lives.
void CloseOnSignal(QObject* owner, std::function<void()> close);

} // namespace ldk
