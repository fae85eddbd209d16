// The group-blob walk and both blob lookups. The first 8 bytes are a pos_ and
// a size_ (signed, as the background's and navigation bar's pos_ are); the
// rest is the container file, whose end is the blob area's limit.
#include "container/ProSaver.h"
#include "text/Errors.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile file;
  if (size < 8) return 0;
  const int64_t pos = static_cast<int32_t>(ldk::fuzz::U32At(data, size, 0));
  const int64_t length = ldk::fuzz::U32At(data, size, 4);
  file.Write(data + 8, size - 8);
  ldk::TFileReader reader(file.Path());
  const uint64_t limit = reader.Size();
  try {
    ldk::TGroupWalk walk(reader, limit, pos, length, "group");
    // Every piece must lie inside the group and below the limit, records in
    // strictly falling order.
    if (walk.Settings().End() > limit || walk.Settings().Offset < walk.Start()) std::abort();
    reader.Read(walk.Settings(), "settings");
    ldk::TGroupRecord record;
    uint64_t below = walk.Settings().Offset;
    while (walk.Next(record)) {
      if (record.Data.Offset < walk.Start() || record.Data.End() + 8 != below) std::abort();
      below = record.Data.Offset;
      reader.Read(record.Data, "record");
    }
  } catch (const ldk::Exception&) {
  }
  for (bool sizeLookup : {false, true}) {
    try {
      ldk::TBlobRange r = sizeLookup ? ldk::SizeLookup(reader, limit, pos, length, "blob")
                                     : ldk::LengthFieldLookup(reader, limit, pos, length, "blob");
      if (r.End() > limit) std::abort();
      reader.Read(r, "blob");
    } catch (const ldk::Exception&) {
    }
  }
  return 0;
}
