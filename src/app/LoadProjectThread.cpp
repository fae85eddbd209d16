#include "app/LoadProjectThread.h"

#include "unpack/Unpacking.h"

#include <exception>

namespace ldk {

TLoadProjectThread::TLoadProjectThread(ILoaderListener* listener, const TWorkFolder& folder, std::string ownPath)
    : FListener(listener), FFolder(folder), FOwnPath(std::move(ownPath)) {}

// Once started, the unpacking runs to its end or to its first failure.
TLoadProjectThread::~TLoadProjectThread() { WaitFor(); }

void TLoadProjectThread::Start() {
  // The exchange lets one call through, even from two threads at once; assigning to a std::thread
  // that is still joinable would end the program.
  if (FStarted.exchange(true)) return;
  FThread = std::thread([this] { Run(); });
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
  std::optional<std::string> failure;
  try {
    Execute();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unknown error";
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    FFailure = failure;
  }
  FFinished = true;
  if (FListener != nullptr) FListener->Finished(failure);
}

void TLoadProjectThread::Execute() {
  TUnpacking unpacking(FFolder, FListener);
  unpacking.Open(FOwnPath);
  unpacking.Split();
}

} // namespace ldk
