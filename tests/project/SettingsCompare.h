/*
 * Walks two settings trees in step and turns mismatches into lines of text. SettingDifferences
 * starts with an empty path; CollectDifferences recurses through nested objects and list items,
 * extends the path and appends to one shared vector. The lines follow the order of a's settings,
 * and an empty result means no difference outside the skipped paths.
 */
#pragma once
// Setting-by-setting comparison of two settings trees, for tests of both
// settings families.
#include "settings/DeclaredSettings.h"

#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace ldk::test {

inline std::string ValueText(const TSettingValue& value) {
  std::ostringstream out;
  // Seventeen significant digits keep unequal doubles apart in the text; the default six would
  // print 0.1 and 0.10000001 alike.
  out.precision(17);
  std::visit([&](const auto& v) { out << v; }, value);
  return out.str();
}

// One line per difference: "path: left != right". Settings named in skip
// (by their full path, e.g. "navbtn.download") are not compared.
inline void CollectDifferences(const TDeclaredObject& a, const TDeclaredObject& b, const std::string& path,
                               const std::set<std::string>& skip, std::vector<std::string>& out) {
  // The loop below applies a's setting accessors to b as well, so both must be of one class.
  if (std::string(a.ClassName()) != b.ClassName()) {
    out.push_back(path + ": class " + a.ClassName() + " != " + b.ClassName());
    return;
  }
  for (const TSettingInfo& s : a.Settings()) {
    const std::string here = path.empty() ? s.Name : path + "." + s.Name;
    // Skipping an object or a list drops everything beneath it too.
    if (skip.count(here)) continue;
    if (s.Kind == TSettingKind::Object) {
      CollectDifferences(s.Object(a), s.Object(b), here, skip, out);
    } else if (s.Kind == TSettingKind::List) {
      const TDeclaredList& la = s.List(a);
      const TDeclaredList& lb = s.List(b);
      // Items are paired by index, so unequal counts give one line and no item lines.
      if (la.Count() != lb.Count()) {
        out.push_back(here + ": " + std::to_string(la.Count()) + " items != " + std::to_string(lb.Count()));
        continue;
      }
      for (int i = 0; i < la.Count(); ++i)
        CollectDifferences(*la.ItemAt(i), *lb.ItemAt(i), here + "[" + std::to_string(i) + "]", skip, out);
    } else {
      const TSettingValue va = s.Value(a);
      const TSettingValue vb = s.Value(b);
      if (va != vb) out.push_back(here + ": " + ValueText(va) + " != " + ValueText(vb));
    }
  }
}

inline std::vector<std::string> SettingDifferences(const TDeclaredObject& a, const TDeclaredObject& b,
                                                   const std::set<std::string>& skip = {}) {
  std::vector<std::string> out;
  CollectDifferences(a, b, "", skip, out);
  return out;
}

} // namespace ldk::test
