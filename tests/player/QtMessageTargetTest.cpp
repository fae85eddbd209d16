#include "app/qt/QtMessageTarget.h"

#include "app/uMsg.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ldk;

namespace {

// A loader whose body sends a stream of progress messages, as the unpacking
// does, so a test can release it while it is in the middle of sending.
class TSendingLoader : public TLoadProjectThread {
public:
  TSendingLoader(IMessageTarget* window, int count) : TLoadProjectThread(window, ""), Count(count) {}
  std::atomic<int> Sent{0};

protected:
  void Execute() override {
    for (int i = 1; i <= Count; ++i) {
      Window()->Send(WM_PROGRESS, i, 100);
      ++Sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Window()->Send(WM_DONE, 0, 0);
  }

private:
  int Count;
};

struct TReceived {
  uint32_t Message;
  intptr_t WParam;
  bool OnMainThread;
};

} // namespace

TEST(QtMessageTarget, ReleasingTheLoaderMidwayKeepsHandlingItsMessages) {
  std::vector<TReceived> received;
  QThread* mainThread = QThread::currentThread();
  TQtMessageTarget target([&](uint32_t m, intptr_t w, intptr_t) {
    received.push_back({m, w, QThread::currentThread() == mainThread});
  });
  TSendingLoader loader(&target, 60);
  loader.Start();
  // Let a few messages through, then release while the loader is still sending.
  while (received.size() < 5) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_FALSE(loader.Finished());

  WaitForLoader(loader); // must not deadlock
  ASSERT_TRUE(loader.Finished());
  ASSERT_EQ(received.size(), 61u); // nothing lost
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(received[i].Message, WM_PROGRESS);
    EXPECT_EQ(received[i].WParam, i + 1);
    EXPECT_TRUE(received[i].OnMainThread);
  }
  EXPECT_EQ(received.back().Message, WM_DONE);
  EXPECT_FALSE(loader.Failure().has_value());
}

TEST(QtMessageTarget, SendBlocksTheLoaderUntilTheMainThreadHandledIt) {
  std::atomic<bool> handled{false};
  TQtMessageTarget target([&](uint32_t, intptr_t, intptr_t) { handled = true; });
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    target.Send(WM_DONE, 0, 0);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned.load()); // the main thread has not handled it yet
  while (!returned) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sender.join();
  EXPECT_TRUE(handled.load());
}

TEST(QtMessageTarget, WaitingForALoaderThatNeverStartedReturns) {
  TQtMessageTarget target([](uint32_t, intptr_t, intptr_t) {});
  TSendingLoader loader(&target, 1);
  WaitForLoader(loader);
  EXPECT_FALSE(loader.Finished());
}
