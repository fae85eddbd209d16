// The SWF header reader over a movie held in memory: signature, header,
// inflating a CWS body, the frame rectangle.
#include "swf/uSWFStreamReader.h"
#include "text/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ldk::TMemoryByteStream stream(data, size);
  ldk::TSWFStreamReader reader;
  try {
    reader.ReadFromStream(stream);
    volatile int32_t w = reader.FrameWidth();
    volatile int32_t h = reader.FrameHeight();
    (void)w;
    (void)h;
  } catch (const ldk::Exception&) {
  }
  return 0;
}
