/*
 * Passes a label's early lines straight to the sink and only counts the rest until Flush reports
 * them.
 */
#include "moviehost/MovieDiagnostics.h"

namespace ldk {

void TMovieDiagnostics::Add(const std::string& label, const std::string& text) {
  TKind& kind = FKinds[label];
  if (kind.Written < LinesPerKind) {
    ++kind.Written;
    FSink("[Movie]: " + label + ": " + text);
    // Equality holds just once per label, right after its 200th line.
    if (kind.Written == LinesPerKind)
      FSink("[Movie]: " + label + ": " + std::to_string(LinesPerKind) + " lines written; further ones are counted");
    return;
  }
  ++kind.Unwritten;
}

void TMovieDiagnostics::Flush() {
  for (auto& [label, kind] : FKinds) {
    if (kind.Unwritten == 0) continue;
    FSink("[Movie]: " + label + ": " + std::to_string(kind.Unwritten) + " further lines not written");
    // Written is not reset, so a label at its limit stays count-only.
    kind.Unwritten = 0;
  }
}

} // namespace ldk
