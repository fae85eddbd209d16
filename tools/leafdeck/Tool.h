#pragma once
// Helpers shared by the subcommands of the leafdeck tool.
#include "text/Errors.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace ldk {
class IUnpackListener;
}

namespace ldk::tool {

// The folder of the running leafdeck executable, with a trailing "/".
std::string ToolFolder();

// Where a book executable is built from: the player beside this tool.
std::string DefaultPlayerPath();

// A failure with more to say than its one line: main prints the message as
// every failure's, and the detail on the lines below it with --verbose.
class TToolFailure : public Exception {
public:
  TToolFailure(const std::string& message, std::string detail)
      : Exception(message), FDetail(std::move(detail)) {}
  const std::string& Detail() const { return FDetail; }

private:
  std::string FDetail;
};

// Raised in place of openError when book is a file that carries no book
// container, or a damaged one (a book cut short), in the words the player
// uses for it (NoBookMessage); the opener's own message becomes the detail.
// Any other file raises openError again.
[[noreturn]] void RaiseOpenError(const std::string& book, const std::exception& openError);

// An output folder (DEST of extract and export) that is taken back when the
// command fails: what the command created goes, a folder that existed empty
// stays, empty. A path that was anything else when the command began (a
// folder with files, a file, a link) is left alone. Never follows a
// symbolic link.
class TOutputFolder {
public:
  explicit TOutputFolder(std::string path);
  ~TOutputFolder();
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;
  // The command succeeded: everything stays.
  void Keep() { FKeep = true; }

private:
  std::string FPath;
  std::filesystem::path FCreated; // the outermost folder the command creates
  bool FExisted;
  bool FKeep = false;
};

// What UnpackInto made.
struct TUnpacked {
  std::string Root; // the work root (dir as the session has it)
  int Pages = 0;    // the book's pages over all its chapters
};

// Unpacks the container at the end of book into dir with the player's own
// opener and steps, dir being the work root (created when missing, refused
// when not empty). A file that is no book raises as RaiseOpenError says; a
// failure once the run's log is there carries the log's lines as they stand
// (RunLogLines) as its detail, after the opener's reason where there is one.
// finished tells whether the listener heard the done message. workers are
// the unpacking's page workers (0: one per core).
TUnpacked UnpackInto(const std::string& book, const std::string& dir, IUnpackListener& listener,
                     const std::function<bool()>& finished, int workers = 0);

// Every line of a run's log as it stands, time stamps included, without the
// CR of its line ends: the detail of a failed unpacking, whose log goes with
// its folder. Empty when there is no log.
std::string RunLogLines(const std::string& logFile);

// The one line a command prints on success:
// "NAME: 12 pages, 3.4 MiB, packed in 0.8 s".
std::string SummaryLine(const std::string& name, int pages, uint64_t bytes, const std::string& verb,
                        std::chrono::steady_clock::duration took);

// Bytes of the regular files below folder (symbolic links not followed).
uint64_t FolderSize(const std::string& folder);

} // namespace ldk::tool
