#pragma once
// The unpacking: every resource of an open container into the work folder
// of the current session under its fixed name (container/Layout.h), the
// three pictures derived from each page's large picture, and the caption,
// progress and done reports to a listener. Steps run in the order of the
// resource table (container/ResourceTable.h); every failure is logged and
// raised, but for a damaged page picture, which costs its page a notice and
// placeholders (PageStep.cpp); names from the container never leave the
// work folder.
#include "container/ProSaver.h"
#include "container/ResourceTable.h"
#include "unpack/BookDescription.h"
#include "unpack/UnpackListener.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ldk {

struct TPageWork;
struct TChapterFiles;
struct TPagePair;

class TUnpacking {
public:
  // listener may be none.
  explicit TUnpacking(IUnpackListener* listener);
  ~TUnpacking();
  TUnpacking(const TUnpacking&) = delete;
  TUnpacking& operator=(const TUnpacking&) = delete;

  // Opens the container at the end of fileName: the project XML, then the
  // caption, then the book XML. A book cut short (a program followed by
  // bytes that form no container) raises TNoBookError
  // (container/ContainerProbe.h).
  void Open(const std::string& fileName);

  // A step for each entry of the resource table, in its order, each
  // followed by its log line and progress report; then the done report.
  void Split();
  // One entry's step: its file (or group, or zip) copied out when the
  // entry's settings say it is there; for the pages, SplitPages.
  void SplitResource(const TResource& resource);
  void SplitPages();
  // The page view's own files of the pages after the first chapter
  // (unpack/BookDescription.h names them): a small picture and a thumbnail
  // from each page's large picture, its search text, its elements' files
  // and its download; and every chapter's words files (pageview/words/);
  // made after every step, beside nothing of the book's own. A file that cannot be made costs that file only, with one log line;
  // so does an element without a file. Progress goes to PageViewProgress.
  void SplitPageViewPages();
  // The page view's description of the book (unpack/BookDescription.h),
  // made before the first step, without the files the steps could not make.
  void WriteBookDescription(TDeflatedText& description);

  // Threads that make page pictures ahead of the page step: 0 for one per
  // processor core, 1 for none (each page's pictures are made in its turn).
  // Files, reports and log lines are the same, in the same order, either way.
  void SetPageWorkers(int workers) { FPageWorkers = workers; }

  const TProjectOpener& Opener() const { return FOpener; }
  TLdkProject& Project() const;
  TMBook& Book() const;

  // Made ahead of a page's turn, on any thread, without writing anything:
  // the page's large picture read once, the form of its thumbnail, its three
  // pictures (or what failed).
  TPageWork MakePageWork(int index, const TMPage& page) const;

private:
  TProjectOpener FOpener;
  IUnpackListener* FListener;
  int FPageWorkers = 0;
  // What the pages write, while the page step runs.
  const TChapterFiles* FChapter = nullptr;
  // Pages whose picture cannot be decoded, shown by placeholders.
  std::vector<int> FPlaceholderPages;
  // The page view's files that could not be made: the later chapters' own,
  // and the first chapter's page downloads.
  TPageViewGaps FPageViewGaps;
  // The files the book's elements share, known before the first step.
  std::unique_ptr<TBookFiles> FBookFiles;
  // The element carries no file, nor names one the book carries: the page
  // view leaves it out.
  bool WithoutFile(const TBasicVisualPageFileElement& element) const;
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
  void SplitPage(int index, TMPage& page, TPageWork& work);
  // A notice to the listener, and its line in the log.
  void Say(const std::string& notice);
  // Copies a file of the page at index of the first chapter to where the
  // page step puts it; returns its path.
  std::string CopyPageFile(int index, const TPagePair& pair);
};

} // namespace ldk
