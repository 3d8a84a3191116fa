// The length-prefixed string: a length byte (0..255) and up to 255 bytes,
// positions 1-based. Every name, text and message piece is one of these.
// Storing more than fits keeps the first characters and drops the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct PString {
  static constexpr std::size_t kCapacity = 255;

  std::uint8_t len = 0;
  char data[kCapacity] = {};

  PString() = default;
  PString(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  PString(const char* s) { assign(s); }       // NOLINT

  // Replaces the content with the first min(s.size(), maxLen, 255) bytes of s.
  void assign(std::string_view s, std::size_t maxLen = kCapacity) {
    std::size_t n = std::min({s.size(), maxLen, kCapacity});
    if (n) std::memmove(data, s.data(), n);
    len = static_cast<std::uint8_t>(n);
  }
  // Appends as much of s as fits in maxLen (at most 255) characters.
  void append(std::string_view s, std::size_t maxLen = kCapacity) {
    std::size_t cap = std::min(maxLen, kCapacity);
    if (len >= cap) return;
    std::size_t n = std::min(s.size(), cap - len);
    if (n) std::memmove(data + len, s.data(), n);
    len = static_cast<std::uint8_t>(len + n);
  }
  void push_back(char c) {
    if (len < kCapacity) data[len++] = c;
  }
  void clear() { len = 0; }
  // Keeps the first n characters (no-op when n >= size()).
  void truncate(std::size_t n) {
    if (n < len) len = static_cast<std::uint8_t>(n);
  }

  std::size_t size() const { return len; }
  bool empty() const { return len == 0; }
  std::string_view view() const { return {data, len}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(data, len); }

  // 1-based character access; the caller keeps 1 <= pos <= size().
  char& at(std::size_t pos) { return data[pos - 1]; }
  char at(std::size_t pos) const { return data[pos - 1]; }

  friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
};

// Concatenation, cut to 255 characters.
inline PString operator+(const PString& a, std::string_view b) {
  PString r = a;
  r.append(b);
  return r;
}
