// TTempFile: a file beside its target that goes unless it is kept.
#include "platform/TempFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ldk;
using namespace ldk::test;

namespace {

TEST(TempFileTest, GoesUnlessKept) {
  TTempFolder temp;
  std::string gone, kept;
  {
    // Both files are made from one prefix and live at the same time, so equal names would show up
    // as a clash.
    TTempFile a(temp / "book.bin.partial-");
    TTempFile b(temp / "book.bin.partial-");
    gone = a.Path();
    kept = b.Path();
    EXPECT_NE(gone, kept);
    EXPECT_EQ(gone.rfind(temp / "book.bin.partial-", 0), 0u) << gone;
    // The name is the given prefix plus a suffix of six characters.
    EXPECT_EQ(gone.size(), (temp / "book.bin.partial-").size() + 6);
    EXPECT_TRUE(FileExists(gone));
    WriteFile(kept, "whole");
    // Only b is kept. Both objects end at the brace below, so the two checks after it differ by
    // this call alone.
    b.Keep();
  }
  EXPECT_FALSE(FileExists(gone));
  EXPECT_EQ(ReadFile(kept), "whole");
}

TEST(TempFileTest, AFolderThatIsNotThereIsNamed) {
  TTempFolder temp;
  // The folder "missing" is never made, so the constructor itself has to raise.
  EXPECT_EQ(MessageOf([&] { TTempFile file(temp / "missing/book.bin.partial-"); }),
            "Cannot create a file next to \"" + (temp / "missing/book.bin.partial-") +
                "\": No such file or directory");
}

} // namespace
