#pragma once
// Shared by the fuzz targets: an in-memory file that code under test opens by
// path, rewritten for every input, so no run touches the disk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace ldk::fuzz {

class TMemFile {
public:
  TMemFile() {
    FHandle = ::memfd_create("leafdeck-fuzz", MFD_CLOEXEC);
    if (FHandle < 0) std::abort();
    FPath = "/proc/self/fd/" + std::to_string(FHandle);
  }
  ~TMemFile() { ::close(FHandle); }
  TMemFile(const TMemFile&) = delete;
  TMemFile& operator=(const TMemFile&) = delete;

  const std::string& Path() const { return FPath; }

  void Write(const uint8_t* data, size_t size) {
    if (::ftruncate(FHandle, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(FHandle, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }

private:
  int FHandle = -1;
  std::string FPath;
};

// Little-endian u32 at data[offset], 0 where the input is too short.
inline uint32_t U32At(const uint8_t* data, size_t size, size_t offset) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (offset + i < size) v |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
  return v;
}

} // namespace ldk::fuzz
