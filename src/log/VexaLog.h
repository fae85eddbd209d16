#pragma once
// The diagnostic log: one time-stamped line per event, appended to one file.
// Lines are "YYYY-MM-DD HH:NN:SS" (the locale's time separator), four blanks,
// the message, CR LF. Each line opens, appends and closes the file, so nothing
// is lost when the process dies; writes from several threads are serialised.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ldk {

class TVexaLog {
public:
  // Creates the file empty when it does not exist. Never fails.
  explicit TVexaLog(const std::string& path);

  // Appends one line. Never fails: a line that cannot be written is dropped.
  void WriteLine(const std::string& message);

  const std::string& Path() const { return FPath; }
  bool Enabled() const { return FEnabled; }

private:
  std::string FPath;
  bool FEnabled = true;
  std::mutex FLock;
};

// Where LogMessage writes: while a route lives, lines go to the log it
// holds, and are dropped while it holds none. Routes nest: the current one
// is the most recently created that still lives, whatever order they end
// in. The run's work session (WorkSession.h) keeps the route of its log, so
// the log needs nothing of the work folder.
class TLogRoute {
public:
  TLogRoute();
  ~TLogRoute();
  TLogRoute(const TLogRoute&) = delete;
  TLogRoute& operator=(const TLogRoute&) = delete;

  // The log that lines go to from now on; none drops them. The caller keeps
  // it alive until it is replaced.
  void Use(TVexaLog* log) { FLog.store(log); }
  TVexaLog* Log() const { return FLog.load(); }

  static TLogRoute* Current();

private:
  std::atomic<TVexaLog*> FLog{nullptr};
  // The living routes made before and after this one.
  TLogRoute* FPrevious = nullptr;
  TLogRoute* FNext = nullptr;
};

// Writes through the log of the current route when there is one; does
// nothing otherwise. On a thread with a TLogCapture, the line is held by the
// capture instead.
void LogMessage(const std::string& message);
// The same through log, which the caller was given (none drops the line).
void LogMessage(TVexaLog* log, const std::string& message);

// While it lives, holds the lines that LogMessage gets on this thread, so
// that work done ahead on another thread can have its lines logged later in
// their proper place. Captures nest; the innermost one holds the lines.
class TLogCapture {
public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  // The lines held so far, in order; the capture is empty afterwards.
  std::vector<std::string> Take();

private:
  friend void LogMessage(TVexaLog* log, const std::string& message);
  std::vector<std::string> FLines;
  TLogCapture* FOuter;
};

// Shifts log1.txt .. log9.txt of folder to log2.txt .. log10.txt; the former
// log10.txt is deleted.
void RotateLogFiles(const std::string& folder);

// The time stamp of a log line for the current local time.
std::string LogTimeStamp();

} // namespace ldk
