#pragma once
// A PDF file read back for tests, with qpdf: its pages' sizes, pictures and
// links, its outline and its document information; the text of a page with
// poppler's pdftotext.
#include <string>
#include <vector>

namespace ldk::test {

struct TReadLink {
  double Left = 0, Bottom = 0, Right = 0, Top = 0; // points, PDF's y up
  int Page = 0;                                    // from 1; 0 for none
  std::string Uri;
};

struct TReadPicture {
  std::string Filter; // "/DCTDecode", "/FlateDecode", ...
  int Width = 0, Height = 0;
  std::string Bytes;   // the stream as stored (undecoded)
  std::string Decoded; // its pixels where qpdf decodes the filter (not DCT)
};

struct TReadPage {
  double Width = 0, Height = 0; // points
  // Its pictures but those of one pixel (plain colours painted as pictures).
  std::vector<TReadPicture> Pictures;
  std::vector<TReadLink> Links;
  // The base names of the fonts its resources name ("ABCDEF+DejaVuSans").
  std::vector<std::string> Fonts;
};

struct TReadOutlineEntry {
  std::string Title;
  int Page = 0; // from 1
  int Level = 0;
  bool operator==(const TReadOutlineEntry&) const = default;
};

struct TReadPdf {
  std::vector<TReadPage> Pages;
  std::vector<TReadOutlineEntry> Outline;
  std::string Title, Author, Subject, Keywords, Creator;
};

// Reads path; raises when qpdf cannot.
TReadPdf ReadPdf(const std::string& path);

// The words of page (from 1) as pdftotext gives them, white space made
// single spaces and trimmed.
std::string PdfPageText(const std::string& path, int page);

// A word of a page where pdftotext finds it, in points from the page's
// top-left corner.
struct TReadWord {
  std::string Text;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
std::vector<TReadWord> PdfPageWords(const std::string& path, int page);

// What `qpdf --check` says of path; empty when it finds nothing wrong.
std::string PdfProblems(const std::string& path);

} // namespace ldk::test
