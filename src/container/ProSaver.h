#pragma once
// The book container at the end of a book executable: a bounds-checked
// reader for the file, the two blob lookups and the group-blob walk, and the
// opener that reads both XML documents.
//
// Layout, read from the end of the file (all integers u32 little-endian):
//   ... blobs ... | book XML | Lb | project XML | Lp
// A blob is its bytes followed by their length L; the XML pair that names it
// holds pos_ = the offset just after the length field and size_ = L + 4.
//
// Every offset and length read from the file is checked against the file's
// real size before anything is read or allocated; a failed check raises an
// Exception that says what was wrong and where.
#include "book/MProjects.h"
#include "project/LdkProjects.h"
#include "settings/XmlText.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ldk {

// A byte range of the container file that has been checked to lie inside it.
struct TBlobRange {
  uint64_t Offset = 0;
  uint64_t Length = 0;
  uint64_t End() const { return Offset + Length; }
  bool operator==(const TBlobRange&) const = default;
};

// A read-only file whose reads are all checked against the size it had when
// it was opened.
class TFileReader {
public:
  explicit TFileReader(const std::string& fileName);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  const std::string& FileName() const { return FFileName; }
  uint64_t Size() const { return FSize; }

  // Raises unless length bytes at offset lie inside the file; what names the
  // data for the message.
  void CheckRange(uint64_t offset, uint64_t length, const std::string& what) const;
  // Checked reads.
  void ReadAt(uint64_t offset, void* buffer, size_t length, const std::string& what) const;
  uint32_t ReadU32(uint64_t offset, const std::string& what) const;
  std::string Read(const TBlobRange& range, const std::string& what) const;
  // The same into out, whose memory is reused when it is large enough.
  void ReadInto(const TBlobRange& range, std::string& out, const std::string& what) const;
  // Copies the range to fileName (created or replaced; a symbolic link there
  // is not followed) through a fixed-size buffer, so a large blob never
  // needs memory of its own size.
  void CopyToFile(const TBlobRange& range, const std::string& fileName, const std::string& what) const;

  // How many bytes CopyToFile moves at a time.
  static constexpr size_t CopyBufferSize = 64 * 1024;

private:
  std::string FFileName;
  int FHandle = -1;
  uint64_t FSize = 0;
};

// The blob lookups. limit is the end of the blob area (after opening, the
// first byte of the book XML); a blob must lie entirely in [0, limit). pos and
// size are the values of the XML pair, widened so that the signed pos_ of the
// background and the navigation bar arrives with its sign. what names the
// pair's owner for the message ("background", "page 3 search text").

// Length-field lookup: L is read at pos-4, the data are the L bytes before
// it. size is not used.
TBlobRange LengthFieldLookup(const TFileReader& file, uint64_t limit, int64_t pos, int64_t size,
                             const std::string& what);
// Size lookup: the data are the size-4 bytes starting at pos-size. The length
// field is not read.
TBlobRange SizeLookup(const TFileReader& file, uint64_t limit, int64_t pos, int64_t size,
                      const std::string& what);

// One record of a group blob: its type and its file's bytes.
struct TGroupRecord {
  uint32_t Type = 0;
  TBlobRange Data;
  bool operator==(const TGroupRecord&) const = default;
};

// Walks a group blob backwards from its end: the settings file "info.ini"
// first, then each record from the highest offset down until the cursor
// reaches the group's start S = pos - size. Every field must lie inside the
// group.
class TGroupWalk {
public:
  // Checks the group's bounds and reads the settings file's length.
  TGroupWalk(const TFileReader& file, uint64_t limit, int64_t pos, int64_t size, const std::string& what);

  const TBlobRange& Settings() const { return FSettings; }
  uint64_t Start() const { return FStart; }
  // The lowest byte walked so far: the first byte of the settings file, then
  // of each record's data.
  uint64_t Cursor() const { return FCursor; }
  // The next record below the cursor; false once the cursor has reached the
  // group's start. Raises for a record beyond TReadLimits::GroupRecords.
  bool Next(TGroupRecord& record);

private:
  const TFileReader* FFile;
  std::string FWhat;
  uint64_t FStart = 0;
  uint64_t FCursor = 0;
  TBlobRange FSettings;
  uint64_t FRecords = 0;
};

// Opens a book executable and reads both XML documents from its end, then
// holds the open file and the parsed objects for the unpacking (src/unpack).
class TProjectOpener {
public:
  TProjectOpener();
  ~TProjectOpener();
  TProjectOpener(const TProjectOpener&) = delete;
  TProjectOpener& operator=(const TProjectOpener&) = delete;

  // OpenFile, SplitProj and SplitMagProj. Every failure is raised; after
  // one, only destruction is meaningful.
  void Open(const std::string& fileName);
  // Opens fileName with fresh, empty models.
  void OpenFile(const std::string& fileName);
  // Reads the trailer and parses the project XML.
  void SplitProj();
  // Parses the book XML below the project XML; fixes the end of the blob
  // area.
  void SplitMagProj();

  // The blob lookups over the open file. Blobs must lie below the book XML.
  TBlobRange LengthFieldBlob(int64_t pos, int64_t size, const std::string& what) const;
  TBlobRange SizeBlob(int64_t pos, int64_t size, const std::string& what) const;
  TGroupWalk GroupBlob(int64_t pos, int64_t size, const std::string& what) const;

  // The open file; raises when none is open.
  const TFileReader& File() const;
  const std::string& FileName() const { return FFileName; }
  // The parsed models; empty before OpenFile. The unpacking only reads
  // them: what it wrote it returns (unpack/Landings.h).
  TLdkProject* Project() const { return FProject.get(); }
  TMBook* Book() const { return FBook.get(); }
  // The first byte of the project XML once SplitProj has read the trailer.
  uint64_t ProjectStart() const { return FProjectStart; }
  // The end of the blob area: the first byte of the book XML once
  // SplitMagProj has read it, 0 before.
  uint64_t BlobLimit() const { return FBlobLimit; }

private:
  std::string FFileName;
  std::unique_ptr<TFileReader> FFile;
  std::unique_ptr<TLdkProject> FProject;
  std::unique_ptr<TMBook> FBook;
  uint64_t FProjectStart = 0;
  uint64_t FBlobLimit = 0;
  // Reads an XML document of length bytes at offset after checking that it
  // starts like one.
  TXmlText ReadDocument(uint64_t offset, uint64_t length, const std::string& what) const;
};

// Writes bytes to fileName as CopyToFile writes a blob: created or
// replaced, a symbolic link there not followed, the same errors.
void WriteBlobFile(const std::string& fileName, const std::string& bytes);

// The same, piece by piece: the file is created at once, each Write adds to
// it, Close ends it (a writer destroyed without Close leaves what it wrote).
class TBlobFileWriter {
public:
  explicit TBlobFileWriter(const std::string& fileName);
  ~TBlobFileWriter();
  TBlobFileWriter(const TBlobFileWriter&) = delete;
  TBlobFileWriter& operator=(const TBlobFileWriter&) = delete;

  void Write(const char* data, size_t size);
  void Close();

private:
  std::string FFileName;
  int FHandle = -1;
};

// A file name taken from a container or a source folder, made safe to join
// to a folder: "\" becomes "/", empty and "." parts are dropped. Raises for a
// name that is blank, absolute, holds ":" (a drive or stream), climbs with
// "..", or ends in a separator (names no file). what names the setting for
// the message.
std::string SafeRelativeName(const std::string& name, const std::string& what);

} // namespace ldk
