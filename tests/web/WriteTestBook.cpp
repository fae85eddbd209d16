// Writes the page view's test book of two chapters (support/ChapterBook.h)
// for the browser tests: leafdeck-write-test-book PATH.
#include "support/ChapterBook.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: leafdeck-write-test-book PATH\n";
    return 2;
  }
  try {
    ldk::test::WriteChapterBook(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "leafdeck-write-test-book: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
