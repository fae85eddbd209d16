// leafdeck open BOOK: shows the book carried at the end of BOOK in the
// player. The player beside this tool is run (else the one on PATH) with
// BOOK as its one argument, directly, without a shell; it replaces this
// process, so its exit code is the command's.
#include "Tool.h"

#include "text/Errors.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace ldk::tool {

namespace {

void RunOpen(const std::string& book) {
  const std::string beside = DefaultPlayerPath();
  // "--": a book whose name begins with "-" is not an option.
  std::vector<std::string> args = {"leafdeck-player", "--", book};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::access(beside.c_str(), X_OK) == 0) {
    ::execv(beside.c_str(), argv.data());
    throw Exception("cannot run the player \"" + beside + "\": " + std::strerror(errno));
  }
  ::execvp("leafdeck-player", argv.data());
  throw Exception("cannot run the player: leafdeck-player is neither beside leafdeck (\"" + beside +
                  "\") nor on PATH (" + std::strerror(errno) + ")");
}

} // namespace

void AddOpenCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "open", "Shows a book in the player: a Leafdeck book, a Windows book executable or a container.");
  auto book = std::make_shared<std::string>();
  cmd->add_option("BOOK", *book, "The file with the book's container at its end; only read, never run")
      ->required();
  cmd->callback([book] { RunOpen(*book); });
}

} // namespace ldk::tool
