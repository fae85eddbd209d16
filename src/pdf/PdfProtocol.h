#pragma once
// The messages between Leafdeck and its PDF workers, over a stream socket:
// each message is a frame, a 4-byte little-endian length and that many
// bytes, which start with the message's kind. Every read of a frame is
// checked against the bytes it has, and every count against what those
// bytes could hold, before anything is allocated for it; a frame that is
// not whole and exact raises Exception("PDF worker message: …").
//
//   Leafdeck → worker: Open (path, password), Page (index, render).
//   worker → Leafdeck: Opened (the document), OpenFailed (reason, detail),
//                      PageDone (the page), PageFailed (index, message).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/PdfModel.h"

namespace ldk {

// The largest frame either side sends or takes: a page's JPEG at the
// largest picture size fits with room to spare.
constexpr uint32_t MaxPdfFrameBytes = uint32_t(256) << 20;

enum class TPdfMessageKind : uint8_t {
  Open = 1,
  Page = 2,
  Opened = 11,
  OpenFailed = 12,
  PageDone = 13,
  PageFailed = 14,
};

// Why a document could not be opened.
enum class TPdfOpenError : uint8_t {
  Unreadable = 1, // the file cannot be read (the detail is the system's reason)
  NotPdf,
  Damaged,
  NeedsPassword,
  WrongPassword,
  UnsupportedEncryption,
  NoPages,
};

struct TPdfOpenRequest {
  std::string Path;
  std::string Password;
};

struct TPdfPageRequest {
  int32_t Index = 0;
  TPdfRender Render;
};

struct TPdfOpenFailure {
  TPdfOpenError Reason = TPdfOpenError::Damaged;
  std::string Detail;
};

// One message of either side, as its kind and the one field it fills.
struct TPdfMessage {
  TPdfMessageKind Kind = TPdfMessageKind::Open;
  TPdfOpenRequest Open;
  TPdfPageRequest PageRequest;
  TPdfDocument Document;
  TPdfOpenFailure OpenFailure;
  TPdfPageResult Page; // PageDone, and PageFailed (index and failure)
};

// The whole frame (length included) of a message.
std::string EncodePdfOpen(const TPdfOpenRequest& request);
std::string EncodePdfPageRequest(const TPdfPageRequest& request);
std::string EncodePdfOpened(const TPdfDocument& document);
std::string EncodePdfOpenFailed(const TPdfOpenFailure& failure);
std::string EncodePdfPageDone(const TPdfPage& page);
std::string EncodePdfPageFailed(int32_t index, const std::string& failure);

// The length of the frame at the start of bytes, once its 4-byte length
// has arrived (else none). Raises for a length beyond MaxPdfFrameBytes.
std::optional<uint32_t> PdfFrameLength(std::string_view bytes);

// The message of one frame's payload (the bytes after its length).
TPdfMessage DecodePdfMessage(std::string_view payload);

} // namespace ldk
