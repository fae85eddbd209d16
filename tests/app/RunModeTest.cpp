#include "app/RunMode.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace ldk;

TEST(RunMode, DecisionTable) {
  struct Case { const char* name; const char* own; const char* arg; TRunMode mode; };
  const Case cases[] = {
      {"/opt/book/book", "/opt/book/book", "", TRunMode::Normal},
      {"/opt/book/book.exe", "/opt/book/book.exe", "/S", TRunMode::Normal},      // the argument is ignored
      {"/opt/book/BOOK.SCR", "/opt/book/BOOK.SCR", "/s", TRunMode::ScreenSaver}, // extension lowered, switch raised
      {"/opt/book/book.scr", "/opt/book/book.scr", "/Sfoo", TRunMode::ScreenSaver},
      {"/opt/book/book.scr", "/opt/book/book.scr", "/c", TRunMode::None},
      {"/opt/book/book.scr", "/opt/book/book.scr", "/p 1234", TRunMode::None},
      {"/opt/book/book.scr", "/opt/book/book.scr", "", TRunMode::None},
      {"/opt/book/book.scr", "/opt/book/book.scr", "/", TRunMode::None},
      {"/opt/saver.scr/book", "/opt/saver.scr/book", "/S", TRunMode::Normal}, // only the file name counts
      {"book.Scr", "/opt/book/book.Scr", "/s", TRunMode::ScreenSaver},        // started by a bare name
      {"./book.scr", "/opt/book/book.scr", "/c", TRunMode::None},
      // The started name decides, not the file it resolves to.
      {"/links/saver.scr", "/opt/book/book", "/S", TRunMode::ScreenSaver}, // a .scr link to a book
      {"/links/book", "/opt/book/saver.scr", "", TRunMode::Normal},        // a plain link to a .scr file
      // Started with no name at all: the own file's.
      {"", "/opt/book/saver.scr", "/s", TRunMode::ScreenSaver},
      {"", "/opt/book/saver.scr", "", TRunMode::None},
      {"", "/opt/book/book", "/S", TRunMode::Normal},
      {"", "", "/S", TRunMode::Normal},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideRunMode(c.name, c.own, c.arg), c.mode) << "\"" << c.name << "\" (" << c.own << ") " << c.arg;
}

TEST(RunMode, ScreenSaverGuardHoldsAcrossProcessesUntilTheHolderEnds) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  // The parent has not tried the guard yet, so the child inherits nothing of it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto guard = AcquireScreenSaverGuard();
    char c = guard.Outcome == TLockOutcome::Taken ? 'y' : 'n';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1); // hold until told to end
    // Ends the child without running destructors, so the guard is given up by the end of the
    // process alone.
    _exit(0);
  }
  char got = 0;
  // Blocks until the child has reported, so the next attempt meets a held guard.
  ASSERT_EQ(read(toParent[0], &got, 1), 1);
  ASSERT_EQ(got, 'y');
  EXPECT_EQ(AcquireScreenSaverGuard().Outcome, TLockOutcome::HeldElsewhere); // a second instance is refused

  char go = 'x';
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  int status = 0;
  // Without waiting for the child to end, the next attempt could still find the guard held.
  waitpid(child, &status, 0);
  auto guard = AcquireScreenSaverGuard(); // released with the process
  EXPECT_EQ(guard.Outcome, TLockOutcome::Taken);
  EXPECT_NE(guard.Lock, nullptr);
}
