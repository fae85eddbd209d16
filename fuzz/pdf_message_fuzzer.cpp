// What the PDF workers send (pdf/PdfProtocol.h), the words file and the
// page labels made from a file's ranges. The first byte picks the reader.
#include "pdf/PageWords.h"
#include "pdf/PdfLabels.h"
#include "pdf/PdfProtocol.h"
#include "text/Errors.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (data[0] % 3 == 0) {
      const ldk::TPdfMessage message = ldk::DecodePdfMessage(rest);
      // What was read writes again and reads back alike.
      if (message.Kind == ldk::TPdfMessageKind::PageDone &&
          ldk::DecodePdfMessage(std::string_view(ldk::EncodePdfPageDone(message.Page.Page)).substr(4)).Page.Page.Text !=
              message.Page.Page.Text)
        std::abort();
    } else if (data[0] % 3 == 1) {
      ldk::DecodePageWords(std::string(rest));
    } else {
      std::vector<ldk::TPdfLabelRange> ranges;
      for (size_t i = 0; i + 6 <= rest.size() && ranges.size() < 64; i += 6)
        ranges.push_back({int64_t(ldk::fuzz::U32At(data + 1, size - 1, i) % 300), "DRrAa"[uint8_t(rest[i + 4]) % 5],
                          std::string(size_t(uint8_t(rest[i + 5]) % 3), 'p'),
                          int64_t(int32_t(ldk::fuzz::U32At(data + 1, size - 1, i + 1)))});
      if (ldk::PageLabelsOf(ranges, 200).size() != (ranges.empty() ? 0u : 200u)) std::abort();
    }
  } catch (const ldk::Exception&) {
  }
  return 0;
}
