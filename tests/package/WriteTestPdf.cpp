// leafdeck-write-test-pdf OUT: a small PDF for the package's check, which
// has no source tree to make one from: two pages of text, one link.
#include "support/PdfWriter.h"
#include "support/TestSupport.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: leafdeck-write-test-pdf OUT\n");
    return 2;
  }
  ldk::test::TPdfFixture pdf;
  pdf.Title = "Package check";
  ldk::test::TPdfFixturePage first, second;
  first.Texts = {{72, 720, 14, "Helvetica", "Packaged pages"}};
  first.Links = {{70, 715, 200, 735, 1, "", "", false}};
  second.Texts = {{72, 720, 14, "Helvetica", "The second page"}};
  pdf.Pages = {first, second};
  ldk::test::WriteFile(argv[1], pdf.Build());
  return 0;
}
