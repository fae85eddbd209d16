#pragma once
// The loader thread: reads and unpacks the book on a thread of its own so the
// window keeps handling messages while resources are written. It reaches the
// window only through its message target, whose Send is synchronous.
#include "app/MessageTarget.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ldk {

class TLoadProjectThread {
public:
  // Created suspended; nothing runs until Start. ownPath is the file that
  // carries the container: the running program itself unless a test says
  // otherwise.
  explicit TLoadProjectThread(IMessageTarget* window, std::string ownPath = "/proc/self/exe");
  virtual ~TLoadProjectThread();
  TLoadProjectThread(const TLoadProjectThread&) = delete;
  TLoadProjectThread& operator=(const TLoadProjectThread&) = delete;

  void Start();

  bool Started() const { return FStarted.load(); }
  // True once the body has returned or failed.
  bool Finished() const { return FFinished.load(); }

  // Receives the unpacking's notices, on the loader thread; it must not
  // keep the loader waiting. Set before Start.
  void SetOnNotice(std::function<void(const std::string&)> callback) { FOnNotice = std::move(callback); }

  // Called on the loader thread right after the body ends (also on failure);
  // a window uses it to wake up a wait that keeps handling messages.
  void SetOnFinished(std::function<void()> callback);

  // Waits for the body to end (a plain join: the caller must make sure the
  // messages the body sends are still handled while it waits).
  void WaitFor();

  // The message of the failure that ended the body, if any.
  std::optional<std::string> Failure() const;

  // The stop request of a platform thread object; nothing in the body looks at
  // it, once started the unpacking runs to its end or to its first failure.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated.load(); }

  const std::string& OwnPath() const { return FOwnPath; }

protected:
  // The body: open the container of the own file, unpack it, release.
  virtual void Execute();
  IMessageTarget* Window() const { return FWindow; }

private:
  void Run();

  IMessageTarget* FWindow;
  std::string FOwnPath;
  std::thread FThread;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FTerminated{false};
  mutable std::mutex FLock;
  std::optional<std::string> FFailure;
  std::function<void()> FOnFinished;
  std::function<void(const std::string&)> FOnNotice;
};

} // namespace ldk
