/*
 * Turns import progress into a bar on standard error, redrawn in place, and turns SIGINT or
 * SIGTERM into an exception. The signal handler just sets a flag, which Progress and Waiting test
 * on the importing thread of control. A TInterruptRequest has to be alive for the flag to be
 * raised; the bar works without one.
 */
#include "ImportProgress.h"

#include "text/Errors.h"

#include <cstdio>
#include <string>

namespace ldk::tool {

namespace {

volatile std::sig_atomic_t StopAsked = 0;

// Assigning a sig_atomic_t is allowed in a signal handler; throwing or printing here would not be.
extern "C" void AskStop(int) { StopAsked = 1; }

} // namespace

TInterruptRequest::TInterruptRequest() {
  // Cleared before the handlers go in, so a stop left from an earlier request is forgotten and a
  // new one is not lost.
  StopAsked = 0;
  struct sigaction action {};
  action.sa_handler = AskStop;
  sigemptyset(&action.sa_mask);
  // A second Ctrl-C ends the program at once.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, &FOldInt);
  sigaction(SIGTERM, &action, &FOldTerm);
}

TInterruptRequest::~TInterruptRequest() {
  sigaction(SIGINT, &FOldInt, nullptr);
  sigaction(SIGTERM, &FOldTerm, nullptr);
}

bool TInterruptRequest::Asked() { return StopAsked != 0; }

// Negative times count as zero. 3661 seconds give "1:01:01", 75 give "1:15".
std::string ClockText(std::chrono::seconds time) {
  const long long total = time.count() < 0 ? 0 : time.count();
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

void TImportProgress::Progress(int32_t done, int32_t total) {
  // Tested before the bar's early returns, so a stop also works when no bar is shown.
  if (TInterruptRequest::Asked()) throw Exception("interrupted: no book written");
  if (!FBar || total <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  // A few redraws a second are enough to see it move.
  if (done < total && FShown && now - FDrawn < std::chrono::milliseconds(100)) return;
  FDrawn = now;
  constexpr int Width = 30;
  // Widened to 64 bits before multiplying: 50 of 200 pages fill 50 * 30 / 200 = 7 cells.
  const int filled = int(int64_t(done) * Width / total);
  std::string line = "\r[" + std::string(size_t(filled), '#') + std::string(size_t(Width - filled), '.') + "] " +
                     std::to_string(done) + "/" + std::to_string(total) + " pages";
  if (done > 0 && done < total) {
    const auto spent = std::chrono::duration<double>(now - FStart).count();
    // Assumes the remaining pages take as long as the finished ones: 10 of 40 pages in 5 seconds
    // leave 5 * 30 / 10 = 15, shown as "0:15".
    line += ", " + ClockText(std::chrono::seconds(int64_t(spent * (total - done) / done + 0.5))) + " left";
  }
  // Clears what a longer line before left.
  line += "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  FShown = true;
}

void TImportProgress::Waiting() {
  if (TInterruptRequest::Asked()) throw Exception("interrupted: no book written");
}

void TImportProgress::Warning(const std::string& text) {
  // The bar's line has no newline yet, so it is ended first and the warning starts on its own
  // line. The next Progress call draws a fresh bar.
  EndBar();
  std::fprintf(stderr, "warning: %s\n", text.c_str());
  std::fflush(stderr);
  ++FWarnings;
}

void TImportProgress::EndBar() {
  if (!FShown) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  FShown = false;
}

} // namespace ldk::tool
