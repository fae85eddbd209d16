/*
 * Keeps a document in a private anonymous mapping one byte longer than its size; the stored size
 * leaves that byte out, so both unmappings add it back.
 */
#include "settings/XmlText.h"

#include "text/Errors.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <sys/mman.h>

namespace ldk {

TXmlText::TXmlText(size_t size) : FSize(size) {
  // Nothing is mapped for an empty document; the null pointer tells the destructor so.
  if (size == 0) return;
  void* memory = ::mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    throw Exception("Cannot hold an XML document of " + std::to_string(size) + " bytes: " + std::strerror(errno));
  FData = static_cast<char*>(memory);
}

TXmlText::~TXmlText() {
  if (FData != nullptr) ::munmap(FData, FSize + 1);
}

TXmlText::TXmlText(TXmlText&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)) {}

TXmlText& TXmlText::operator=(TXmlText&& other) noexcept {
  // Self-assignment would otherwise unmap the block and keep its stale address.
  if (this != &other) {
    if (FData != nullptr) ::munmap(FData, FSize + 1);
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
  }
  return *this;
}

} // namespace ldk
