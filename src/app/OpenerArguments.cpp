/*
 * Turns the bare player's arguments into one action, and supplies the texts for help and version.
 * Parsing is a single pass from left to right that stops at the first error or at a help or
 * version option. What depends on the combination of arguments is decided after the pass.
 */
#include "app/OpenerArguments.h"

#ifndef LEAFDECK_VERSION
// Stands in when the build defines no version, so the version text still has a second word.
#define LEAFDECK_VERSION "unknown"
#endif

namespace ldk {

TOpenerArguments ParseOpenerArguments(const std::vector<std::string>& args) {
  TOpenerArguments result;
  // Clears what was parsed so far, so a usage error never carries a book. The message is taken by
  // value and built before the reset, which lets callers quote result.Book in it.
  auto usage = [&result](std::string error) {
    result = {};
    result.Action = TOpenerArguments::TAction::UsageError;
    result.Error = std::move(error);
    return result;
  };
  bool options = true;
  bool haveBook = false;
  bool forget = false;
  for (const std::string& arg : args) {
    // Only the first "--" is consumed; a second one is taken as the book's name.
    if (options && arg == "--") {
      options = false;
      continue;
    }
    // The size test lets "-" through as a file name and keeps arg[0] from being read on an empty
    // argument.
    if (options && arg.size() > 1 && arg[0] == '-') {
      // Returns at once, so "--help --bad" gives help while "--bad --help" is a usage error.
      if (arg == "--help" || arg == "-h") return {TOpenerArguments::TAction::Help, "", ""};
      if (arg == "--version") return {TOpenerArguments::TAction::Version, "", ""};
      if (arg == "--forget-saved-data") {
        forget = true;
        continue;
      }
      return usage("unknown option \"" + arg + "\"");
    }
    if (haveBook) return usage("one book at a time: \"" + arg + "\" follows \"" + result.Book + "\"");
    if (arg.empty()) return usage("the book's file name is empty");
    result.Book = arg;
    haveBook = true;
  }
  // Checked after the loop so that the option and a book clash in either order.
  if (forget && haveBook) return usage("--forget-saved-data opens no book: \"" + result.Book + "\"");
  if (forget) result.Action = TOpenerArguments::TAction::ForgetSavedData;
  return result;
}

std::string OpenerHelpText() {
  return "Usage: leafdeck-player [BOOK]\n"
         "Opens the book carried at the end of BOOK: a Leafdeck book, a Windows book\n"
         "executable (.exe or .scr) or a book container saved on its own. BOOK is only\n"
         "read, never run or changed. The book is unpacked into a private work folder\n"
         "in the temporary folder, shown full screen, and the folder is removed again\n"
         "when the window closes.\n"
         "Without BOOK an \"Open book...\" dialog asks for one; a book file dropped onto\n"
         "the window opens too.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the version and exit\n"
         "  --forget-saved-data  remove what books saved for their next run (last page,\n"
         "                 bookmarks, settings), kept for every book in\n"
         "                 $XDG_DATA_HOME/leafdeck (by default ~/.local/share/leafdeck)\n"
         "  --             end of options (for a BOOK whose name begins with \"-\")\n"
         "\n"
         "In the book: Esc leaves full screen, the context menu switches between full\n"
         "screen and a window and ends the program.\n"
         "Exit status: 0 when the window has closed, 1 when the book shown last could\n"
         "not be opened or the player could not start, 2 on bad usage (an unknown\n"
         "option, more than one book).\n";
}

std::string OpenerVersionText() { return std::string("leafdeck-player ") + LEAFDECK_VERSION + "\n"; }

} // namespace ldk
