// The text searcher on any needle and text, by every method: it finds what a
// byte-by-byte search finds, also on long texts that repeat a short period,
// where the filter's candidates stop paying and it goes on another way.
//
// Input: the needle's length, how many times the rest is repeated to make
// the text, then the needle and the period.
#include "conlib/text_search.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

using Method = TextSearch::Method;

// Every place where the whole needle follows.
std::vector<std::size_t> Naive(std::string_view needle, std::string_view text) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
    if (text.compare(i, needle.size(), needle) == 0) at.push_back(i);
  return at;
}

// What the searcher finds, called again after each hit; the text lies in a
// block of its own size, so a read past its end is caught.
std::vector<std::size_t> Found(TextSearch search, std::string_view text) {
  auto block = std::make_unique<char[]>(text.size());
  std::memcpy(block.get(), text.data(), text.size());
  std::vector<std::size_t> at;
  const char* end = block.get() + text.size();
  for (const char* p = block.get(); (p = search.Find(p, end)) != nullptr; ++p)
    at.push_back(static_cast<std::size_t>(p - block.get()));
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t n = 1 + data[0] % 80;
  const std::size_t repeats = 1 + data[1] * 4u;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  if (rest.size() < n) return 0;
  const std::string_view needle = rest.substr(0, n);
  std::string_view period = rest.substr(n);
  if (period.empty()) period = needle;
  std::string text;
  for (std::size_t i = 0; i < repeats && text.size() < (1u << 17); ++i) text += period;
  // One copy of the needle in the middle, so that there is something to find.
  if (text.size() >= n) text.replace(text.size() / 2 - (text.size() / 2 >= n ? n : 0), n, needle);
  const std::vector<std::size_t> want = Naive(needle, text);
  fuzz::Check(Found(TextSearch(needle), text) == want, "chosen method differs");
  for (Method m : {Method::kByte, Method::kPair, Method::kWidePair, Method::kWidestPair,
                   Method::kSkip, Method::kTwoWay, Method::kPeriod, Method::kSpread})
    fuzz::Check(Found(TextSearch(needle, m), text) == want, "a method differs");
  return 0;
}
