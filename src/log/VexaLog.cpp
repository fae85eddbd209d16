/*
 * Appends time-stamped lines to a log file and decides where a message goes. LogMessage gives it
 * to the thread's innermost capture if there is one, otherwise to the log passed in or that of the
 * newest living route. Captures hang on a thread-local pointer; routes form a linked list that
 * threads share under RoutesLock.
 */
#include "log/VexaLog.h"

#include "text/Locale.h"

#include <cstdio>
#include <ctime>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

TVexaLog::TVexaLog(const std::string& path) : FPath(path) {
  // O_EXCL: an existing log keeps its content; new lines are appended.
  int fd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

std::string LogTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string sep = LocaleTimeSeparator();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d%s%02d%s%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, sep.c_str(), local.tm_min, sep.c_str(), local.tm_sec);
  return buf;
}

void TVexaLog::WriteLine(const std::string& message) {
  if (!FEnabled) return;
  try {
    const std::string line = LogTimeStamp() + "    " + message + "\r\n";
    std::lock_guard<std::mutex> guard(FLock);
    // No O_CREAT: a log deleted while the program runs is not recreated.
    int fd = ::open(FPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    size_t done = 0;
    // write may take only part of the line; the lock, still held, keeps lines from other threads
    // out of the gap.
    while (done < line.size()) {
      ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  } catch (...) {
    // The log must never disturb its caller.
  }
}

namespace {
thread_local TLogCapture* ThreadCapture = nullptr;
// The living routes, linked from the newest back.
std::mutex RoutesLock;
TLogRoute* NewestRoute = nullptr;
} // namespace

TLogRoute::TLogRoute() {
  std::lock_guard<std::mutex> guard(RoutesLock);
  FPrevious = NewestRoute;
  if (FPrevious != nullptr) FPrevious->FNext = this;
  NewestRoute = this;
}

TLogRoute::~TLogRoute() {
  std::lock_guard<std::mutex> guard(RoutesLock);
  // Routes may end in any order: of A, B, C made in this order, ending B links A with C and leaves
  // C current.
  if (FPrevious != nullptr) FPrevious->FNext = FNext;
  if (FNext != nullptr) FNext->FPrevious = FPrevious;
  else NewestRoute = FPrevious;
}

TLogRoute* TLogRoute::Current() {
  std::lock_guard<std::mutex> guard(RoutesLock);
  return NewestRoute;
}

void LogMessage(TVexaLog* log, const std::string& message) {
  // The line is held without a time stamp, even when log is null; a stamp comes only with a later
  // WriteLine.
  if (ThreadCapture != nullptr) {
    ThreadCapture->FLines.push_back(message);
    return;
  }
  if (log != nullptr) log->WriteLine(message);
}

void LogMessage(const std::string& message) {
  TLogRoute* route = ThreadCapture != nullptr ? nullptr : TLogRoute::Current();
  LogMessage(route != nullptr ? route->Log() : nullptr, message);
}

TLogCapture::TLogCapture() : FOuter(ThreadCapture) { ThreadCapture = this; }

// Captures must end on their own thread, newest first, or the pointer would name a dead one; lines
// not taken are lost.
TLogCapture::~TLogCapture() { ThreadCapture = FOuter; }

std::vector<std::string> TLogCapture::Take() { return std::exchange(FLines, {}); }

void RotateLogFiles(const std::string& folder) {
  auto name = [&](int n) { return folder + "/log" + std::to_string(n) + ".txt"; };
  // From the top down, so that each target name is free by then: log9 becomes log10 after the old
  // log10 is deleted. Going upwards, log1 would replace log2 before that had moved.
  for (int n = 10; n >= 1; --n) {
    struct stat st {};
    if (::lstat(name(n).c_str(), &st) != 0) continue;
    if (n == 10)
      ::unlink(name(n).c_str());
    else
      ::rename(name(n).c_str(), name(n + 1).c_str());
  }
}

} // namespace ldk
