#include "support/ContainerBuilder.h"

#include "support/TestSupport.h"

#include <stdexcept>

namespace ldk::test {

std::string U32Bytes(uint32_t value) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return b;
}

std::string XmlDocument(const std::string& rootElement) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootElement;
}

TContainerBuilder::TContainerBuilder(std::string prefix) : FBytes(std::move(prefix)) {}

static uint32_t Narrow(uint64_t value) {
  if (value > UINT32_MAX) throw std::length_error("test container beyond 4 GiB");
  return static_cast<uint32_t>(value);
}

TBlobPair TContainerBuilder::AddBlob(const std::string& data) {
  FBytes += data;
  FBytes += U32Bytes(Narrow(data.size()));
  return TBlobPair{Narrow(FBytes.size()), Narrow(data.size() + 4)};
}

TBlobPair TContainerBuilder::AddGroup(const std::string& settings, const std::vector<TRecordSpec>& records) {
  const uint64_t start = FBytes.size();
  // The reader walks downwards, so the first record met is written last.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    FBytes += it->Data;
    FBytes += U32Bytes(it->Type);
    FBytes += U32Bytes(Narrow(it->Data.size()));
  }
  FBytes += settings;
  FBytes += U32Bytes(Narrow(settings.size()));
  return TBlobPair{Narrow(FBytes.size()), Narrow(FBytes.size() - start)};
}

void TContainerBuilder::AddRaw(const std::string& bytes) { FBytes += bytes; }

std::string TContainerBuilder::Finish(const std::string& bookXml, const std::string& projectXml) const {
  return FBytes + bookXml + U32Bytes(Narrow(bookXml.size())) + projectXml + U32Bytes(Narrow(projectXml.size()));
}

void TContainerBuilder::WriteTo(const std::string& path, const std::string& bookXml,
                                const std::string& projectXml) const {
  WriteFile(path, Finish(bookXml, projectXml));
}

std::string PairAttributes(const char* pos, const char* size, TBlobPair pair) {
  return std::string(" ") + pos + "=\"" + std::to_string(pair.Pos) + "\" " + size + "=\"" + std::to_string(pair.Size) +
         "\"";
}

} // namespace ldk::test
