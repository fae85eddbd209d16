/*
 * Reads a book container backwards from the end of its file and copies byte ranges out of it.
 * TProjectOpener parses the project XML at the trailer, then the book XML just below it, whose
 * first byte becomes the limit of the blob area. The lookups turn a pos_/size_ pair into a
 * TBlobRange, which TFileReader reads into memory or copies to a file. The order matters:
 * SplitMagProj starts from the FProjectStart that SplitProj found, and while FBlobLimit is still 0
 * the lookups refuse every pair.
 */
#include "container/ProSaver.h"

#include "settings/ReadLimits.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

namespace {

[[noreturn]] void Invalid(const std::string& detail) { throw Exception("Invalid container: " + detail); }

// The two overloads keep the sign of a pos_ and the full range of an offset in messages. A plain
// int argument would be ambiguous between them and needs a cast.
std::string Num(int64_t value) { return std::to_string(value); }
std::string Num(uint64_t value) { return std::to_string(value); }

// Writes all of length bytes or fails; short writes are retried.
void WriteAll(int handle, const char* data, size_t length, const std::string& fileName) {
  while (length > 0) {
    ssize_t n = ::write(handle, data, length);
    if (n < 0) {
      // A signal came before any byte was written, so the same range is tried again.
      if (errno == EINTR) continue;
      throw Exception("Cannot write file \"" + fileName + "\": " + std::strerror(errno));
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// Owns a descriptor for the length of a scope, so that an exception closes it on the way out.
// After Release the holder has -1 and the caller must close the descriptor.
class TFileHandle {
public:
  explicit TFileHandle(int handle) : FHandle(handle) {}
  ~TFileHandle() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return FHandle; }
  int Release() {
    int h = FHandle;
    FHandle = -1;
    return h;
  }

private:
  int FHandle;
};

// The common checks of every lookup: the pair's end lies above the start of
// the file and inside the blob area.
void CheckPairEnd(uint64_t limit, int64_t pos, const std::string& what) {
  // The sign is tested before the cast below, which would turn -1 into 18446744073709551615 and
  // report it as beyond the end. A pos equal to limit is allowed, because pos_ is the offset just
  // after the length field: with limit 1000, the last blob's field fills bytes 996 to 999.
  if (pos <= 0) Invalid(what + " pos_ " + Num(pos) + " lies at or below the start of the file");
  if (static_cast<uint64_t>(pos) > limit)
    Invalid(what + " pos_ " + Num(pos) + " lies beyond the end of the blob data at offset " + Num(limit));
}

// size_ must cover the length field and must not reach below the file's start.
void CheckPairSize(int64_t pos, int64_t size, const std::string& what) {
  // After both tests 4 <= size <= pos holds, and the callers rely on it when they cast pos - size
  // and size - 4 to unsigned. A size of 4 is an empty blob.
  if (size < 4) Invalid(what + " size_ " + Num(size) + " is smaller than its 4-byte length field");
  if (size > pos)
    Invalid(what + " size_ " + Num(size) + " exceeds its pos_ " + Num(pos) + ", so it would start before the file");
}

} // namespace

// ---------------------------------------------------------------------------
// TFileReader

TFileReader::TFileReader(const std::string& fileName) : FFileName(fileName) {
  // Non-blocking, so that a named pipe given by mistake cannot hang the
  // caller: it is refused below, as everything but a regular file is.
  TFileHandle handle(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (handle.Get() < 0) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  struct stat st {};
  // Asked of the open descriptor, not of the name, so the type and size belong to the very file
  // that is read later.
  if (::fstat(handle.Get(), &st) != 0)
    throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw Exception("Cannot open file \"" + fileName + "\": not a regular file");
  FSize = static_cast<uint64_t>(st.st_size);
  // Handed over last: the destructor does not run for a constructor that throws, so until here the
  // local handle must be the one to close the file.
  FHandle = handle.Release();
}

TFileReader::~TFileReader() {
  if (FHandle >= 0) ::close(FHandle);
}

void TFileReader::CheckRange(uint64_t offset, uint64_t length, const std::string& what) const {
  // Written with a subtraction because offset + length could wrap around. In a file of 100 bytes,
  // 10 bytes at offset 90 pass and 11 do not; 0 bytes at offset 100 pass.
  if (offset > FSize || length > FSize - offset)
    Invalid(what + " (" + Num(length) + " bytes at offset " + Num(offset) + ") passes the end of the file at " +
            Num(FSize));
}

void TFileReader::ReadAt(uint64_t offset, void* buffer, size_t length, const std::string& what) const {
  CheckRange(offset, length, what);
  char* out = static_cast<char*>(buffer);
  while (length > 0) {
    // pread takes its own offset and leaves the descriptor's position alone, so no read depends on
    // the one before it. It may return fewer bytes than asked for; the loop then goes on after
    // them.
    ssize_t n = ::pread(FHandle, out, length, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("Cannot read file \"" + FFileName + "\": " + std::strerror(errno));
    }
    // The file shrank after it was opened.
    if (n == 0) Invalid(what + " ends early: the file stops at offset " + Num(offset));
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
}

uint32_t TFileReader::ReadU32(uint64_t offset, const std::string& what) const {
  unsigned char b[4];
  ReadAt(offset, b, 4, what);
  // Put together byte by byte, so the result does not depend on the machine's byte order: 10 01 00
  // 00 (hex) gives 272. The casts come before the shifts, since a high byte shifted by 24 would
  // not fit a signed int.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void TFileReader::ReadInto(const TBlobRange& range, std::string& out, const std::string& what) const {
  // Checked before the allocation, so a bad length never costs memory.
  CheckRange(range.Offset, range.Length, what);
  // From here on out has its new length, so after a failed read its content is not to be used. A
  // range refused above leaves out as it was.
  out.resize(static_cast<size_t>(range.Length));
  ReadAt(range.Offset, out.data(), out.size(), what);
}

std::string TFileReader::Read(const TBlobRange& range, const std::string& what) const {
  // Checked before the allocation, so a bad length never costs memory.
  CheckRange(range.Offset, range.Length, what);
  std::string data(static_cast<size_t>(range.Length), '\0');
  ReadAt(range.Offset, data.data(), data.size(), what);
  return data;
}

namespace {

int CreateBlobFile(const std::string& fileName) {
  // An existing file is emptied at once. With O_NOFOLLOW a symbolic link at the name itself makes
  // the open fail; the link is not replaced.
  int handle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (handle < 0) throw Exception("Cannot create file \"" + fileName + "\": " + std::strerror(errno));
  return handle;
}

void CloseBlobFile(TFileHandle& out, const std::string& fileName) {
  // The result of close counts, since some file systems report a failed write only here. Release
  // comes first, so the handle's destructor does not close the same number again when this throws.
  if (::close(out.Release()) != 0)
    throw Exception("Cannot write file \"" + fileName + "\": " + std::strerror(errno));
}

} // namespace

void WriteBlobFile(const std::string& fileName, const std::string& bytes) {
  TBlobFileWriter out(fileName);
  out.Write(bytes.data(), bytes.size());
  out.Close();
}

TBlobFileWriter::TBlobFileWriter(const std::string& fileName)
    : FFileName(fileName), FHandle(CreateBlobFile(fileName)) {}

TBlobFileWriter::~TBlobFileWriter() {
  if (FHandle >= 0) ::close(FHandle);
}

void TBlobFileWriter::Write(const char* data, size_t size) {
  // Without this test a Write after Close would reach the system with -1 and report only a bad
  // descriptor.
  if (FHandle < 0) throw Exception("Cannot write file \"" + FFileName + "\": it is closed");
  WriteAll(FHandle, data, size, FFileName);
}

void TBlobFileWriter::Close() {
  // A second Close does nothing, and neither does one after a Close that failed.
  if (FHandle < 0) return;
  TFileHandle out(FHandle);
  // Cleared before the close that may throw, so that the writer's destructor does not close the
  // descriptor a second time.
  FHandle = -1;
  CloseBlobFile(out, FFileName);
}

void TFileReader::CopyToFile(const TBlobRange& range, const std::string& fileName, const std::string& what) const {
  // Checked before the target is created, so a bad range leaves a file already there untouched. A
  // failure later on leaves a partly written one.
  CheckRange(range.Offset, range.Length, what);
  TFileHandle out(CreateBlobFile(fileName));
  constexpr size_t BufferSize = CopyBufferSize;
  // No larger than the range, so small blobs take little memory. A range of 150000 bytes goes in
  // pieces of 65536, 65536 and 18928; an empty range just creates an empty file.
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(BufferSize, range.Length)));
  uint64_t offset = range.Offset;
  uint64_t left = range.Length;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(BufferSize, left));
    ReadAt(offset, buffer.data(), n, what);
    WriteAll(out.Get(), buffer.data(), n, fileName);
    offset += n;
    left -= n;
  }
  CloseBlobFile(out, fileName);
}

// ---------------------------------------------------------------------------
// Lookups

TBlobRange LengthFieldLookup(const TFileReader& file, uint64_t limit, int64_t pos, int64_t /*size*/,
                             const std::string& what) {
  limit = std::min(limit, file.Size());
  CheckPairEnd(limit, pos, what);
  const uint64_t end = static_cast<uint64_t>(pos);
  // A pos of 1 to 3 passes the check above, but end - 4 would wrap around.
  if (end < 4) Invalid(what + " pos_ " + Num(pos) + " leaves no room for its 4-byte length field");
  const uint64_t length = file.ReadU32(end - 4, what + " length field");
  if (length > end - 4)
    Invalid(what + " length " + Num(length) + " at offset " + Num(end - 4) + " exceeds the " + Num(end - 4) +
            " bytes before it");
  // With pos 1000 the field is read at 996; if it holds 200, the data start at 796 and end where
  // the field begins.
  return TBlobRange{end - 4 - length, length};
}

TBlobRange SizeLookup(const TFileReader& file, uint64_t limit, int64_t pos, int64_t size, const std::string& what) {
  limit = std::min(limit, file.Size());
  CheckPairEnd(limit, pos, what);
  CheckPairSize(pos, size, what);
  // With pos 1000 and size 204 this gives offset 796 and length 200, the same range as
  // LengthFieldLookup when the stored length agrees. Neither subtraction can wrap after
  // CheckPairSize.
  return TBlobRange{static_cast<uint64_t>(pos - size), static_cast<uint64_t>(size - 4)};
}

// ---------------------------------------------------------------------------
// TGroupWalk

TGroupWalk::TGroupWalk(const TFileReader& file, uint64_t limit, int64_t pos, int64_t size, const std::string& what)
    : FFile(&file), FWhat(what) {
  // The walk keeps a pointer to file, so the reader must outlive it.
  limit = std::min(limit, file.Size());
  CheckPairEnd(limit, pos, what);
  CheckPairSize(pos, size, what);
  const uint64_t end = static_cast<uint64_t>(pos);
  FStart = end - static_cast<uint64_t>(size);
  const uint64_t length = file.ReadU32(end - 4, what + " settings file length");
  // Cannot wrap, since size is at least 4. With pos 1000 and size 500 the group starts at 500 and
  // the room is 496; a length of 100 puts the settings file at 896, where the cursor then stands.
  const uint64_t room = end - 4 - FStart;
  if (length > room)
    Invalid(what + " settings file length " + Num(length) + " at offset " + Num(end - 4) + " exceeds the " +
            Num(room) + " bytes left in the group");
  FSettings = TBlobRange{end - 4 - length, length};
  FCursor = FSettings.Offset;
}

bool TGroupWalk::Next(TGroupRecord& record) {
  // Tested before the record limit, so a group of exactly GroupRecords records still ends
  // normally.
  if (FCursor <= FStart) return false;
  if (FRecords == TReadLimits::GroupRecords)
    Invalid(FWhat + " holds more than the " + Num(TReadLimits::GroupRecords) + " records Leafdeck reads");
  ++FRecords;
  const uint64_t room = FCursor - FStart;
  if (room < 8)
    Invalid(FWhat + " record at offset " + Num(FCursor) + " has " + Num(room) +
            " bytes above the group start, too few for its 8-byte header");
  // A record is its data, then its type, then its length, read from the top down. With the cursor
  // at 896 the length is at 892 and the type at 888; a length of 50 puts the data at 838, the next
  // cursor. Even an empty record takes 8 bytes, so the walk cannot stand still.
  const uint64_t length = FFile->ReadU32(FCursor - 4, FWhat + " record length");
  const uint32_t type = FFile->ReadU32(FCursor - 8, FWhat + " record type");
  if (length > room - 8)
    Invalid(FWhat + " record length " + Num(length) + " at offset " + Num(FCursor - 4) + " exceeds the " +
            Num(room - 8) + " bytes left in the group");
  // Set only after every check, so a record that is refused changes neither the caller's record
  // nor the cursor.
  record.Type = type;
  record.Data = TBlobRange{FCursor - 8 - length, length};
  FCursor = record.Data.Offset;
  return true;
}

// ---------------------------------------------------------------------------
// TProjectOpener

TProjectOpener::TProjectOpener() = default;

TProjectOpener::~TProjectOpener() = default;

void TProjectOpener::Open(const std::string& fileName) {
  OpenFile(fileName);
  SplitProj();
  SplitMagProj();
}

void TProjectOpener::OpenFile(const std::string& fileName) {
  FFileName = fileName;
  // The previous reader and its offsets go first: if the new file cannot be opened, File() raises
  // instead of serving the old book.
  FFile.reset();
  FBlobLimit = 0;
  FProjectStart = 0;
  FFile = std::make_unique<TFileReader>(fileName);
  FBook = std::make_unique<TMBook>(nullptr);
  FProject = std::make_unique<TLdkProject>(nullptr);
}

void TProjectOpener::SplitProj() {
  const TFileReader& file = File();
  const uint64_t size = file.Size();
  // Two length fields at least.
  if (size < 8) Invalid("the file of " + Num(size) + " bytes is too short for a trailer");
  // Every offset of a container is a 32-bit number.
  if (size > uint64_t(UINT32_MAX) + 1)
    Invalid("the file of " + Num(size) + " bytes is larger than the 4294967296 bytes a container can address");
  const uint64_t length = file.ReadU32(size - 4, "project XML length");
  if (length > size - 4)
    Invalid("project XML length " + Num(length) + " exceeds the " + Num(size - 4) + " bytes before the trailer");
  // In a file of 10000 bytes the length is read at 9996; if it holds 1500, the project XML starts
  // at 8496.
  const uint64_t start = size - 4 - length;
  FProjectStart = start;
  TXmlText text = ReadDocument(start, length, "project XML");
  try {
    FProject->LoadFromStream(text);
  } catch (const TLimitError& e) {
    // Raised again so that a document over a reading limit gets the "Invalid container" message.
    // Other exceptions pass through unchanged.
    Invalid(MessageOf(e));
  }
}

void TProjectOpener::SplitMagProj() {
  const TFileReader& file = File();
  const uint64_t projectStart = FProjectStart;
  if (projectStart < 4)
    Invalid("no room for the book XML length below the project XML at offset " + Num(projectStart));
  const uint64_t length = file.ReadU32(projectStart - 4, "book XML length");
  if (length > projectStart - 4)
    Invalid("book XML length " + Num(length) + " exceeds the " + Num(projectStart - 4) +
            " bytes before the project XML");
  // With the project XML at 8496 the length is read at 8492; if it holds 3000, the book XML starts
  // at 5492, and blobs must end at or below that offset.
  const uint64_t start = projectStart - 4 - length;
  TXmlText text = ReadDocument(start, length, "book XML");
  try {
    FBook->LoadFromStream(text);
  } catch (const TLimitError& e) {
    Invalid(MessageOf(e));
  }
  // Set only once the book XML has been parsed, so a failure before this leaves the lookups
  // closed.
  FBlobLimit = start;
}

const TFileReader& TProjectOpener::File() const {
  if (!FFile) throw Exception("No book file is open");
  return *FFile;
}

TXmlText TProjectOpener::ReadDocument(uint64_t offset, uint64_t length, const std::string& what) const {
  const TFileReader& file = File();
  if (length == 0) Invalid(what + " length 0 at offset " + Num(offset) + ": the file carries no book");
  // A file without a container (or with bytes behind it) yields some length
  // into arbitrary data; look at the start before reading the whole range.
  unsigned char head[256];
  const size_t headLength = static_cast<size_t>(std::min<uint64_t>(sizeof head, length));
  file.ReadAt(offset, head, headLength, what);
  size_t i = 0;
  // A UTF-16 document is known by its byte order mark and skips the test for "<", since its
  // characters are not single bytes.
  const bool utf16 = headLength >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
  if (headLength >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
  while (i < headLength && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  // Blank only if the head is the whole document. A longer one that starts with 256 bytes of white
  // space is left to the parser.
  const bool blank = i >= headLength && headLength == length;
  if (!utf16 && (blank || (i < headLength && head[i] != '<')))
    Invalid("no " + what + " at offset " + Num(offset) + " (" + Num(length) +
            " bytes): the file carries no book, or bytes follow its container");
  // Checked before the document is read into memory.
  if (length > TReadLimits::XmlDocumentBytes)
    Invalid(what + " of " + Num(length) + " bytes exceeds the " + Num(TReadLimits::XmlDocumentBytes >> 20) +
            " MiB Leafdeck reads");
  // Checked before the allocation, so a bad length never costs memory.
  file.CheckRange(offset, length, what);
  TXmlText text(static_cast<size_t>(length));
  file.ReadAt(offset, text.Data(), text.Size(), what);
  return text;
}

TBlobRange TProjectOpener::LengthFieldBlob(int64_t pos, int64_t size, const std::string& what) const {
  return LengthFieldLookup(File(), FBlobLimit, pos, size, what);
}

TBlobRange TProjectOpener::SizeBlob(int64_t pos, int64_t size, const std::string& what) const {
  return SizeLookup(File(), FBlobLimit, pos, size, what);
}

// The walk points at this opener's reader, so it must not be used after the next OpenFile or the
// opener's end.
TGroupWalk TProjectOpener::GroupBlob(int64_t pos, int64_t size, const std::string& what) const {
  return TGroupWalk(File(), FBlobLimit, pos, size, what);
}

// ---------------------------------------------------------------------------
// Names

std::string SafeRelativeName(const std::string& name, const std::string& what) {
  auto fail = [&](const std::string& reason) -> void {
    throw Exception("Invalid file name \"" + name + "\" (" + what + "): " + reason);
  };
  // Comes before path.front() and path.back() below, which need at least one character.
  if (IsBlank(name)) fail("the name is blank");
  if (name.find('\0') != std::string::npos) fail("the name holds a NUL character");
  if (name.find(':') != std::string::npos) fail("a drive or stream name (\":\") is not allowed");
  std::string path = name;
  // Done before the tests for separators and "..", so that "\x" counts as absolute and "a\..\b" is
  // seen to climb.
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.front() == '/') fail("absolute paths are not allowed");
  if (path.back() == '/') fail("the name ends in a separator and names no file");
  std::string result;
  size_t start = 0;
  // Takes the name part by part: "a\.\b//c.txt" becomes "a/b/c.txt". The last part sets start to
  // one past the size, which ends the loop.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    // Only a whole part counts, so "a..b" is allowed. "a/../b" is refused although it would stay
    // inside the folder.
    if (part == "..") fail("\"..\" would leave the folder");
    if (!part.empty() && part != ".") {
      if (!result.empty()) result += '/';
      result += part;
    }
    start = slash + 1;
  }
  // Reached by names such as "." or "./.", which pass every test above but have no part left.
  if (result.empty()) fail("the name names no file");
  return result;
}

} // namespace ldk
