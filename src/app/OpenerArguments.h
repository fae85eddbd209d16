#pragma once
// The command line of the bare player, the player that carries no book of
// its own and opens book files instead: `leafdeck-player [BOOK]`, with
// --help, --version and --forget-saved-data. A book executable reads no options: for it only the
// run mode counts (RunMode.h).
#include <string>
#include <vector>

namespace ldk {

struct TOpenerArguments {
  // ForgetSavedData: remove what the books' movies saved (SavedData.h).
  enum class TAction { Open, Help, Version, ForgetSavedData, UsageError };
  TAction Action = TAction::Open;
  // The book file to open; empty: the reader chooses one.
  std::string Book;
  // For UsageError: what was wrong, without the program's name.
  std::string Error;
};

// args: the arguments after argument 0. "--" ends the options, so a book
// whose name begins with "-" can be named after it; "-" alone is a file name.
TOpenerArguments ParseOpenerArguments(const std::vector<std::string>& args);

// What --help prints; ends with a line break.
std::string OpenerHelpText();

// What --version prints ("leafdeck-player VERSION"); ends with a line break.
std::string OpenerVersionText();

// The exit code of a usage error.
inline constexpr int UsageExitCode = 2;

} // namespace ldk
