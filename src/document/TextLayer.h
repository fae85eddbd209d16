#pragma once
// A page's words as runs of text, each with the box it stands in on the page
// (page units, y down), in reading order. A page whose words come with their
// boxes gives one run a word; a page that has only its text gets it flowed
// into lines over the page, one run a line.
#include <string>
#include <vector>

namespace ldk {

struct TTextRun {
  std::string Text; // UTF-8
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// text flowed over a page of width x height in lines of at most
// LineCharacters characters: paragraphs (line breaks) start new lines, words
// are kept whole (a word longer than a line is cut), runs of white space
// become one space. The lines share one height, at most a fortieth of the
// width, and fill at most the page's height. Invalid UTF-8 is replaced.
inline constexpr int LineCharacters = 60;
std::vector<TTextRun> FlowText(const std::string& text, double width, double height);

// text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

} // namespace ldk
