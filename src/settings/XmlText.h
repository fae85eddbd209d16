#pragma once
// The bytes of an XML document read whole, in memory of its own, for a parse
// in place (ParseXmlText). The memory is mapped for the document rather than
// taken from the heap: malloc, once it frees a block of megabytes that it
// mapped, maps only blocks at least that large for the rest of the run and
// takes smaller ones from its heap, where they stay resident after they are
// freed. The pages' pictures made after the load of a 16 MiB book XML took
// some 40 MiB more that way.
#include <cstddef>

namespace ldk {

class TXmlText {
public:
  // size bytes, zero, and a zero byte after them (the parse in place reads
  // the document as pugixml reads its own copy of one: with a zero at its
  // end); raises an error when the memory cannot be had.
  explicit TXmlText(size_t size);
  ~TXmlText();
  TXmlText(TXmlText&& other) noexcept;
  TXmlText& operator=(TXmlText&& other) noexcept;
  TXmlText(const TXmlText&) = delete;
  TXmlText& operator=(const TXmlText&) = delete;

  char* Data() { return FData; }
  const char* Data() const { return FData; }
  size_t Size() const { return FSize; }

private:
  char* FData = nullptr;
  size_t FSize = 0;
};

} // namespace ldk
