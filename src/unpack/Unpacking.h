#pragma once
// The unpacking: every resource of an open container into the work folder
// it is given under its fixed name (container/Layout.h), the
// three pictures derived from each page's large picture, and the caption,
// progress and done reports to a listener. Steps run in the order of the
// resource table (container/ResourceTable.h); every failure is logged and
// raised, but for a damaged page picture, which costs its page a notice and
// placeholders (PageStep.cpp); names from the container never leave the
// work folder.
#include "container/ProSaver.h"
#include "container/ResourceTable.h"
#include "unpack/BookDescription.h"
#include "unpack/Landings.h"
#include "unpack/UnpackListener.h"
#include "workfolder/WorkFolder.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ldk {

struct TPageWork;
struct TChapterFiles;
struct TPageFile;

class TUnpacking {
public:
  // Unpacks into folder, which lives as long as this; listener may be none.
  TUnpacking(const TWorkFolder& folder, IUnpackListener* listener);
  ~TUnpacking();
  TUnpacking(const TUnpacking&) = delete;
  TUnpacking& operator=(const TUnpacking&) = delete;

  // Opens the container at the end of fileName: the project XML, then the
  // caption, then the book XML. A book cut short (a program followed by
  // bytes that form no container) raises TNoBookError
  // (container/ContainerProbe.h).
  void Open(const std::string& fileName);

  // A step for each entry of the resource table, in its order, each
  // followed by its log line and progress report; then the page view's
  // files and description, and the done report. Returns what it wrote of
  // the pages' files. The models stay as the book gives them.
  const TLandings& Split();
  // One entry's step: its file (or group, or zip) copied out when the
  // entry's settings say it is there; for the pages, SplitPages.
  void SplitResource(const TResource& resource);
  void SplitPages();
  // The page view's own files of the pages after the first chapter
  // (unpack/BookDescription.h names them): a small picture and a thumbnail
  // from each page's large picture, its search text, its elements' files
  // and its download; and every chapter's files that only the page view
  // reads (the words files); made after every step, beside nothing of the
  // book's own. A file that cannot be made costs that file only, with one log line;
  // so does an element without a file. Progress goes to PageViewProgress.
  void SplitPageViewPages();
  // The page view's description of the book (unpack/BookDescription.h),
  // made from what the steps wrote, the book's own contents last.
  void WriteBookDescription();
  // The text of the book's contents file as SplitToc wrote it, "" for none.
  std::string ContentsFile() const;

  // Threads that make page pictures ahead of the page step: 0 for one per
  // processor core, 1 for none (each page's pictures are made in its turn).
  // Files, reports and log lines are the same, in the same order, either way.
  void SetPageWorkers(int workers) { FPageWorkers = workers; }

  const TProjectOpener& Opener() const { return FOpener; }
  const TLdkProject& Project() const;
  const TMBook& Book() const;
  // What Split wrote of the pages' files.
  const TLandings& Landings() const { return FLandings; }

  // Made ahead of a page's turn, on any thread, without writing anything:
  // the page's large picture read once, the form of its thumbnail, its three
  // pictures (or what failed).
  TPageWork MakePageWork(int index, const TMPage& page) const;

private:
  const TWorkFolder& FFolder;
  TProjectOpener FOpener;
  IUnpackListener* FListener;
  int FPageWorkers = 0;
  // What the pages write, while the page step runs.
  const TChapterFiles* FChapter = nullptr;
  // What the steps wrote of the pages' files, page by page.
  TLandings FLandings;
  // The files the book's elements share, known before the first step.
  std::unique_ptr<TBookFiles> FBookFiles;
  // The element carries no file, nor names one the book carries: the page
  // view leaves it out.
  bool WithoutFile(const TBasicVisualPageElement& element, int index) const;
  // Makes files/pageview/ and the given folders below it, ours alone.
  void MakePageViewFolders(const std::vector<std::string>& below);
  // Buffers of large pictures already written, for the next pages' bytes:
  // memory that has been touched once costs no page faults again.
  mutable std::mutex FBuffersLock;
  mutable std::vector<std::string> FBuffers;
  std::string TakeBuffer() const;
  void GiveBuffer(std::string buffer) const;

  void CopyBlob(const TBlobRange& blob, const std::string& target, const std::string& what);
  void SplitResourceFile(const TResource& resource);
  void SplitGroup(const TResource& resource, const TDeclaredObject& holder);
  void SplitPage(int index, const TMPage& page, TPageWork& work);
  // A notice to the listener, and its line in the log.
  void Say(const std::string& notice);
  // Copies a file of the page at index of the first chapter to where the
  // page step puts it; returns where, relative to files/.
  std::string CopyPageFile(int index, const TPageFile& file);
  // One file of the page at index of the first chapter: copied when the
  // container carries it, and its landing kept; a file whose failure costs
  // that file only is logged instead.
  void SplitPageFile(int index, const TPageFile& file);
};

} // namespace ldk
