#pragma once
// What `leafdeck pack` tells while it makes a book of a PDF or a folder of
// pictures: a progress bar on a terminal (pages done, of how many, the time
// left), each warning as it comes, and a Ctrl-C that stops the making at
// the next page, so that nothing of it stays behind.
#include "bookimport/BookImport.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace ldk::tool {

// SIGINT and SIGTERM, while this lives, ask the import to stop.
class TInterruptRequest {
public:
  TInterruptRequest();
  ~TInterruptRequest();
  TInterruptRequest(const TInterruptRequest&) = delete;
  TInterruptRequest& operator=(const TInterruptRequest&) = delete;
  static bool Asked();

private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
};

class TImportProgress : public IImportListener {
public:
  explicit TImportProgress(bool bar) : FBar(bar) {}
  ~TImportProgress() override { EndBar(); }

  // Raises "interrupted: no book written" once a stop was asked.
  void Progress(int32_t done, int32_t total) override;
  // Raises as Progress does, while a page is awaited.
  void Waiting() override;
  void Warning(const std::string& text) override;
  size_t Warnings() const { return FWarnings; }
  void EndBar();

private:
  bool FBar;
  bool FShown = false;
  size_t FWarnings = 0;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FDrawn;
};

// "0:42", "1:02:03": a duration for the bar.
std::string ClockText(std::chrono::seconds time);

} // namespace ldk::tool
