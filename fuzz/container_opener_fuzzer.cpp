// The container opener over a whole book file: trailer, project XML, book
// XML, then the blob lookups the unpacking starts with, on the pairs the
// documents name.
#include "container/ProSaver.h"
#include "text/Errors.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile file;
  file.Write(data, size);
  ldk::TProjectOpener opener;
  try {
    opener.Open(file.Path());
  } catch (const ldk::Exception&) {
    return 0;
  }
  const auto& p = *opener.Project();
  const auto& b = *opener.Book();
  auto attempt = [](auto lookup) {
    try {
      lookup();
    } catch (const ldk::Exception&) {
    }
  };
  attempt([&] { opener.LengthFieldBlob(p.background->pos_, p.background->size_, "background"); });
  attempt([&] { opener.LengthFieldBlob(b.pos_langs_, b.size_langs_, "language pack"); });
  attempt([&] { opener.SizeBlob(p.preloader->pos_, p.preloader->size_, "start movie"); });
  attempt([&] { opener.SizeBlob(b.pos_search_, b.size_search_, "search index"); });
  attempt([&] {
    ldk::TGroupWalk walk = opener.GroupBlob(p.navbtn->pos_, p.navbtn->size_, "navigation buttons");
    ldk::TGroupRecord record;
    while (walk.Next(record)) {
    }
  });
  return 0;
}
