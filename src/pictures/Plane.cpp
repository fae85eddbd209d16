#include "pictures/Plane.h"

#include <mutex>
#include <utility>
#include <vector>

namespace ldk {

namespace {

// Sample buffers that planes gave back, for the next planes of about their
// size. The pictures of one page need a few planes of a few MiB; the store
// keeps a few pages' worth.
class TSampleStore {
public:
  static TSampleStore& Instance() {
    // Never destroyed: planes may still be freed while the program ends.
    static TSampleStore* const store = new TSampleStore;
    return *store;
  }

  // A buffer of at least size bytes and its capacity.
  std::pair<uint8_t*, size_t> Take(size_t size) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      // The smallest that fits, if it does not waste more than it holds.
      auto best = FFree.end();
      for (auto it = FFree.begin(); it != FFree.end(); ++it)
        if (it->second >= size && it->second / 2 <= size && (best == FFree.end() || it->second < best->second))
          best = it;
      if (best != FFree.end()) {
        const std::pair<uint8_t*, size_t> found = *best;
        *best = FFree.back();
        FFree.pop_back();
        FBytes -= found.second;
        return found;
      }
    }
    return {new uint8_t[size], size};
  }

  void Give(uint8_t* samples, size_t capacity) {
    if (capacity >= MinKept) {
      std::lock_guard<std::mutex> lock(FLock);
      if (FBytes + capacity <= MaxKept) {
        FFree.emplace_back(samples, capacity);
        FBytes += capacity;
        return;
      }
    }
    delete[] samples;
  }

  void Release() {
    std::vector<std::pair<uint8_t*, size_t>> free;
    {
      std::lock_guard<std::mutex> lock(FLock);
      free.swap(FFree);
      FBytes = 0;
    }
    for (const auto& [samples, capacity] : free)
      delete[] samples;
  }

private:
  // Small buffers come cheaply from the allocator's own free lists.
  static constexpr size_t MinKept = size_t(256) << 10;
  static constexpr size_t MaxKept = size_t(64) << 20;
  std::mutex FLock;
  std::vector<std::pair<uint8_t*, size_t>> FFree;
  size_t FBytes = 0;
};

} // namespace

void TSamplesRelease::operator()(uint8_t* samples) const {
  if (samples != nullptr)
    TSampleStore::Instance().Give(samples, Capacity);
}

void ReleaseSampleBuffers() { TSampleStore::Instance().Release(); }

TPlane::TPlane(int32_t width, int32_t height, int32_t stride)
    : Width(width), Height(height), Stride(stride > 0 ? stride : width) {
  const auto [samples, capacity] = TSampleStore::Instance().Take(size_t(Stride) * size_t(height));
  Samples = std::unique_ptr<uint8_t[], TSamplesRelease>(samples, TSamplesRelease{capacity});
}

} // namespace ldk
