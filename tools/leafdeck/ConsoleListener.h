#pragma once
// The unpacking's reports on a terminal, for the subcommands that unpack
// (extract, export): with messages, one line per message on standard
// output; a progress bar on standard error when asked for; notices on
// standard error.
#include "unpack/UnpackListener.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace ldk::tool {

// The unpacking's reports on a terminal.
class TConsoleListener : public IUnpackListener {
public:
  TConsoleListener(bool messages, bool bar) : FMessages(messages), FBar(bar) {}
  ~TConsoleListener() override { EndBar(); }
  TConsoleListener(const TConsoleListener&) = delete;
  TConsoleListener& operator=(const TConsoleListener&) = delete;

  void Caption(const std::string& text) override { Line("caption " + text); }

  void Progress(int32_t done, int32_t total) override {
    Line("progress " + std::to_string(done) + " " + std::to_string(total));
    DrawBar(done, total);
  }

  // The page view's pictures of later chapters come after the book's own
  // 100 %: the bar fills again, named for them; no message line.
  void PageViewProgress(int32_t done, int32_t total) override { DrawBar(done, total, " page view"); }

  void Done() override {
    FDone = true;
    Line("done");
    EndBar();
  }

  void Notice(const std::string& text) override {
    EndBar();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }

  // Ends the bar's line, so that other text starts on a line of its own.
  void EndBar() {
    if (!FBarShown) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    FBarShown = false;
  }

  bool Finished() const { return FDone; }

  // done of total as the bar, named by label (" page view").
  void DrawBar(int64_t done, int64_t total, const char* label = "") {
    if (!FBar || total <= 0) return;
    constexpr int Width = 40;
    const int64_t percent = std::clamp<int64_t>(done * 100 / total, 0, 100);
    const int filled = static_cast<int>(percent * Width / 100);
    std::fprintf(stderr, "\r[%s%s] %3d%%%s", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(Width - filled), '.').c_str(), static_cast<int>(percent), label);
    std::fflush(stderr);
    FBarShown = true;
  }

private:
  bool FMessages;
  bool FBar;
  bool FBarShown = false;
  bool FDone = false;

  void Line(const std::string& text) {
    if (!FMessages) return;
    // A reader on a pipe sees each message when it happens.
    std::cout << text << '\n' << std::flush;
  }
};

} // namespace ldk::tool
