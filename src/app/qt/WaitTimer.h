#pragma once
// A one-shot timer that can be started again and asked how long it has
// left: the run's wait for the movie's first frame (BookRun.h) keeps its
// time with one. The program's runs on the thread's event loop; a test
// gives the run one whose time the test moves itself.
#include <QTimer>

#include <functional>
#include <memory>

namespace ldk {

class TWaitTimer {
public:
  virtual ~TWaitTimer() = default;
  // Calls expired once, ms from now, unless started again or stopped first.
  virtual void Start(int ms, std::function<void()> expired) = 0;
  virtual void Stop() = 0;
  // Milliseconds left; -1 while it does not run.
  virtual int RemainingMs() const = 0;
};

// On the event loop of the thread that makes it.
class TEventLoopTimer : public TWaitTimer {
public:
  TEventLoopTimer();
  void Start(int ms, std::function<void()> expired) override;
  void Stop() override;
  int RemainingMs() const override;

private:
  QTimer FTimer;
  std::function<void()> FExpired;
};

} // namespace ldk
