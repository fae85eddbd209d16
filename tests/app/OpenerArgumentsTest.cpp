// The bare player's command line: one book file, --help, --version, and
// usage errors for anything else.
#include "app/OpenerArguments.h"

#include <gtest/gtest.h>

using namespace ldk;
using TAction = TOpenerArguments::TAction;

TEST(OpenerArguments, BookHelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    TAction action;
    std::string book;
    std::string error;
  };
  // Arguments count from left to right: "-x" before "--help" is an error, while "--help" after a
  // book still gives Help and drops the book's name. After "--" everything is a file name, so
  // "--help" can be opened as a book. An empty list is Open with no book, but an empty string as
  // argument is an error.
  const Case cases[] = {
      {{}, TAction::Open, "", ""},
      {{"book.exe"}, TAction::Open, "book.exe", ""},
      {{"/S"}, TAction::Open, "/S", ""}, // a Windows switch is a file name here
      {{"-"}, TAction::Open, "-", ""},
      {{"--", "-book.exe"}, TAction::Open, "-book.exe", ""},
      {{"--", "--help"}, TAction::Open, "--help", ""},
      {{"--help"}, TAction::Help, "", ""},
      {{"-h"}, TAction::Help, "", ""},
      {{"book.exe", "--help"}, TAction::Help, "", ""},
      {{"--version"}, TAction::Version, "", ""},
      {{"--forget-saved-data"}, TAction::ForgetSavedData, "", ""},
      {{"--forget-saved-data", "--help"}, TAction::Help, "", ""},
      {{"--", "--forget-saved-data"}, TAction::Open, "--forget-saved-data", ""},
      {{"--forget-saved-data", "book.exe"}, TAction::UsageError, "",
       "--forget-saved-data opens no book: \"book.exe\""},
      {{"--bogus"}, TAction::UsageError, "", "unknown option \"--bogus\""},
      {{"-x", "--help"}, TAction::UsageError, "", "unknown option \"-x\""},
      {{"a.exe", "b.exe"}, TAction::UsageError, "", "one book at a time: \"b.exe\" follows \"a.exe\""},
      {{""}, TAction::UsageError, "", "the book's file name is empty"},
  };
  for (const auto& c : cases) {
    std::string line;
    // The brackets make an empty argument visible: {""} prints as "[] ", an empty list as nothing.
    for (const auto& a : c.args) line += "[" + a + "] ";
    const TOpenerArguments parsed = ParseOpenerArguments(c.args);
    EXPECT_EQ(parsed.Action, c.action) << line;
    EXPECT_EQ(parsed.Book, c.book) << line;
    EXPECT_EQ(parsed.Error, c.error) << line;
  }
}

TEST(OpenerArguments, HelpNamesTheUsageAndEveryOptionAndVersionTheRelease) {
  const std::string help = OpenerHelpText();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(help.rfind("Usage: leafdeck-player [BOOK]\n", 0), 0u) << help;
  // The spaces on both sides keep "--" from being found inside "--help"; the help text must
  // therefore put a space after each option.
  for (const char* option : {"--help", "--version", "--forget-saved-data", "--"})
    EXPECT_NE(help.find(std::string(" ") + option + " "), std::string::npos) << option;
  EXPECT_EQ(help.back(), '\n');
  // The version macro has to be a string literal, as it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(OpenerVersionText(), "leafdeck-player " LEAFDECK_TEST_VERSION "\n");
}
