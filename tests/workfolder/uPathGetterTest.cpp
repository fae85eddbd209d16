#include "workfolder/uPathGetter.h"

#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sys/stat.h>

using namespace ldk;
using ldk::test::FileExists;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;

namespace {

// Points the module state at a session folder under a scratch folder and puts
// it back afterwards.
class SessionState {
public:
  SessionState(const std::string& temp, const std::string& session)
      : SavedTemp(TempDir), SavedSession(SessionName), SavedUse(UseSessionFolder) {
    TempDir = temp;
    SessionName = session;
    UseSessionFolder = true;
  }
  ~SessionState() {
    TempDir = SavedTemp;
    SessionName = SavedSession;
    UseSessionFolder = SavedUse;
  }

private:
  std::string SavedTemp, SavedSession;
  bool SavedUse;
};

} // namespace

TEST(WorkRoot, SessionNamesAreDistinctBraceEnclosedGuids) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string name = NewSessionName();
    ASSERT_EQ(name.size(), 38u);
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(WorkRoot, BeforeTheFirstShowTheRootIsTempUnderTheProgramFolder) {
  ASSERT_FALSE(UseSessionFolder);
  EXPECT_EQ(GetWorkRoot(false), "Temp/");
  EXPECT_EQ(GetWorkRoot(true), TempDir + "Temp/");
  EXPECT_EQ(TempDir.back(), '/');
}

TEST(WorkRoot, KindPathsRelativeAndAbsolute) {
  SessionState state("/tmp/x/", "{S}");
  EXPECT_EQ(GetWorkRoot(false), "{S}/");
  EXPECT_EQ(GetWorkRoot(true), "/tmp/x/{S}/");
  EXPECT_EQ(GetPagesPath(false), "res/pages/");
  EXPECT_EQ(GetPagesPath(true), "/tmp/x/{S}/files/res/pages/");
  EXPECT_EQ(GetNavButtonsInfoFile(true), "/tmp/x/{S}/files/res/navbtn/info.ini");
  EXPECT_EQ(GetFilesRootPath(true), "/tmp/x/{S}/files/");
  EXPECT_EQ(GetFrameworkFile(true), "/tmp/x/{S}/files/framework.swf");
  EXPECT_EQ(GetFilesFolder(GetWorkRoot(true)), "/tmp/x/{S}/files/");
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
  SessionState state(tmp.Path(), NewSessionName());
  const auto tree = WorkFolderTree();
  ASSERT_EQ(tree.size(), 13u);
  const std::string root = GetWorkRoot(true);
  const std::vector<std::string> expected = {"", "files/", "files/js", "files/res/", "files/res/downloads/",
      "files/res/navbar/", "files/res/navbtn/", "files/res/other/", "files/res/pages/",
      "files/res/thumbnails/", "files/res/mobile/", "files/res/sounds/", "files/res/languages/"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tree[i], root + expected[i]);

  CreateWorkFolderTree();
  for (const auto& folder : tree) EXPECT_TRUE(FileExists(folder)) << folder;
  struct stat st {};
  ASSERT_EQ(stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CreateWorkFolderTree(); // existing folders are no error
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
  chmod((root + "sub").c_str(), 0555);
  symlink(outside.c_str(), (root + "link-to-folder").c_str());
  symlink((outside + "keep.txt").c_str(), (root + "link-to-file").c_str());

  EXPECT_TRUE(DeleteFolderTree(root));
  EXPECT_FALSE(FileExists(root));
  EXPECT_EQ(ldk::test::ReadFile(outside + "keep.txt"), "precious");
}

TEST(DeleteFolderTree, MissingPathIsTrue) {
  EXPECT_TRUE(DeleteFolderTree("/nonexistent/leafdeck/folder"));
}

TEST(ReadIniString, FollowsTheIniRules) {
  TTempFolder tmp;
  WriteFile(tmp / "info.ini",
            "; comment\r\n[Other]\r\nnext=wrong\r\n[INFO]\r\n  Next  =   next.png  \r\nfirstpage=\r\n"
            "lastpage = a = b\r\n");
  struct Case { const char* section; const char* key; const char* expected; };
  const Case cases[] = {
      {"info", "next", "next.png"},     // names without regard to case, blanks dropped
      {"Info", "NEXT", "next.png"},
      {"info", "firstpage", ""},        // present but empty
      {"info", "lastpage", "a = b"},    // value runs to the end of the line
      {"info", "music", "dflt"},        // missing key
      {"none", "next", "dflt"},         // missing section
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadIniString(tmp / "info.ini", c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(ReadIniString(tmp / "missing.ini", "info", "next", "dflt"), "dflt");
}

TEST(FitRect, CentresAndRoundsHalfToEven) {
  struct Case { int sw, sh, bw, bh; TFitRect r; };
  const Case cases[] = {
      {400, 200, 100, 100, {0, 25, 100, 50}},
      {200, 400, 100, 100, {25, 0, 50, 100}},
      {300, 150, 200, 100, {0, 0, 200, 100}},  // same ratio fills the box
      {8, 5, 4, 4, {0, 1, 4, 2}},              // 2.5 → 2, top (4-2)/2 = 1
      {3, 2, 5, 5, {0, 1, 5, 3}},              // 3.33 → 3, top 1
      {4, 2, 4, 3, {0, 0, 4, 2}},              // top 0.5 → 0
      {4, 2, 4, 5, {0, 2, 4, 2}},              // top 1.5 → 2
  };
  for (const auto& c : cases) {
    TFitRect r = FitRect(c.sw, c.sh, c.bw, c.bh);
    EXPECT_EQ(r, c.r) << c.sw << "x" << c.sh << " in " << c.bw << "x" << c.bh << " gave " << r.Left << ","
                      << r.Top << " " << r.Width << "x" << r.Height;
  }
  EXPECT_THROW(FitRect(10, 0, 5, 5), Exception);
  EXPECT_THROW(FitRect(10, 10, 5, 0), Exception);
}

TEST(IsImageFile, ByExtensionAndByContent) {
  TTempFolder tmp;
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
  EXPECT_THROW(IsImageFile(tmp / "missing.dat", false), Exception);
}

TEST(SmallHelpers, SwapRedBlueAndSlashes) {
  EXPECT_EQ(SwapRedBlue(0x00123456u), 0x00563412u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xAB123456u)), 0x00123456u);
  EXPECT_EQ(SlashesToBackslashes("res\\pages/page.jpg"), "res/pages/page.jpg");
  EXPECT_EQ(ExtractFileName("res\\other/search.txt"), "search.txt");
  EXPECT_EQ(ExtractFileExt("res/a.gif/photo"), "");
  EXPECT_EQ(ExtractFileExt("Back.JPG"), ".JPG");
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" a "));
}

TEST(DecimalHelpers, FollowTheLocaleSeparator) {
  {
    ldk::test::TLocaleGuard de("de_DE.UTF-8");
    EXPECT_EQ(DotToLocalDecimal("1.5.2"), "1,5,2");
    EXPECT_EQ(LocalDecimalToDot("0,41"), "0.41");
    EXPECT_DOUBLE_EQ(RoundTripFloat(0.1 + 0.2), 0.3);
  }
  EXPECT_EQ(DotToLocalDecimal("1.5"), "1.5");
  EXPECT_DOUBLE_EQ(RoundTripFloat(1.0 / 3.0), 0.333333333333333);
}

TEST(NumberStrings, ParseAndCompare) {
  int32_t v = 0;
  EXPECT_TRUE(TryParseInt("42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(TryParseInt("-7", v));
  EXPECT_EQ(v, -7);
  EXPECT_TRUE(TryParseInt("$1F", v));
  EXPECT_EQ(v, 31);
  EXPECT_FALSE(TryParseInt("12a", v));
  EXPECT_FALSE(TryParseInt("", v));
  EXPECT_FALSE(TryParseInt("2147483648", v));

  const std::vector<std::string> list = {"10", "9", "b", "a", "x"};
  EXPECT_EQ(CompareNumberStrings(list, 0, 1), 1);   // numerically, not as text
  EXPECT_EQ(CompareNumberStrings(list, 1, 0), -1);
  EXPECT_EQ(CompareNumberStrings(list, 0, 0), 0);
  EXPECT_EQ(CompareNumberStrings(list, 2, 3), -1);  // neither parses: descending text
  EXPECT_EQ(CompareNumberStrings(list, 1, 4), 1);   // "x" counts as 0
}
