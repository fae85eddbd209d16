#include "app/qt/WaitTimer.h"

namespace ldk {

TEventLoopTimer::TEventLoopTimer() {
  FTimer.setSingleShot(true);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    // The handler may start the timer again, with a handler of its own.
    const std::function<void()> expired = FExpired;
    if (expired) expired();
  });
}

void TEventLoopTimer::Start(int ms, std::function<void()> expired) {
  FExpired = std::move(expired);
  FTimer.start(ms);
}

void TEventLoopTimer::Stop() { FTimer.stop(); }

int TEventLoopTimer::RemainingMs() const { return FTimer.isActive() ? FTimer.remainingTime() : -1; }

} // namespace ldk
