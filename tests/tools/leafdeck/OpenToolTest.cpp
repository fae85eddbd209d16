// leafdeck open BOOK runs the player with the book as its one argument: the
// player beside the tool first, else the one on PATH, never through a shell.
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ldk::test;
namespace fs = std::filesystem;

namespace {

// A stand-in player: writes each argument on a line of its own to args.txt
// beside it and ends with exit code 7.
void WriteStandIn(const std::string& path) {
  Put(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"${0%/*}/args.txt\"\nexit 7\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Runs a copy of leafdeck from bin/ with PATH set to path: open -- BOOK
// (the book's name begins with "-").
TRun RunCopy(const TTempFolder& temp, const std::string& path, const std::string& book) {
  return RunShell(temp, "env PATH=" + Quote(path) + " " + Quote(temp / "bin/leafdeck") + " open -- " + Quote(book));
}

} // namespace

TEST(OpenTool, RunsThePlayerBesideTheToolElseOnThePathWithTheBookAsItsOneArgument) {
  TTempFolder temp;
  fs::create_directories(temp / "bin");
  fs::create_directories(temp / "path");
  fs::copy_file(std::string(LEAFDECK_BINARY_DIR) + "/leafdeck", temp / "bin/leafdeck");
  // A name a shell would take apart, beginning with "-".
  const std::string book = "-my book; $(touch pwned).exe";

  WriteStandIn(temp / "bin/leafdeck-player");
  WriteStandIn(temp / "path/leafdeck-player");
  TRun run = RunCopy(temp, temp / "path", book);
  EXPECT_EQ(run.ExitCode, 7) << run.Err; // the player's own exit code
  EXPECT_EQ(ReadFile(temp / "bin/args.txt"), "--\n" + book + "\n");
  EXPECT_FALSE(FileExists(temp / "path/args.txt"));
  EXPECT_FALSE(FileExists("pwned"));

  fs::remove(temp / "bin/leafdeck-player");
  run = RunCopy(temp, temp / "path", book);
  EXPECT_EQ(run.ExitCode, 7) << run.Err;
  EXPECT_EQ(ReadFile(temp / "path/args.txt"), "--\n" + book + "\n");

  fs::remove(temp / "path/leafdeck-player");
  run = RunCopy(temp, temp / "path", book);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("leafdeck: cannot run the player: leafdeck-player is neither beside leafdeck"),
            std::string::npos)
      << run.Err;
}

TEST(OpenTool, WithoutABookItIsAUsageError) {
  TTempFolder temp;
  const TRun run = RunLeafdeck(temp, {"open"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Err.find("BOOK is required"), std::string::npos) << run.Err;
}
