/*
 * Turns plain text into line boxes laid over a page. FlowText repairs the UTF-8 first, because the
 * counting and cutting in Wrap step through characters with GLib calls that expect valid input.
 * Wrap gathers words into lines, and FlowText stacks these from the top margin down, with one line
 * height chosen from their number.
 */
#include "document/TextLayer.h"

#include <glib.h>

#include <algorithm>

namespace ldk {

namespace {

// The code points of a valid UTF-8 string.
size_t Characters(const std::string& text) {
  return static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

// The first count characters of word, as bytes.
size_t BytesOf(const std::string& word, size_t count) {
  const char* start = word.data();
  // count must not exceed the characters in word, as GLib does not check for the end here.
  const char* end = g_utf8_offset_to_pointer(start, static_cast<glong>(count));
  return static_cast<size_t>(end - start);
}

bool IsSpace(const std::string& text, size_t at) {
  const char c = text[at];
  return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// The lines of text, wrapped.
std::vector<std::string> Wrap(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  size_t lineChars = 0;
  auto endLine = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
    lineChars = 0;
  };
  auto addWord = [&](std::string word) {
    size_t chars = Characters(word);
    while (chars > 0) {
      // The 1 is the joining space: after 54 characters a word of 5 still fits (60), one of 6
      // starts a new line.
      if (lineChars > 0 && lineChars + 1 + chars > static_cast<size_t>(LineCharacters)) endLine();
      // A word of 130 characters gives two full lines here, and its last 10 start a line that
      // later words can join.
      if (lineChars == 0 && chars > static_cast<size_t>(LineCharacters)) {
        const size_t cut = BytesOf(word, LineCharacters);
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
        chars -= LineCharacters;
        continue;
      }
      if (lineChars > 0) {
        line += ' ';
        ++lineChars;
      }
      line += word;
      lineChars += chars;
      break;
    }
  };
  std::string word;
  // One step past the end flushes the last word.
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const bool lineBreak = !end && (text[i] == '\n' || text[i] == '\r');
    if (end || lineBreak || IsSpace(text, i)) {
      if (!word.empty()) addWord(word);
      word.clear();
      if (lineBreak) {
        // CR LF is one break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        endLine();
      }
      continue;
    }
    word += text[i];
  }
  endLine();
  return lines;
}

} // namespace

std::string ValidUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

std::vector<TTextRun> FlowText(const std::string& text, double width, double height) {
  std::vector<TTextRun> runs;
  // Written as a negation so that NaN sizes also give no runs.
  if (!(width > 0 && height > 0)) return runs;
  const std::vector<std::string> lines = Wrap(ValidUtf8(text));
  if (lines.empty()) return runs;
  const double margin = width / 20;
  // The margin follows the width, so a wide, low page needs a positive floor.
  const double usable = std::max(height - 2 * margin, height / 2);
  // At 600 x 800 the margin is 30 and 740 are usable: up to 49 lines are 15 high, 100 lines shrink
  // to 7.4.
  const double lineHeight = std::min(width / 40, usable / static_cast<double>(lines.size()));
  // A full line spans the page between its margins; shorter ones in
  // proportion to their characters.
  const double charWidth = (width - 2 * margin) / LineCharacters;
  double top = margin;
  for (const std::string& line : lines) {
    const double chars = static_cast<double>(std::max<size_t>(1, Characters(line)));
    runs.push_back({line, margin, top, charWidth * chars, lineHeight});
    top += lineHeight;
  }
  return runs;
}

} // namespace ldk
