// TInstanceLock: what stands at the lock file's place decides the outcome,
// and only another holder of the lock gives HeldElsewhere.
#include "platform/InstanceLock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ldk;
using ldk::test::TTempFolder;

namespace {

// Points $XDG_RUNTIME_DIR, where the lock files go, at a folder of the test.
class InstanceLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    HadRuntime = saved != nullptr;
    if (HadRuntime) SavedRuntime = saved;
    UseRuntimeFolder(Tmp.Path());
  }
  void TearDown() override {
    if (HadRuntime) setenv("XDG_RUNTIME_DIR", SavedRuntime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  }

  // A private folder, as a runtime folder is; returns it without a trailing "/".
  static std::string UseRuntimeFolder(const std::string& folder) {
    std::string path = folder;
    if (path.back() == '/') path.pop_back();
    ::mkdir(path.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    return path;
  }

  TTempFolder Tmp;
  bool HadRuntime = false;
  std::string SavedRuntime;
};

bool MakeSocket(const std::string& path) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (fd >= 0) ::close(fd); // the socket file stays
  return bound;
}

} // namespace

TEST_F(InstanceLockTest, TheLockFileLivesInTheRuntimeFolder) {
  EXPECT_EQ(TInstanceLock::LockPath("Guard"), Tmp / "Guard.lock");
}

namespace {

// One thing at the lock file's place and the outcome it gives.
struct TPlaceCase {
  const char* Name; // of the test
  const char* What;
  // Puts it at the lock file's place; false when this user cannot.
  std::function<bool(const std::string& path)> Make;
  TLockOutcome Outcome;
  std::string Error;
};

void PrintTo(const TPlaceCase& c, std::ostream* out) { *out << c.What; }

std::vector<TPlaceCase> PlaceCases() {
  // Only the superuser can give a file away.
  const uid_t other = ::getuid() == 65534 ? 65533 : 65534;
  return {
      {"Nothing", "nothing", [](const std::string&) { return true; }, TLockOutcome::Taken, ""},
      {"AFileOfThisUser", "a file of this user", [](const std::string& path) {
         ldk::test::WriteFile(path, "");
         return true;
       }, TLockOutcome::Taken, ""},
      {"AFolder", "a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; },
       TLockOutcome::Failed, "cannot be opened (Is a directory)"},
      {"ALinkToAFileOfThisUser", "a link to a file of this user", [](const std::string& path) {
         ldk::test::WriteFile(path + ".target", "");
         return ::symlink((path + ".target").c_str(), path.c_str()) == 0;
       }, TLockOutcome::Failed, "cannot be opened (Too many levels of symbolic links)"},
      {"ASocket", "a socket", MakeSocket, TLockOutcome::Failed, "cannot be opened (No such device or address)"},
      {"ANamedPipe", "a named pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
       TLockOutcome::Failed, "is not a regular file"},
      {"AFileOfAnotherUser", "a file of another user", [other](const std::string& path) {
         ldk::test::WriteFile(path, "");
         return ::chown(path.c_str(), other, other) == 0;
       }, TLockOutcome::Failed,
       "belongs to user " + std::to_string(other) + ", not to this user (" + std::to_string(::getuid()) + ")"},
  };
}

class WhatStandsAtTheLockFilesPlace : public InstanceLockTest, public testing::WithParamInterface<TPlaceCase> {};

} // namespace

TEST_P(WhatStandsAtTheLockFilesPlace, DecidesTheOutcome) {
  const TPlaceCase& c = GetParam();
  const std::string path = TInstanceLock::LockPath("Guard");
  if (!c.Make(path)) GTEST_SKIP() << c.What << ": this user cannot make it";
  TLockAttempt attempt = TInstanceLock::TryAcquire("Guard");
  EXPECT_EQ(attempt.Outcome, c.Outcome);
  EXPECT_EQ(attempt.Lock != nullptr, c.Outcome == TLockOutcome::Taken);
  EXPECT_EQ(attempt.Error, c.Outcome == TLockOutcome::Failed ? "Lock file " + path + ": " + c.Error : "");
  if (c.Outcome == TLockOutcome::Taken) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WhatStandsAtTheLockFilesPlace, testing::ValuesIn(PlaceCases()),
                         [](const testing::TestParamInfo<TPlaceCase>& info) { return std::string(info.param.Name); });

TEST_F(InstanceLockTest, OnlyAnotherHolderGivesHeldElsewhere) {
  // Each attempt opens the file anew, and locks of separate opens exclude
  // each other as those of separate processes do.
  TLockAttempt first = TInstanceLock::TryAcquire("Guard");
  ASSERT_EQ(first.Outcome, TLockOutcome::Taken);
  TLockAttempt second = TInstanceLock::TryAcquire("Guard");
  EXPECT_EQ(second.Outcome, TLockOutcome::HeldElsewhere);
  EXPECT_EQ(second.Lock, nullptr);
  EXPECT_EQ(second.Error, "");
  EXPECT_EQ(TInstanceLock::TryAcquire("Other").Outcome, TLockOutcome::Taken); // locks go by name

  first.Lock.reset(); // released
  EXPECT_EQ(TInstanceLock::TryAcquire("Guard").Outcome, TLockOutcome::Taken);
}
