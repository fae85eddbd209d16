// The book description loader (attribute-style XML) on its own, then the
// writer on whatever was loaded.
#include "book/MProjects.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ldk::TMBook book(nullptr);
  try {
    book.LoadFromStream(reinterpret_cast<const char*>(data), size);
  } catch (const ldk::Exception&) {
  }
  ldk::SaveBookToXmlText(book);
  return 0;
}
