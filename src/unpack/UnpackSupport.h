#pragma once
// Small pieces the unpacking steps share: where files land and the checks
// on the way, the error boundary.
#include "container/PageFileTable.h"
#include "container/ProSaver.h"
#include "swf/uBitsEngine.h"
#include "workfolder/WorkFolder.h"

#include <cstdint>
#include <exception>
#include <string>

namespace ldk {

// A blob of the container read as a stream, piece by piece; what names it
// in the messages of failed reads.
class TBlobByteStream : public TByteStream {
public:
  TBlobByteStream(const TFileReader& file, const TBlobRange& range, std::string what)
      : FFile(file), FRange(range), FWhat(std::move(what)) {}
  uint64_t Size() const override { return FRange.Length; }
  uint64_t Position() const override { return FPosition; }
  void Seek(uint64_t position) override { FPosition = position; }
  size_t Read(void* buffer, size_t count) override;

private:
  const TFileReader& FFile;
  TBlobRange FRange;
  std::string FWhat;
  uint64_t FPosition = 0;
};

// path, which lies below the work root of folder, after checking that no
// part of it below the root is a symbolic link: a link there (whoever put
// it there) would take the write out of the work folder. The final part is
// opened without following links as well, so nothing slips in between.
// name and what name the setting in the message.
std::string CheckedTarget(const TWorkFolder& folder, const std::string& path, const std::string& name,
                          const std::string& what);

// A fixed name of ours, relative to files/ of folder, as an absolute path.
std::string FixedTarget(const TWorkFolder& folder, const std::string& relative);

// Both halves of an error boundary: the line with the scope in folder's
// log, then a new error that carries the same message.
[[noreturn]] void Rethrow(const TWorkFolder& folder, const char* scope, const std::exception& e);

} // namespace ldk
