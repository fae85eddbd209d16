/*
 * Runs the unpacking on a second thread and keeps the message of whatever ends it. Start launches
 * Run, which calls Execute, stores a failure under FLock, sets FFinished and then makes the
 * finished callback. The destructor joins the thread.
 */
#include "app/LoadProjectThread.h"

#include "app/WindowListener.h"
#include "unpack/Unpacking.h"

#include <exception>

namespace ldk {

TLoadProjectThread::TLoadProjectThread(IMessageTarget* window, std::string ownPath)
    : FWindow(window), FOwnPath(std::move(ownPath)) {}

TLoadProjectThread::~TLoadProjectThread() {
  Terminate();
  WaitFor();
}

void TLoadProjectThread::Start() {
  // The exchange lets one call through, even from two threads at once; assigning to a std::thread
  // that is still joinable would end the program.
  if (FStarted.exchange(true)) return;
  FThread = std::thread([this] { Run(); });
}

void TLoadProjectThread::SetOnFinished(std::function<void()> callback) {
  std::lock_guard<std::mutex> guard(FLock);
  FOnFinished = std::move(callback);
}

void TLoadProjectThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

std::optional<std::string> TLoadProjectThread::Failure() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFailure;
}

void TLoadProjectThread::Run() {
  // The body has no error handler of its own: a failure ends it and is kept
  // for the window to show.
  try {
    Execute();
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> guard(FLock);
    FFailure = e.what();
  } catch (...) {
    std::lock_guard<std::mutex> guard(FLock);
    FFailure = "Unknown error";
  }
  std::function<void()> onFinished;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // Copied under the lock but called after its release: a callback that asks for Failure() takes
    // the same non-recursive mutex.
    onFinished = FOnFinished;
  }
  FFinished = true;
  if (onFinished) onFinished();
}

void TLoadProjectThread::Execute() {
  TWindowListener listener(FWindow, FOnNotice);
  TUnpacking unpacking(&listener);
  unpacking.Open(FOwnPath);
  unpacking.Split();
}

} // namespace ldk
