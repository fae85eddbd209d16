/*
 * Checks the text log against real files in a temporary folder: how a line is laid out, what
 * happens to a file that already exists or has been deleted, writing from two threads, and the
 * shifting of numbered files. The later tests cover routing, where LogMessage has no log argument
 * and writes to whatever log the current TLogRoute uses, or drops the line. The current route
 * outlives no test: those that depend on starting without one assert that first, since a leftover
 * route would take their lines.
 */
#include "log/VexaLog.h"
#include "workfolder/WorkSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <thread>
#include <vector>

using namespace ldk;
using ldk::test::ReadFile;
using ldk::test::TSessionLog;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;

TEST(VexaLog, LineFormatWithCrLf) {
  TTempFolder tmp;
  TVexaLog log(tmp / "log1.txt");
  log.WriteLine("Finish SplitToc");
  log.WriteLine("");
  log.WriteLine("two\nlines");
  const std::string text = ReadFile(tmp / "log1.txt");
  // The message goes in as it is, so the bare \n inside the third one stays and only the end of
  // the line gets \r\n. An empty message still yields a stamp and four spaces.
  const std::regex form(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d    Finish SplitToc\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d    \r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d    two\nlines\r\n");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST(VexaLog, TimeSeparatorFollowsTheLocale) {
  ldk::test::TLocaleGuard fi("fi_FI.UTF-8");
  TTempFolder tmp;
  TVexaLog log(tmp / "log1.txt");
  log.WriteLine("x");
  EXPECT_TRUE(std::regex_match(ReadFile(tmp / "log1.txt"),
                               std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d    x\r\n")));
}

TEST(VexaLog, ExistingFileIsKeptAndADeletedOneIsNotRecreated) {
  TTempFolder tmp;
  WriteFile(tmp / "log1.txt", "old\r\n");
  TVexaLog log(tmp / "log1.txt");
  log.WriteLine("new");
  const std::string text = ReadFile(tmp / "log1.txt");
  EXPECT_EQ(text.substr(0, 5), "old\r\n");
  EXPECT_NE(text.find("    new\r\n"), std::string::npos);
  // The log object is still alive here, so the next WriteLine meets a missing file and must not
  // bring it back.
  std::remove((tmp / "log1.txt").c_str());
  log.WriteLine("lost");
  EXPECT_FALSE(ldk::test::FileExists(tmp / "log1.txt"));
}

TEST(VexaLog, LinesFromTwoThreadsNeverInterleave) {
  TTempFolder tmp;
  TVexaLog log(tmp / "log1.txt");
  // Each message is one repeated letter, so a line mixing both threads equals neither string, and
  // a torn or lost line also upsets the count of 600.
  const std::string a(300, 'a'), b(300, 'b');
  std::thread t1([&] { for (int i = 0; i < 300; ++i) log.WriteLine(a); });
  std::thread t2([&] { for (int i = 0; i < 300; ++i) log.WriteLine(b); });
  t1.join();
  t2.join();
  auto lines = ldk::test::ReadLines(tmp / "log1.txt");
  ASSERT_EQ(lines.size(), 600u);
  for (const auto& line : lines) {
    // The stamp takes 19 characters and the gap 4, so the message starts at 23.
    std::string msg = line.substr(23);
    EXPECT_TRUE(msg == a || msg == b);
  }
}

TEST(VexaLog, LogMessageGoesThroughTheCurrentSessionsLogOrNowhere) {
  ASSERT_EQ(TLogRoute::Current(), nullptr);
  LogMessage("nowhere"); // must not crash
  TTempFolder tmp;
  std::string path;
  {
    TSessionLog log(tmp.Path());
    // Copied out because the session log ends with this block, while the file is read after it.
    path = log.Path();
    LogMessage("somewhere");
  }
  LogMessage("after the session");
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("    somewhere\r\n"), std::string::npos);
  EXPECT_EQ(text.find("after the session"), std::string::npos);
}

TEST(VexaLog, RotationShiftsOneToTenAndDropsTheOldestTen) {
  TTempFolder tmp;
  for (int n = 1; n <= 10; ++n) WriteFile(tmp / ("log" + std::to_string(n) + ".txt"), "was " + std::to_string(n));
  RotateLogFiles(tmp.Path().substr(0, tmp.Path().size() - 1));
  EXPECT_FALSE(ldk::test::FileExists(tmp / "log1.txt"));
  // Each file now holds its lower neighbour's text: log2 has "was 1", log10 has "was 9", and "was
  // 10" is gone.
  for (int n = 2; n <= 10; ++n)
    EXPECT_EQ(ReadFile(tmp / ("log" + std::to_string(n) + ".txt")), "was " + std::to_string(n - 1));
}

TEST(VexaLog, LinesGoToTheLogOfTheCurrentRoute) {
  ASSERT_EQ(TLogRoute::Current(), nullptr);
  TTempFolder tmp;
  TVexaLog outerLog(tmp / "outer.txt"), innerLog(tmp / "inner.txt");
  {
    TLogRoute outer;
    outer.Use(&outerLog);
    LogMessage("one");
    {
      TLogRoute inner; // no log yet: the line is dropped, not given to the outer one
      LogMessage("dropped");
      inner.Use(&innerLog);
      LogMessage("two");
    }
    LogMessage("three");
    auto inner = std::make_unique<TLogRoute>();
    inner->Use(&innerLog);
    // Taking the log from the outer route must not touch the inner one, which is current, so
    // "four" still reaches inner.txt.
    outer.Use(nullptr);
    LogMessage("four");
    inner.reset();
    LogMessage("dropped by the outer route");
  }
  EXPECT_EQ(TLogRoute::Current(), nullptr);
  LogMessage("after every route");
  const auto messages = [&](const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& line : ldk::test::ReadLines(path)) lines.push_back(line.substr(23));
    return lines;
  };
  EXPECT_EQ(messages(tmp / "outer.txt"), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(messages(tmp / "inner.txt"), (std::vector<std::string>{"two", "four"}));
}

TEST(VexaLog, RoutesMayEndInAnyOrder) {
  TTempFolder tmp;
  TVexaLog log(tmp / "log1.txt");
  auto first = std::make_unique<TLogRoute>();
  auto second = std::make_unique<TLogRoute>();
  auto third = std::make_unique<TLogRoute>();
  // Only the second route gets a log, so finding "kept" in the file shows that the line went
  // through it after both neighbours ended.
  second->Use(&log);
  third.reset();
  EXPECT_EQ(TLogRoute::Current(), second.get());
  first.reset(); // ended before the one made after it
  EXPECT_EQ(TLogRoute::Current(), second.get());
  LogMessage("kept");
  second.reset();
  EXPECT_EQ(TLogRoute::Current(), nullptr); // not the first one, which has gone
  EXPECT_NE(ReadFile(tmp / "log1.txt").find("    kept\r\n"), std::string::npos);
}
