// leafdeck extract [--messages] [--quiet] BOOK DIR: unpacks the container at
// the end of BOOK into DIR with the player's own opener and steps, so DIR
// ends up laid out exactly like the player's work folder (DIR/files/...,
// the log in DIR/files/Log/log1.txt).
//
// With --messages, every message the unpacking sends to the window becomes
// one line on standard output: "caption TEXT", "progress DONE TOTAL", "done".
// A progress bar goes to standard error when that is a terminal and --quiet
// is not given; notices raised during the unpacking go to standard error.
// A failed extract leaves nothing behind, so that it can run again once the
// cause is mended; the run's log, line for line, is the failure's detail
// (--verbose).
#include "ConsoleListener.h"
#include "Tool.h"


#include <string>

#include <unistd.h>

namespace ldk::tool {

namespace {

void RunExtract(const std::string& book, const std::string& dir, bool messages, bool quiet) {
  TConsoleListener listener(messages, !quiet && ::isatty(STDERR_FILENO) == 1);
  TOutputFolder output(dir);
  // DIR is kept with what was unpacked into it.
  UnpackInto(book, dir, listener, [&] { return listener.Finished(); });
  output.Keep();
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
