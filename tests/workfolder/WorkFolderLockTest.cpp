/*
 * Checks that the sweep for stale work folders removes just those whose run has died. Child
 * processes make the folders and hold the locks, and are killed so that they have no chance to
 * tidy up. A sweep follows each death, with lookalike folders and a link nearby that have to
 * survive.
 */
#include "workfolder/WorkFolderLock.h"

#include "platform/Guid.h"
#include "support/TestSupport.h"
#include "workfolder/uPathGetter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ldk;
using ldk::test::FileExists;
using ldk::test::TTempFolder;

namespace {

// Starts a process that makes a work folder under tmp, holds its lock and
// waits to be killed. Returns its pid once the lock is held.
pid_t StartRun(const std::string& root) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    mkdir(root.c_str(), 0700);
    mkdir((root + "files").c_str(), 0755);
    // The child reports whether it got the lock, then sleeps with it held and never returns into
    // the test. The parent's read waits for that byte, so the folder is complete when a pid is
    // returned.
    char ok = TakeWorkFolderLock(root) >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  char ok = 0;
  (void)!read(ready[0], &ok, 1);
  close(ready[0]);
  close(ready[1]);
  return ok == 'y' ? pid : -1;
}

} // namespace

TEST(WorkFolderLock, OnlyFoldersOfDeadRunsAreRemoved) {
  TTempFolder tmp;
  const std::string killed = tmp / (NewGuidText() + "/");
  const std::string alive = tmp / (NewGuidText() + "/");
  const std::string noLock = tmp / (NewGuidText() + "/");
  const std::string otherName = tmp / "not-a-session/";
  const std::string target = tmp / "target/";
  // Each lacks a mark of a dead run's folder: noLock has no lock file, otherName has one but no
  // session name, and target has neither.
  for (const auto& d : {noLock, otherName, target}) mkdir(d.c_str(), 0700);
  ldk::test::WriteFile(target + "keep", "x");
  ldk::test::WriteFile(otherName + WorkFolderLockName, "");
  // A session-named link to a folder must not be followed or removed.
  const std::string link = tmp / NewGuidText();
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  pid_t killedRun = StartRun(killed);
  pid_t aliveRun = StartRun(alive);
  ASSERT_GT(killedRun, 0);
  ASSERT_GT(aliveRun, 0);
  kill(killedRun, SIGKILL);
  // Reaping the child makes sure that it is gone, and its lock with it, before the sweep looks.
  waitpid(killedRun, nullptr, 0);

  EXPECT_EQ(RemoveStaleWorkFolders(tmp.Path()), 1);
  EXPECT_FALSE(FileExists(killed));
  EXPECT_TRUE(FileExists(alive + "files"));
  EXPECT_TRUE(FileExists(noLock));
  EXPECT_TRUE(FileExists(otherName));
  EXPECT_TRUE(FileExists(link));
  EXPECT_TRUE(FileExists(target + "keep"));

  kill(aliveRun, SIGKILL);
  waitpid(aliveRun, nullptr, 0);
  EXPECT_EQ(RemoveStaleWorkFolders(tmp.Path()), 1);
  EXPECT_FALSE(FileExists(alive));
}
