// The book description loader (attribute-style XML) on its own, then the
// writer on whatever was loaded: what it writes must load again and, from the
// second writing on, come out the same (the first may turn an image named
// .gif into a gif element, which is how the format works).
#include "book/MProjects.h"
#include "text/Errors.h"

#include <cstdlib>
#include <string>

namespace {
std::string Rewritten(const std::string& text) {
  ldk::TMBook book(nullptr);
  book.LoadFromStream(text.data(), text.size());
  return ldk::SaveBookToXmlText(book);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ldk::TMBook book(nullptr);
  try {
    book.LoadFromStream(reinterpret_cast<const char*>(data), size);
  } catch (const ldk::Exception&) {
    return 0;
  }
  const std::string once = ldk::SaveBookToXmlText(book);
  // A written book that does not load again is an error of the writer.
  const std::string twice = Rewritten(once);
  if (Rewritten(twice) != twice) std::abort();
  return 0;
}
