#pragma once
// The loader thread: reads and unpacks the book on a thread of its own so the
// window keeps handling events while resources are written. It reaches the
// window only through its listener, on the loader's thread; the player's
// listener (TBookRun) hands caption, progress and done to the main thread
// and waits until they are handled there.
#include "unpack/UnpackListener.h"
#include "workfolder/WorkFolder.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ldk {

// Who hears of the loader: the unpacking's reports and, last, the end of
// its body. Every call comes on the loader's thread.
class ILoaderListener : public IUnpackListener {
public:
  // The body has ended (Finished() is true by now); failure holds the
  // message of the error that ended it. The last call.
  virtual void Finished(const std::optional<std::string>& failure) = 0;
};

class TLoadProjectThread {
public:
  // Created suspended; nothing runs until Start. The book unpacks into
  // folder, which outlives the loader. ownPath is the file that carries the
  // container: the running program itself unless a test says otherwise.
  // listener may be none: then nobody hears of the loader.
  TLoadProjectThread(ILoaderListener* listener, const TWorkFolder& folder, std::string ownPath = "/proc/self/exe");
  virtual ~TLoadProjectThread();
  TLoadProjectThread(const TLoadProjectThread&) = delete;
  TLoadProjectThread& operator=(const TLoadProjectThread&) = delete;

  void Start();

  bool Started() const { return FStarted.load(); }
  // True once the body has returned or failed.
  bool Finished() const { return FFinished.load(); }

  // Waits for the body to end (a plain join: the caller must make sure the
  // reports the body sends are still handled while it waits).
  void WaitFor();

  // The message of the failure that ended the body, if any.
  std::optional<std::string> Failure() const;

  const std::string& OwnPath() const { return FOwnPath; }

protected:
  // The body: open the container of the own file, unpack it, release.
  virtual void Execute();
  ILoaderListener* Listener() const { return FListener; }
  const TWorkFolder& Folder() const { return FFolder; }

private:
  void Run();

  ILoaderListener* FListener;
  const TWorkFolder& FFolder;
  std::string FOwnPath;
  std::thread FThread;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  mutable std::mutex FLock;
  std::optional<std::string> FFailure;
};

} // namespace ldk
