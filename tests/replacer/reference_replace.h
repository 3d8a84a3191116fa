// The plain replacement the scan must agree with: at every position either
// the search text (replaced, counted, skipped over) or one byte copied.
// Shared by the differential test and the scan's fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ztest {

inline std::string ReferenceReplace(std::string_view in, std::string_view search,
                                    std::string_view replacement, std::int64_t& count) {
  std::string out;
  std::size_t i = 0;
  while (i + search.size() <= in.size()) {
    if (in.substr(i, search.size()) == search) {
      out += replacement;
      i += search.size();
      ++count;
    } else {
      out += in[i++];
    }
  }
  out += in.substr(i);
  return out;
}

}  // namespace ztest
