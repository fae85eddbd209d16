// Writes the page view's test book of two chapters (support/ChapterBook.h)
// for the browser tests:
//   leafdeck-write-test-book PATH [--rtl] [--first-chapter-only]
#include "support/ChapterBook.h"

#include <exception>
#include <iostream>
#include <string>

// Options and the path may come in any order. The exit status tells the failures apart: 2 for a
// bad command line, 1 for a book that could not be written.
int main(int argc, char** argv) {
  std::string path;
  ldk::test::TChapterBookOptions options;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rtl") {
      options.RightToLeft = true;
    } else if (arg == "--first-chapter-only") {
      options.LaterChapters = false;
    } else if (path.empty() && !arg.starts_with("--")) {
      path = arg;
    } else {
      // A second path lands here as well as an unknown option, because path is no longer empty by
      // then.
      usage = true;
    }
  }
  if (usage || path.empty()) {
    std::cerr << "usage: leafdeck-write-test-book PATH [--rtl] [--first-chapter-only]\n";
    return 2;
  }
  try {
    ldk::test::WriteChapterBook(path, options);
  } catch (const std::exception& e) {
    std::cerr << "leafdeck-write-test-book: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
