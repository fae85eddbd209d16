/*
 * Turns termination signals into an ordinary close on the main thread. The handler writes a byte
 * to a pipe, and a socket notifier in the event loop reads it and calls close.
 */
#include "app/qt/CloseOnSignal.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ldk {

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  // Only async-signal-safe work here: wake the main thread.
  const char byte = 1;
  (void)!::write(SignalPipe[1], &byte, 1);
}

} // namespace

void CloseOnSignal(QWidget* window) {
  QPointer<QWidget> target(window);
  CloseOnSignal(window, [target] {
    if (target) target->close();
  });
}

void CloseOnSignal(QObject* owner, std::function<void()> close) {
  // Non-blocking at both ends: a full pipe cannot stall the handler, and the draining loop ends
  // once the pipe is empty. Signals that arrive together lead to one close.
  if (SignalPipe[0] < 0 && ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [close = std::move(close)] {
    char buffer[16];
    while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    close();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

} // namespace ldk
