// leafdeck extract [--messages] [--quiet] BOOK DIR: unpacks the container at
// the end of BOOK into DIR with the player's own opener and steps, so DIR
// ends up laid out exactly like the player's work folder (DIR/files/...,
// the log in DIR/files/Log/log1.txt).
//
// With --messages, every message the unpacking sends to the window becomes
// one line on standard output: "caption TEXT", "progress DONE TOTAL", "done".
// A progress bar goes to standard error when that is a terminal and --quiet
// is not given; notices raised during the unpacking go to standard error.
#include "Tool.h"

#include "text/Errors.h"
#include "unpack/Unpacking.h"
#include "workfolder/WorkSession.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

namespace ldk::tool {

namespace {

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

  void DrawBar(int64_t done, int64_t total) {
    if (!FBar || total <= 0) return;
    constexpr int Width = 40;
    const int64_t percent = std::clamp<int64_t>(done * 100 / total, 0, 100);
    const int filled = static_cast<int>(percent * Width / 100);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(Width - filled), '.').c_str(), static_cast<int>(percent));
    std::fflush(stderr);
    FBarShown = true;
  }
};

void RunExtract(const std::string& book, const std::string& dir, bool messages, bool quiet) {
  TConsoleListener listener(messages, !quiet && ::isatty(STDERR_FILENO) == 1);
  // DIR is the work root: created when missing, refused when not empty, and
  // kept with what was unpacked into it.
  const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(dir);
  TUnpacking unpacking(&listener);
  unpacking.Open(book);
  unpacking.Split();
  if (!listener.Finished()) throw Exception("The unpacking of \"" + book + "\" ended without its done message");
}

} // namespace
void AddExtractCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "extract", "Unpacks a book executable into a folder, laid out exactly as the player's work folder.");
  auto book = std::make_shared<std::string>();
  auto dir = std::make_shared<std::string>();
  auto messages = std::make_shared<bool>(false);
  auto quiet = std::make_shared<bool>(false);
  cmd->add_option("BOOK", *book, "The book executable (or any file with a container at its end)")->required();
  cmd->add_option("DIR", *dir, "The folder to unpack into; created when missing, refused when not empty")
      ->required();
  cmd->add_flag("--messages", *messages,
                "Print each message to the window on standard output: caption TEXT, progress DONE TOTAL, done");
  cmd->add_flag("--quiet", *quiet, "No progress bar on standard error");
  cmd->callback([=] { RunExtract(*book, *dir, *messages, *quiet); });
}

} // namespace ldk::tool
