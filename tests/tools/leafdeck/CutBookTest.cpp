// A book whose last bytes are missing (an interrupted download or copy):
// the player with part of a container behind it. Every command that reads a
// book says that it is damaged or incomplete, by how many bytes follow the
// program, and leaves nothing behind; the player alone is still no book.
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ldk::test;

namespace {

namespace fs = std::filesystem;

// A linked program of the build stands for the player: the tool itself.
const std::string Player = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";

TEST(CutBook, EveryCommandSaysTheBookIsDamagedOrIncomplete) {
  TTempFolder temp;
  const std::string src = temp / "src/";
  Put(src + "project.xml", "<project><exetitle>Cut Short</exetitle></project>");
  Put(src + "book.xml", "<book title=\"Cut Short\"><Chapters><chapter><Pages><page searchtxt=\"res/pages/s.txt\"/>"
                        "</Pages></chapter></Chapters></book>");
  Put(src + "files/res/pages/s.txt", "a few words of the page");
  const TRun pack = RunLeafdeck(temp, {"pack", "--quiet", src, temp / "whole.bin", "--player", Player});
  ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
  const std::string whole = ReadFile(temp / "whole.bin");
  const size_t program = fs::file_size(Player);
  ASSERT_GT(whole.size(), program + 100);
  const size_t container = whole.size() - program;

  // Cut by a byte, by a hundred, and by all of the container but its first
  // ten bytes.
  for (const size_t cut : {size_t(1), size_t(100), container - 10}) {
    SCOPED_TRACE("cut by " + std::to_string(cut));
    const std::string book = temp / ("cut-" + std::to_string(cut) + ".bin");
    WriteFile(book, whole.substr(0, whole.size() - cut));
    const std::string message = "leafdeck: \"" + book + "\" is a damaged or incomplete book: the " +
                                std::to_string(container - cut) +
                                " bytes after its program hold no whole book container, as when a download or "
                                "copy stops early\n";
    const std::vector<std::vector<std::string>> commands = {
        {"info", book},
        {"info", "--check", book},
        {"extract", "--quiet", book, temp / "extracted"},
        {"export", "--web", "--quiet", book, temp / "exported"},
    };
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0]);
      const TRun run = RunLeafdeck(temp, command);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Out, "");
      EXPECT_EQ(run.Err, message);
    }
    EXPECT_FALSE(fs::exists(temp / "extracted"));
    EXPECT_FALSE(fs::exists(temp / "exported"));
    // The opener's own reason, with --verbose.
    const TRun verbose = RunLeafdeck(temp, {"--verbose", "info", book});
    EXPECT_EQ(verbose.Err.rfind(message + "Invalid container: ", 0), 0u) << verbose.Err;
  }

  // The program itself carries no book, and is not called a damaged one.
  const TRun player = RunLeafdeck(temp, {"info", Player});
  EXPECT_EQ(player.ExitCode, 1);
  EXPECT_EQ(player.Err, "leafdeck: \"" + Player + "\" is not a book: no book container is appended to it\n");
}

} // namespace
