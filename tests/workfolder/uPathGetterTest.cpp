/*
 * Checks work folders from their names and paths to their removal. A folder object computes the
 * paths and creates the tree when asked; a session makes the tree, opens a log in it and becomes
 * the route of LogMessage, and a run's session also holds a lock and deletes its folder at the
 * end. Tests that point TMPDIR elsewhere put the old value back, since the whole process shares
 * it. The last tests cover deleting trees and telling image files by name or content.
 */
#include "workfolder/uPathGetter.h"
#include "workfolder/WorkFolderLock.h"
#include "workfolder/WorkSession.h"

#include "text/Errors.h"
#include "support/PrivateMount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ldk;
using ldk::test::FileExists;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;

TEST(WorkRoot, SessionNamesAreDistinctBraceEnclosedGuids) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string name = NewSessionName();
    // 32 hex digits, four hyphens and two braces make 38 characters.
    ASSERT_EQ(name.size(), 38u);
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(WorkRoot, KindPathsRelativeAndAbsolute) {
  const TWorkFolder folder("/tmp/x", "{S}");
  EXPECT_EQ(folder.GetWorkRoot(false), "{S}/");
  EXPECT_EQ(folder.GetWorkRoot(true), "/tmp/x/{S}/");
  EXPECT_EQ(GetPagesPath(), "res/pages/");
  EXPECT_EQ(folder.FilesPath(GetPagesPath()), "/tmp/x/{S}/files/res/pages/");
  EXPECT_EQ(folder.FilesPath(GetNavButtonsInfoFile()), "/tmp/x/{S}/files/res/navbtn/info.ini");
  // Without the absolute flag the files root is a bare slash and does not name the files folder,
  // unlike the relative work root, which keeps the session name.
  EXPECT_EQ(folder.GetFilesRootPath(false), "/");
  EXPECT_EQ(folder.GetFilesRootPath(true), "/tmp/x/{S}/files/");
  // The one kind path relative to the root.
  EXPECT_EQ(folder.GetWorkRoot(true) + GetFrameworkFile(), "/tmp/x/{S}/files/framework.swf");
  EXPECT_EQ(GetFilesFolder(folder.GetWorkRoot(true)), "/tmp/x/{S}/files/");
}

// Nothing of a work folder is process-wide: two sessions side by side keep
// their own roots, and each folder's lines go to its own log, whichever
// session's route LogMessage takes.
TEST(WorkRoot, TwoWorkFoldersSideBySideKeepTheirOwnRootsAndLogs) {
  TTempFolder tmp;
  auto a = TWorkSession::StartIn(tmp / "a");
  // b starts last, so LogMessage leads to b's log from here on, while each folder object still
  // writes to its own log directly.
  auto b = TWorkSession::StartIn(tmp / "b");
  EXPECT_EQ(a->Folder().GetWorkRoot(true), tmp / "a/");
  EXPECT_EQ(b->Folder().GetWorkRoot(true), tmp / "b/");
  a->Folder().Log("to a");
  b->Folder().Log("to b");
  LogMessage("through the newest route");
  a.reset();
  b->Folder().Log("b after a has gone");
  const std::string logA = ldk::test::ReadFile(tmp / "a/files/Log/log1.txt");
  const std::string logB = ldk::test::ReadFile(tmp / "b/files/Log/log1.txt");
  // The match takes in the spaces before the text and the line end after it, so the text must
  // close its line; what stands before the spaces is not checked.
  EXPECT_NE(logA.find("    to a\r\n"), std::string::npos);
  EXPECT_EQ(logA.find("to b"), std::string::npos);
  EXPECT_NE(logB.find("    to b\r\n"), std::string::npos);
  EXPECT_NE(logB.find("    b after a has gone\r\n"), std::string::npos);
  EXPECT_NE(logB.find("    through the newest route\r\n"), std::string::npos);
}

TEST(WorkSession, StartInMakesATreeWithALogAndRefusesAFolderInUse) {
  TTempFolder tmp;
  {
    auto session = TWorkSession::StartIn(tmp / "out/new");
    EXPECT_EQ(session->Root(), tmp / "out/new/");
    EXPECT_TRUE(FileExists(tmp / "out/new/files/res/languages"));
    ASSERT_NE(session->Log(), nullptr);
    LogMessage("hello");
    EXPECT_NE(ldk::test::ReadFile(tmp / "out/new/files/Log/log1.txt").find("    hello\r\n"), std::string::npos);
  }
  EXPECT_EQ(TLogRoute::Current(), nullptr);
  EXPECT_TRUE(FileExists(tmp / "out/new/files/Log/log1.txt")); // a tool's folder is kept
  // The log kept from the first session is enough to make the folder count as not empty.
  EXPECT_EQ(ldk::test::MessageOf([&] { TWorkSession::StartIn(tmp / "out/new"); }),
            "Cannot unpack into \"" + tmp / "out/new" + "\": it is not empty");
  WriteFile(tmp / "file", "x");
  EXPECT_EQ(ldk::test::MessageOf([&] { TWorkSession::StartIn(tmp / "file"); }),
            "Cannot unpack into \"" + tmp / "file" + "\": not a folder");
}

TEST(WorkSession, ARunLivesInTheTemporaryFolderHoldsItsLockAndGoesAtTheEnd) {
  TTempFolder tmp;
  // Copied at once, because setenv may make the pointer from getenv invalid. An empty copy stands
  // for an unset variable, which is why the restoring line calls unsetenv for it.
  const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  std::string root;
  {
    auto session = TWorkSession::StartRun();
    root = session->Root();
    EXPECT_EQ(root.rfind(tmp.Path(), 0), 0u);
    EXPECT_EQ(session->Name().size(), 38u);
    EXPECT_TRUE(FileExists(root + WorkFolderLockName));
    // A second start's sweep leaves a living run alone.
    EXPECT_EQ(RemoveStaleWorkFolders(tmp.Path()), 0);
    EXPECT_TRUE(FileExists(root + "files/Log/log1.txt"));
  }
  if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_FALSE(FileExists(root));
}

TEST(WorkSession, ARunWhoseTemporaryFolderCannotTakeItsWorkFolderSaysWhichFolderAndWhy) {
  const std::string guid = "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}";
  // Message is a regular expression, as the session name differs on each run. In the inode case
  // the mount's own top folder takes the first of the three inodes, the work root the second and
  // files/ the third, so files/js, the next in the tree, finds none left.
  const struct {
    const char* Name;
    const char* Options; // of a tmpfs of the test's own; none: a folder without write permission
    bool ReadOnly;
    std::string Message; // after "Cannot create ", the temporary folder standing for TMP
  } cases[] = {
      {"read-only", "size=64k", true, "the work folder \"TMP/" + guid + "\": Read-only file system"},
      // Room for the root and files/ only: the third folder of the tree fails.
      {"out of inodes", "size=64k,nr_inodes=3", false,
       "folder \"TMP/" + guid + "/files/js\": No space left on device"},
      {"not writable", nullptr, false, "the work folder \"TMP/" + guid + "\": Permission denied"},
  };
  const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  std::string skipped;
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder tmp;
    const std::string parent = tmp / "tmp";
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    // Declared after tmp and so destroyed before it: the mount object goes while the folder it was
    // made on still exists.
    std::unique_ptr<ldk::test::TPrivateMount> mount;
    if (c.Options != nullptr) {
      mount = std::make_unique<ldk::test::TPrivateMount>(parent, c.Options, c.ReadOnly);
      if (!mount->Mounted()) {
        skipped += std::string(c.Name) + " (" + mount->Refusal() + ") ";
        continue;
      }
    } else {
      // Permission bits do not stop root.
      if (::geteuid() == 0) {
        skipped += std::string(c.Name) + " (root writes anywhere) ";
        continue;
      }
      ::chmod(parent.c_str(), 0500);
    }
    ++ran;
    setenv("TMPDIR", parent.c_str(), 1);
    const std::string message = ldk::test::MessageOf([] { TWorkSession::StartRun(); });
    if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);
    // Puts this case's folder in place of TMP; the result is itself a pattern, so the guid part
    // matches whatever session name was drawn.
    const std::string expected = std::regex_replace("Cannot create " + c.Message, std::regex("TMP"), parent);
    EXPECT_TRUE(std::regex_match(message, std::regex(expected))) << message << "\nexpected " << expected;
    EXPECT_EQ(TLogRoute::Current(), nullptr);
    // Nothing of the run stays.
    EXPECT_TRUE(std::filesystem::is_empty(parent));
    ::chmod(parent.c_str(), 0700);
  }
  // The test counts as skipped only when no case ran; otherwise the cases left out are just
  // printed, and the result is that of the others.
  if (ran == 0) GTEST_SKIP() << "no case can be made here: " << skipped;
  if (!skipped.empty()) std::printf("[  SKIP    ] not here: %s\n", skipped.c_str());
}

TEST(WorkRoot, SystemTempPathHonoursTmpdirAndEndsWithSeparator) {
  TTempFolder tmp;
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  std::string path = GetSystemTempPath();
  if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(path.back(), '/');
  EXPECT_EQ(path.substr(0, tmp.Path().size() - 1), tmp.Path().substr(0, tmp.Path().size() - 1));
}

TEST(WorkRoot, TreeIsCreatedInOrderAndTheRootIsPrivate) {
  TTempFolder tmp;
  const TWorkFolder folder(tmp.Path(), NewSessionName());
  const auto tree = folder.WorkFolderTree();
  // Has to stop the test on failure, as the loop below reads one tree entry for each of the 13
  // expected ones.
  ASSERT_EQ(tree.size(), 13u);
  const std::string root = folder.GetWorkRoot(true);
  const std::vector<std::string> expected = {"", "files/", "files/js", "files/res/", "files/res/downloads/",
      "files/res/navbar/", "files/res/navbtn/", "files/res/other/", "files/res/pages/",
      "files/res/thumbnails/", "files/res/mobile/", "files/res/sounds/", "files/res/languages/"};
  // Parents stand before what lies in them, files/ before files/js and files/res/ before
  // files/res/pages/, so the folders can be made one by one in this order.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tree[i], root + expected[i]);

  folder.CreateWorkFolderTree();
  for (const auto& path : tree) EXPECT_TRUE(FileExists(path)) << path;
  struct stat st {};
  ASSERT_EQ(stat(root.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permissions; 0700 lets in the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  folder.CreateWorkFolderTree(); // existing folders are no error
  EXPECT_TRUE(DeleteFolderTree(root));
  EXPECT_FALSE(FileExists(root));
}

TEST(DeleteFolderTree, RemovesReadOnlyFilesAndFoldersButNeverFollowsLinks) {
  TTempFolder tmp;
  const std::string outside = tmp / "outside/";
  mkdir(outside.c_str(), 0755);
  WriteFile(outside + "keep.txt", "precious");

  const std::string root = tmp / "root/";
  mkdir(root.c_str(), 0755);
  mkdir((root + "sub").c_str(), 0755);
  WriteFile(root + "sub/ro.txt", "x");
  chmod((root + "sub/ro.txt").c_str(), 0444);
  // For a user other than root it is this folder's missing write permission that blocks the
  // removal of ro.txt, not the file's own mode, so the deletion has to make the folder writable
  // first.
  chmod((root + "sub").c_str(), 0555);
  ASSERT_EQ(symlink(outside.c_str(), (root + "link-to-folder").c_str()), 0);
  ASSERT_EQ(symlink((outside + "keep.txt").c_str(), (root + "link-to-file").c_str()), 0);

  EXPECT_TRUE(DeleteFolderTree(root));
  EXPECT_FALSE(FileExists(root));
  EXPECT_EQ(ldk::test::ReadFile(outside + "keep.txt"), "precious");
}

// As root, a folder of root's inside a tree that someone else deletes holds
// what cannot be deleted; the deletion runs as that user in a child.
TEST(DeleteFolderTree, DeletesEverythingItCanAndKeepsTheLockOfWhatRemains) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file its deleter cannot remove";
  TTempFolder tmp;
  const uid_t nobody = 65534;
  // Lets other users pass through the temporary folder, which the child needs to reach root once
  // it has given up its rights.
  ASSERT_EQ(chmod(tmp.Path().c_str(), 0711), 0);
  const std::string root = tmp / "{RUN}/";
  mkdir(root.c_str(), 0700);
  for (const char* folder : {"a", "b", "c", "b/deep"}) mkdir((root + folder).c_str(), 0755);
  for (const char* file : {"a/stuck.txt", "b/one.txt", "b/deep/two.txt", "c/three.txt", "top.txt"})
    WriteFile(root + file, "x");
  WriteFile(root + WorkFolderLockName, "");
  // Everything belongs to the deleter but folder a, which stays root's.
  for (const char* path : {"", "b", "c", "b/deep", "b/one.txt", "b/deep/two.txt", "c/three.txt", "top.txt",
                           WorkFolderLockName})
    ASSERT_EQ(chown((root + path).c_str(), nobody, nobody), 0);
  // Owning the file does not help the deleter: removing an entry needs write permission on its
  // folder, and a is root's with mode 0755.
  ASSERT_EQ(chown((root + "a/stuck.txt").c_str(), nobody, nobody), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, since a process that has given up root may no longer set it.
    // Status 3 keeps a failed switch apart from the 1 of an incomplete deletion, and _exit leaves
    // without running the test's destructors or exit handlers in the child.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    _exit(DeleteFolderTree(root) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1); // something stayed

  EXPECT_TRUE(FileExists(root + "a/stuck.txt"));
  for (const char* gone : {"b", "c", "top.txt"}) EXPECT_FALSE(FileExists(root + gone)) << gone;
  // What remains still looks like a run's folder to the next start's sweep.
  EXPECT_TRUE(FileExists(root + WorkFolderLockName));
}

// A tree that is already gone counts as deleted.
TEST(DeleteFolderTree, MissingPathIsTrue) {
  EXPECT_TRUE(DeleteFolderTree("/nonexistent/leafdeck/folder"));
}

TEST(IsImageFile, ByExtensionAndByContent) {
  TTempFolder tmp;
  // With true the name alone decides, so these files need not exist. The last extension counts,
  // whatever its case, and a dot in a folder's name does not start one.
  EXPECT_FALSE(IsImageFile("picture.PNG.SWF", true));
  EXPECT_TRUE(IsImageFile("PICTURE.JPG", true));
  EXPECT_FALSE(IsImageFile("noextension", true));
  EXPECT_FALSE(IsImageFile("a.jpg/noextension", true));

  WriteFile(tmp / "png.dat", std::string("\x89PNG\r\n\x1a\n", 8));
  WriteFile(tmp / "jpeg.bin", std::string("\xFF\xD8\xFF\xE0", 4));
  WriteFile(tmp / "text.dat", "hello");
  WriteFile(tmp / "empty.dat", "");
  WriteFile(tmp / "one.dat", "B");
  WriteFile(tmp / "movie.swf", std::string("\x89PNG", 4));
  EXPECT_TRUE(IsImageFile(tmp / "png.dat", false));
  EXPECT_TRUE(IsImageFile(tmp / "jpeg.bin", false));
  EXPECT_FALSE(IsImageFile(tmp / "text.dat", false));
  EXPECT_FALSE(IsImageFile(tmp / "empty.dat", false));
  EXPECT_FALSE(IsImageFile(tmp / "one.dat", false));
  EXPECT_FALSE(IsImageFile(tmp / "movie.swf", false)); // rejected by name before the content
  // A missing file is an error when the content is asked for, not simply no image.
  EXPECT_THROW(IsImageFile(tmp / "missing.dat", false), Exception);
}


TEST(IsImageFile, SignaturesInMemory) {
  EXPECT_TRUE(IsImageSignature(std::string("\xFF\xD8", 2)));
  EXPECT_TRUE(IsImageSignature("BMxx"));
  EXPECT_FALSE(IsImageSignature("B"));
  EXPECT_FALSE(IsImageSignature("<?"));
}

