#pragma once
// Builds book containers byte by byte for tests: blobs, group blobs, both XML
// documents and the trailer, behind a few bytes that stand for the player.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk::test {

// The values a container's XML pair holds for one blob.
struct TBlobPair {
  uint32_t Pos = 0;
  uint32_t Size = 0;
};

// The pair as XML attributes, " POS=\"…\" SIZE=\"…\"", for a book's XML.
std::string PairAttributes(const char* pos, const char* size, TBlobPair pair);

// One record of a group blob.
struct TRecordSpec {
  uint32_t Type = 0;
  std::string Data;
};

// The four little-endian bytes of value.
std::string U32Bytes(uint32_t value);

// A small 64-bit ELF program that ends with its section header table, as a
// linked program does: a stand-in for the player whose end can be found.
std::string ElfStandIn();

// Prepends the XML declaration that containers carry.
std::string XmlDocument(const std::string& rootElement);

class TContainerBuilder {
public:
  // prefix stands for the player executable in front of the container.
  explicit TContainerBuilder(std::string prefix = "\x7f" "ELF player stand-in");

  // A blob: data, then its length. Returns pos_ = the end, size_ = L + 4.
  TBlobPair AddBlob(const std::string& data);
  // A group blob: the records, then the settings file and its length. records
  // are given in the order a reader meets them, the first at the highest
  // offset. Returns pos_ = the end of the group, size_ = its whole length.
  TBlobPair AddGroup(const std::string& settings, const std::vector<TRecordSpec>& records);
  // Bytes without structure, for damaged containers.
  void AddRaw(const std::string& bytes);
  void AddU32(uint32_t value) { AddRaw(U32Bytes(value)); }

  // What has been added so far, the prefix included.
  const std::string& Bytes() const { return FBytes; }
  uint64_t Size() const { return FBytes.size(); }

  // The whole file: everything added, the book XML and its length, then the
  // project XML and its length.
  std::string Finish(const std::string& bookXml, const std::string& projectXml) const;
  // Finish, written to path.
  void WriteTo(const std::string& path, const std::string& bookXml, const std::string& projectXml) const;

private:
  std::string FBytes;
};

} // namespace ldk::test
