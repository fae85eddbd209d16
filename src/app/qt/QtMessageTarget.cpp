#include "app/qt/QtMessageTarget.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace ldk {

TQtMessageTarget::TQtMessageTarget(THandler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {}

void TQtMessageTarget::Send(uint32_t message, intptr_t wParam, intptr_t lParam) {
  if (QThread::currentThread() == thread()) {
    FHandler(message, wParam, lParam);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, message, wParam, lParam] { FHandler(message, wParam, lParam); },
      Qt::BlockingQueuedConnection);
}

void WaitForLoader(TLoadProjectThread& loader) {
  if (!loader.Started()) return;
  QEventLoop loop;
  // The loader wakes the loop when its body ends; the timer covers a body
  // that ended between the check below and the hook being set. The join
  // happens while the loop still exists, so a late wake-up never reaches a
  // destroyed loop (its posted events die with it).
  loader.SetOnFinished([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (loader.Finished()) loop.quit();
  });
  poll.start(50);
  if (!loader.Finished()) loop.exec();
  poll.stop();
  loader.WaitFor();
  loader.SetOnFinished(nullptr);
}

} // namespace ldk
