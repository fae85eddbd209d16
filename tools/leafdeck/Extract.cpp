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

#include "app/uMsg.h"
#include "container/ProSaver.h"
#include "platform/Errors.h"
#include "platform/MessageTarget.h"
#include "platform/Notice.h"
#include "workfolder/VexaLog.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ldk::tool {

namespace {

// The window of the unpacking, on a terminal.
class TConsoleWindow : public IMessageTarget {
public:
  TConsoleWindow(bool messages, bool bar) : FMessages(messages), FBar(bar) {}
  ~TConsoleWindow() override { EndBar(); }
  TConsoleWindow(const TConsoleWindow&) = delete;
  TConsoleWindow& operator=(const TConsoleWindow&) = delete;

  void Send(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    switch (message) {
    case WM_CAPTION:
      Line(std::string("caption ") + (lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""));
      break;
    case WM_PROGRESS:
      Line("progress " + std::to_string(wParam) + " " + std::to_string(lParam));
      DrawBar(wParam, lParam);
      break;
    case WM_DONE:
      FDone = true;
      Line("done");
      EndBar();
      break;
    default:
      break;
    }
  }

  // Ends the bar's line, so that other text starts on a line of its own.
  void EndBar() {
    if (!FBarShown) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    FBarShown = false;
  }

  bool Done() const { return FDone; }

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

  void DrawBar(intptr_t done, intptr_t total) {
    if (!FBar || total <= 0) return;
    constexpr int Width = 40;
    const intptr_t percent = std::clamp<intptr_t>(done * 100 / total, 0, 100);
    const int filled = static_cast<int>(percent * Width / 100);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(Width - filled), '.').c_str(), static_cast<int>(percent));
    std::fflush(stderr);
    FBarShown = true;
  }
};

// Makes dir the work root: created when missing (private to the user),
// refused when it holds anything. Returns it with a trailing "/".
std::string PrepareWorkRoot(const std::string& dirArgument) {
  std::error_code ec;
  fs::path dir = fs::absolute(dirArgument, ec).lexically_normal();
  if (ec) throw Exception("Cannot use folder \"" + dirArgument + "\": " + ec.message());
  // "out/" and "out/." name the folder out.
  while (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  if (!dir.has_filename()) throw Exception("Cannot unpack into \"" + dir.string() + "\": it is not empty");
  const fs::file_status status = fs::status(dir, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw Exception("Cannot unpack into \"" + dir.string() + "\": not a folder");
    if (!fs::is_empty(dir, ec) || ec)
      throw Exception("Cannot unpack into \"" + dir.string() + "\": " + (ec ? ec.message() : "it is not empty"));
  } else {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) throw Exception("Cannot create folder \"" + dir.parent_path().string() + "\": " + ec.message());
    if (::mkdir(dir.c_str(), 0700) != 0)
      throw Exception("Cannot create folder \"" + dir.string() + "\": " + std::strerror(errno));
  }
  std::string parent = dir.parent_path().string();
  if (parent.empty() || parent.back() != '/') parent += '/';
  TempDir = parent;
  SessionName = dir.filename().string();
  UseSessionFolder = true;
  return GetWorkRoot(true);
}

// Puts back what a run changed in the program-wide state.
class TRunState {
public:
  TRunState() = default;
  ~TRunState() {
    SetNoticeHook(FPreviousHook);
    AppLog.reset();
  }
  TRunState(const TRunState&) = delete;
  TRunState& operator=(const TRunState&) = delete;
  void SetHook(TNoticeHook hook) { FPreviousHook = SetNoticeHook(std::move(hook)); }

private:
  TNoticeHook FPreviousHook;
};

void RunExtract(const std::string& book, const std::string& dir, bool messages, bool quiet) {
  TConsoleWindow window(messages, !quiet && ::isatty(STDERR_FILENO) == 1);
  TRunState state;
  state.SetHook([&window](const std::string& text) {
    window.EndBar();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  });

  const std::string root = PrepareWorkRoot(dir);
  CreateWorkFolderTree();
  const std::string logFolder = GetFilesFolder(root) + "Log";
  if (::mkdir(logFolder.c_str(), 0755) != 0 && errno != EEXIST)
    throw Exception("Cannot create folder \"" + logFolder + "\": " + std::strerror(errno));
  AppLog = std::make_unique<TVexaLog>(logFolder + "/log1.txt");

  TProjectOpener opener(&window);
  opener.Open(book);
  opener.Split();
  if (!window.Done()) throw Exception("The unpacking of \"" + book + "\" ended without its done message");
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
