#pragma once
// Small fixtures shared by the tests.
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace ldk {
class TWorkSession;
}

namespace ldk::test {

// A work session in folder/run (the current one while it lives) with its
// log, for code that logs.
class TSessionLog {
public:
  explicit TSessionLog(const std::string& folder);
  ~TSessionLog();
  TSessionLog(const TSessionLog&) = delete;
  TSessionLog& operator=(const TSessionLog&) = delete;
  // The log file.
  const std::string& Path() const { return FPath; }

private:
  std::unique_ptr<TWorkSession> FSession;
  std::string FPath;
};

// A private scratch folder, removed with everything in it on destruction.
class TTempFolder {
public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  // The folder, with a trailing "/".
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + name; }

private:
  std::string FPath;
};

// Switches the C library's locale for the life of the guard. Fails the test
// when the locale is not installed (scripts/install-deps generates them).
class TLocaleGuard {
public:
  explicit TLocaleGuard(const char* name);
  ~TLocaleGuard();

private:
  std::string FSaved;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Lines of a file split at CR LF (or LF).
std::vector<std::string> ReadLines(const std::string& path);
// Lines of text split at LF only (a CR stays), no empty line after a last LF.
std::vector<std::string> TextLines(const std::string& text);

// Whether this program is built with AddressSanitizer (GCC's macro, clang's
// feature test), whose shadow memory no address-space limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
// The message of the ldk::Exception that body raises, or "no error".
std::string MessageOf(const std::function<void()>& body);

// Polls pred every pause (100 ms unless given) until it holds (true) or
// timeout has passed (false): for tests that watch another process, with
// no event loop.
template <class F>
bool PollUntil(F pred, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause = std::chrono::milliseconds(100)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

} // namespace ldk::test
