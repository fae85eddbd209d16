// ExtractAll over archives made in the test: folders, overwriting, and
// entries that try to leave the destination or fill the disk.
#include "platform/ZipArchive.h"

#include "support/TestSupport.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace ldk;
using namespace ldk::test;
using TKind = TZipEntry::TKind;

namespace {

namespace fs = std::filesystem;

// Every entry below folder, relative, folders with a trailing "/", without
// following links; links as "name -> target".
std::set<std::string> Tree(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string name = e.path().lexically_relative(folder).string();
    if (e.is_symlink())
      name += " -> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      name += "/";
    names.insert(name);
  }
  return names;
}

class ZipArchiveTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  std::string Archive = Temp / "langs.zip";
  std::string Dest = Temp / "dest/";
  std::string Outside = Temp / "outside/";

  void SetUp() override {
    fs::create_directory(Dest);
    fs::create_directory(Outside);
  }
  bool Extract(const std::vector<TZipEntry>& entries, const TZipLimits& limits = {}) {
    WriteFile(Archive, MakeZip(entries));
    return ExtractAll(Archive, Dest, limits);
  }
};

TEST_F(ZipArchiveTest, ExtractsFilesAndFoldersAndOverwrites) {
  WriteFile(Dest + "en.xml", "old english, longer than the new one");
  const std::string big(200000, 'x');
  EXPECT_TRUE(Extract({
      {"en.xml", "<lang>en</lang>"},
      {"de/", "", TKind::Folder},
      {"de/strings.xml", "<lang>de</lang>"},
      {"fr/sub/deep.xml", big},  // folders without entries of their own
      {"win\\style.xml", "backslash", TKind::File, true},
      {"./dot/./x.xml", "dots"},
      {"empty/", "", TKind::Folder},
  }));
  EXPECT_EQ(Tree(Dest), (std::set<std::string>{"en.xml", "de/", "de/strings.xml", "fr/", "fr/sub/",
                                               "fr/sub/deep.xml", "win/", "win/style.xml", "dot/", "dot/x.xml",
                                               "empty/"}));
  EXPECT_EQ(ReadFile(Dest + "en.xml"), "<lang>en</lang>");
  EXPECT_EQ(ReadFile(Dest + "de/strings.xml"), "<lang>de</lang>");
  EXPECT_EQ(ReadFile(Dest + "fr/sub/deep.xml"), big);
  EXPECT_EQ(ReadFile(Dest + "win/style.xml"), "backslash");
  EXPECT_EQ(ReadFile(Dest + "dot/x.xml"), "dots");
}

TEST_F(ZipArchiveTest, EntriesThatWouldLeaveTheFolderAreSkipped) {
  // A link already in the destination, as an earlier entry or anything else
  // could have left it.
  ASSERT_EQ(::symlink(Outside.c_str(), (Dest + "linkdir").c_str()), 0);
  ASSERT_EQ(::symlink((Outside + "target.txt").c_str(), (Dest + "linkfile.txt").c_str()), 0);
  struct TCase {
    const char* Name;
    TZipEntry Entry;
  };
  const TCase cases[] = {
      {"parent", {"../escaped.txt", "bad"}},
      {"nested parent", {"de/../../escaped.txt", "bad"}},
      {"backslash parent", {"..\\escaped.txt", "bad"}},
      {"absolute", {(Outside + "escaped.txt"), "bad"}},
      {"drive", {"C:escaped.txt", "bad"}},
      {"stored link", {"link", Outside, TKind::SymbolicLink}},
      {"through a folder link", {"linkdir/escaped.txt", "bad"}},
      {"onto a file link", {"linkfile.txt", "bad"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(Extract({{"before.xml", "before"}, c.Entry, {"after.xml", "after"}}));
    // The good entries around it are extracted all the same.
    EXPECT_EQ(ReadFile(Dest + "before.xml"), "before");
    EXPECT_EQ(ReadFile(Dest + "after.xml"), "after");
    EXPECT_TRUE(Tree(Outside).empty());
    EXPECT_EQ(Tree(Temp.Path()), (std::set<std::string>{"langs.zip", "outside/", "dest/", "dest/before.xml",
                                                        "dest/after.xml", "dest/linkdir -> " + Outside,
                                                        "dest/linkfile.txt -> " + Outside + "target.txt"}));
  }
}

TEST_F(ZipArchiveTest, TotalSizeIsCapped) {
  const std::string chunk(3000, 'z');  // deflates to a few bytes
  const TZipLimits limits{7000, 100};
  EXPECT_FALSE(Extract({{"a.xml", chunk}, {"b.xml", chunk}, {"c.xml", chunk}, {"d.xml", chunk}}, limits));
  // The entry that passes the cap is removed again, and nothing follows it.
  EXPECT_EQ(Tree(Dest), (std::set<std::string>{"a.xml", "b.xml"}));
  EXPECT_EQ(ReadFile(Dest + "b.xml"), chunk);

  fs::remove_all(Dest);
  fs::create_directory(Dest);
  EXPECT_FALSE(Extract({{"a.xml", "a"}, {"b.xml", "b"}, {"c.xml", "c"}}, TZipLimits{1000, 2}));
  EXPECT_EQ(Tree(Dest), (std::set<std::string>{"a.xml", "b.xml"}));
}

TEST_F(ZipArchiveTest, DamagedArchivesReportFalse) {
  const std::string good = MakeZip({{"a.xml", std::string(5000, 'a')}, {"b.xml", "b"}});
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // The central directory is at the end: without it nothing can be found.
  std::string badData = good;
  // Inside the first entry's deflated data: its CRC check fails.
  badData[40] = static_cast<char>(badData[40] ^ 0x55);
  const TCase cases[] = {
      {"not a zip", "PK\x03\x04 this is no archive"},
      {"empty", ""},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"damaged data", badData},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Dest);
    fs::create_directory(Dest);
    WriteFile(Archive, c.Bytes);
    EXPECT_FALSE(ExtractAll(Archive, Dest));
    EXPECT_FALSE(FileExists(Dest + "a.xml"));
  }
  EXPECT_FALSE(ExtractAll(Temp / "missing.zip", Dest));
  WriteFile(Archive, good);
  EXPECT_FALSE(ExtractAll(Archive, Temp / "no-such-folder/"));
}

} // namespace
