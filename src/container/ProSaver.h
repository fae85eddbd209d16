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
#include "platform/MessageTarget.h"
#include "project/LdkProjects.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ldk {

struct TPagePictures;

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
  // Copies the range to fileName (created or replaced; a symbolic link there
  // is not followed) through a fixed-size buffer, so a large blob never
  // needs memory of its own size.
  void CopyToFile(const TBlobRange& range, const std::string& fileName, const std::string& what) const;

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
  // group's start.
  bool Next(TGroupRecord& record);

private:
  const TFileReader* FFile;
  std::string FWhat;
  uint64_t FStart = 0;
  uint64_t FCursor = 0;
  TBlobRange FSettings;
};

// Opens a book executable and reads both XML documents from its end, then
// holds the open file and the parsed objects for the unpacking steps.
class TProjectOpener {
public:
  // Stores the receiver of the caption, progress and done messages (may be
  // none); nothing is opened.
  explicit TProjectOpener(IMessageTarget* window);
  ~TProjectOpener();
  TProjectOpener(const TProjectOpener&) = delete;
  TProjectOpener& operator=(const TProjectOpener&) = delete;

  // Opens fileName, parses the project XML (then sends the caption message
  // with exetitle) and the book XML. Every failure is raised; after one, only
  // destruction is meaningful.
  void Open(const std::string& fileName);
  // The two halves of Open.
  void SplitProj();
  void SplitMagProj();

  // The blob lookups over the open file. Blobs must lie below the book XML.
  TBlobRange LengthFieldBlob(int64_t pos, int64_t size, const std::string& what) const;
  TBlobRange SizeBlob(int64_t pos, int64_t size, const std::string& what) const;
  TGroupWalk GroupBlob(int64_t pos, int64_t size, const std::string& what) const;
  // The end of the blob area: the first byte of the book XML once Open has
  // read it, 0 before.
  uint64_t BlobLimit() const { return FBlobLimit; }

  // Unpacking (ProSaverSplit.cpp): every resource into the work folder, the
  // steps in this order, with progress and done messages to Window. Every
  // failure is logged and raised; names from the container never leave the
  // work folder.
  void Split();
  void SplitProjBg();
  void SplitProjNavBtn();
  // One record of the walk, written under the name that its type's key has
  // in iniFile; a record without a name is dropped.
  void SplitNavBtnFile(TGroupWalk& walk, const std::string& iniFile);
  void SplitProjNavBarBg();
  void SplitNavBarFile(TGroupWalk& walk);
  void SplitPreloader();
  void SplitLogo();
  void SplitSearchFile();
  void SplitToc();
  void SplitBgSound();
  void SplitDownloadFiles();
  void SplitLanguageXMLs();
  void SplitPages();
  // All the work of the page at index but its progress message; its three
  // pictures come made (or failed) ahead from MakePagePictures.
  void SplitPage(int index, TMPage& page, TPagePictures& pictures);
  // The three pictures of the page at index, made from its large picture in
  // the container without writing anything; a failure is kept for the
  // page's turn. Safe to run for several pages at once on other threads
  // while the page step goes on.
  TPagePictures MakePagePictures(int index, const TMPage& page) const;
  // what names the element in messages.
  void SplitPageElement(TBasicVisualPageFileElement& element, const std::string& what = "page element");
  void SplitEngineFiles();
  // The info.ini key of a navigation-button record type; empty above 18.
  static std::string NavBtnKeyName(uint32_t type);

  std::unique_ptr<TLdkProject> Project;
  std::unique_ptr<TMBook> Book;
  std::string FileName;
  std::unique_ptr<TFileReader> Stream;
  // After opening: the first byte of the project XML; afterwards the
  // backward cursor of the group walks.
  uint32_t Cursor = 0;
  IMessageTarget* Window = nullptr;
  // Threads that make page pictures ahead of the page step: 0 for one per
  // processor core, 1 for none (each page's pictures are made in its turn).
  // Files, messages and log lines are the same, in the same order, either way.
  int PageWorkers = 0;

private:
  uint64_t FBlobLimit = 0;
  const TFileReader& OpenStream() const;
  // Reads an XML document of length bytes at offset after checking that it
  // starts like one.
  std::string ReadDocument(uint64_t offset, uint64_t length, const std::string& what) const;
};

// A file name taken from a container or a source folder, made safe to join
// to a folder: "\" becomes "/", empty and "." parts are dropped. Raises for a
// name that is blank, absolute, holds ":" (a drive or stream), climbs with
// "..", or ends in a separator (names no file). what names the setting for
// the message.
std::string SafeRelativeName(const std::string& name, const std::string& what);

} // namespace ldk
