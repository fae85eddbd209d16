#include "workfolder/VexaLog.h"
#include "workfolder/WorkSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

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
  std::remove((tmp / "log1.txt").c_str());
  log.WriteLine("lost");
  EXPECT_FALSE(ldk::test::FileExists(tmp / "log1.txt"));
}

TEST(VexaLog, LinesFromTwoThreadsNeverInterleave) {
  TTempFolder tmp;
  TVexaLog log(tmp / "log1.txt");
  const std::string a(300, 'a'), b(300, 'b');
  std::thread t1([&] { for (int i = 0; i < 300; ++i) log.WriteLine(a); });
  std::thread t2([&] { for (int i = 0; i < 300; ++i) log.WriteLine(b); });
  t1.join();
  t2.join();
  auto lines = ldk::test::ReadLines(tmp / "log1.txt");
  ASSERT_EQ(lines.size(), 600u);
  for (const auto& line : lines) {
    std::string msg = line.substr(23);
    EXPECT_TRUE(msg == a || msg == b);
  }
}

TEST(VexaLog, LogMessageGoesThroughTheCurrentSessionsLogOrNowhere) {
  ASSERT_EQ(TWorkSession::Current(), nullptr);
  LogMessage("nowhere"); // must not crash
  TTempFolder tmp;
  std::string path;
  {
    TSessionLog log(tmp.Path());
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
  for (int n = 2; n <= 10; ++n)
    EXPECT_EQ(ReadFile(tmp / ("log" + std::to_string(n) + ".txt")), "was " + std::to_string(n - 1));
}
