// TLogCapture: a thread's log lines held back for their place, nested
// captures, and other threads untouched.
#include "log/VexaLog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ldk;
using ldk::test::ReadLines;
using ldk::test::TSessionLog;
using ldk::test::TTempFolder;

namespace {

// The messages of the log, time stamps cut off.
std::vector<std::string> Messages(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& line : ReadLines(path)) out.push_back(line.substr(23));
  return out;
}

class LogCaptureTest : public ::testing::Test {
protected:
  TTempFolder Tmp;
  TSessionLog Log{Tmp.Path()};
};

TEST_F(LogCaptureTest, HoldsThisThreadsLinesUntilTheyAreLoggedInTheirPlace) {
  std::vector<std::string> held;
  {
    TLogCapture capture;
    LogMessage("made ahead 1");
    // Another thread logs as usual meanwhile.
    std::thread([] { LogMessage("other thread"); }).join();
    LogMessage("made ahead 2");
    held = capture.Take();
    EXPECT_TRUE(capture.Take().empty());
    LogMessage("after the take");
    EXPECT_EQ(capture.Take(), std::vector<std::string>{"after the take"});
  }
  LogMessage("in order");
  for (const std::string& line : held) LogMessage(line);
  EXPECT_EQ(Messages(Log.Path()),
            (std::vector<std::string>{"other thread", "in order", "made ahead 1", "made ahead 2"}));
}

TEST_F(LogCaptureTest, TheInnermostCaptureHoldsTheLines) {
  TLogCapture outer;
  LogMessage("outer 1");
  {
    TLogCapture inner;
    LogMessage("inner");
    EXPECT_EQ(inner.Take(), std::vector<std::string>{"inner"});
  }
  LogMessage("outer 2");
  EXPECT_EQ(outer.Take(), (std::vector<std::string>{"outer 1", "outer 2"}));
  EXPECT_TRUE(Messages(Log.Path()).empty());
}

// A line logged through a log of its own (a work folder's) is held by the
// thread's capture alike, so the unpacking's lines made ahead keep their
// place too; without one it goes to that log, not the route's.
TEST_F(LogCaptureTest, HoldsLinesGivenTheirOwnLogToo) {
  TVexaLog own(Tmp / "own.txt");
  {
    TLogCapture capture;
    LogMessage(&own, "made ahead");
    LogMessage(nullptr, "made ahead without a log");
    EXPECT_EQ(capture.Take(), (std::vector<std::string>{"made ahead", "made ahead without a log"}));
  }
  LogMessage(&own, "in its turn");
  LogMessage(nullptr, "dropped");
  EXPECT_EQ(Messages(Tmp / "own.txt"), std::vector<std::string>{"in its turn"});
  EXPECT_TRUE(Messages(Log.Path()).empty());
}

} // namespace
