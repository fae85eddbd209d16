// ZipFolder: a folder's files into one archive, read back with the reader
// the unpacking uses.
#include "platform/ZipArchive.h"
#include "platform/ZipWriter.h"

#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace ldk;
using namespace ldk::test;

namespace {

namespace fs = std::filesystem;

// The entry names of an archive in its own order.
std::vector<std::string> EntryNames(const std::string& archive) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(zip, nullptr);
  std::vector<std::string> names;
  // EXPECT_NE records the failure but lets the function run on, and the ASSERT macros cannot be
  // used in a function that returns a value. Hence the explicit way out before zip is used.
  if (zip == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) names.push_back(zip_get_name(zip, uint64_t(i), 0));
  // Closes the archive without writing anything. The names were copied into strings first, because
  // libzip's pointers end with the archive.
  zip_discard(zip);
  return names;
}

TEST(ZipWriterTest, TheFolderTravelsByRelativeNamesInOrderWithoutItsLinks) {
  TTempFolder temp;
  const std::string folder = temp / "langs/";
  // Created in another order than the one expected below, so that the order of creation cannot
  // pass for the sorted one.
  Put(folder + "fr.xml", "<lang>fr</lang>");
  Put(folder + "de/de.xml", "<lang>de</lang>");
  Put(folder + "Ab.xml", "");
  Put(temp / "outside.txt", "not in the folder");
  ASSERT_EQ(::symlink((temp / "outside.txt").c_str(), (folder + "link.xml").c_str()), 0);
  // This link leads to the parent of the folder being packed: following it would bring in
  // outside.txt and come round to langs/ again.
  ASSERT_EQ(::symlink((temp.Path()).c_str(), (folder + "up").c_str()), 0);

  ASSERT_TRUE(ZipFolder(folder, temp / "langs.zip", "the language pack"));
  // Neither link is listed, and "de/" has no entry of its own; the folder shows only in the name
  // of its file.
  EXPECT_EQ(EntryNames(temp / "langs.zip"), (std::vector<std::string>{"Ab.xml", "de/de.xml", "fr.xml"}));
  // ExtractAll reports false for a destination that does not exist, so the folder has to be made
  // first.
  fs::create_directory(temp / "out");
  ASSERT_TRUE(ExtractAll(temp / "langs.zip", temp / "out/"));
  EXPECT_EQ(ReadFile(temp / "out/de/de.xml"), "<lang>de</lang>");
  EXPECT_EQ(ReadFile(temp / "out/fr.xml"), "<lang>fr</lang>");
  EXPECT_EQ(ReadFile(temp / "out/Ab.xml"), "");
}

TEST(ZipWriterTest, NoFolderOrNoFileWritesNothing) {
  TTempFolder temp;
  fs::create_directories(temp / "empty/sub");
  Put(temp / "file", "x");
  // Three ways to have nothing to pack: no such folder, a folder holding only another empty
  // folder, and a regular file named as if it were a folder.
  for (const std::string& folder : {temp / "missing/", temp / "empty/", temp / "file/"}) {
    EXPECT_FALSE(ZipFolder(folder, temp / "out.zip", "the language pack")) << folder;
    EXPECT_FALSE(FileExists(temp / "out.zip")) << folder;
  }
}

TEST(ZipWriterTest, AnArchiveThatCannotBeWrittenIsNamedInTheMessage) {
  TTempFolder temp;
  Put(temp / "langs/en.xml", "<lang/>");
  // The folder does hold a file, so the call gets as far as writing. The third argument of
  // ZipFolder supplies the words after "Cannot create".
  EXPECT_EQ(MessageOf([&] { ZipFolder(temp / "langs/", temp / "no/such/folder/langs.zip", "the language pack"); }),
            "Cannot create the language pack: " + (temp / "no/such/folder/langs.zip") +
                ": Failure to create temporary file: No such file or directory");
}

} // namespace
