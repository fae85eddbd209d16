/*
 * Gives tests scratch folders, a temporary locale, a logging session, and plain file and text
 * helpers. The fixtures undo their work in their destructors, so their scope decides how long a
 * folder or locale lasts. File helpers raise std::runtime_error when a file cannot be opened.
 */
#include "support/TestSupport.h"

#include "text/Errors.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ldk::test {

TTempFolder::TTempFolder() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/leafdeck-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern + "/";
}

TTempFolder::~TTempFolder() { DeleteFolderTree(FPath); }

TLocaleGuard::TLocaleGuard(const char* name) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the string that current points to.
  FSaved = current != nullptr ? current : "C";
  if (std::setlocale(LC_ALL, name) == nullptr)
    ADD_FAILURE() << "locale " << name << " is not installed; run scripts/install-deps";
}

TLocaleGuard::~TLocaleGuard() { std::setlocale(LC_ALL, FSaved.c_str()); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file inserts nothing and sets the failbit of s, yet str() still returns an empty
  // string.
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; an error counts
  // as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the LF: "a\n\nb\n" gives "a", "" and "b", and the loop ends with start at the
    // text's size.
    start = end + 1;
  }
  return lines;
}

std::string MessageOf(const std::function<void()>& body) {
  try {
    // Only ldk::Exception is turned into text; other exception types pass through to the caller.
    body();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

TSessionLog::TSessionLog(const std::string& folder)
    : FSession(TWorkSession::StartIn(folder + "/run")), FPath(FSession->Root() + "files/Log/log1.txt") {}

// Defined here, where TWorkSession is a complete type, as the unique_ptr needs for deleting it.
TSessionLog::~TSessionLog() = default;

} // namespace ldk::test
