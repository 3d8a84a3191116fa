// The key decoder on any bytes: it never uses more bytes than it was given,
// uses at least one whenever it answers (so decoding always moves on), waits
// for more only while the Esc timeout has not passed or for the rest of a
// UTF-8 character (at the end of the bytes, never more than three), and does
// not change its answer once more bytes arrive behind the ones it used.
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "platform/bios/keydecode.h"

namespace {

using platform::DecodeKey;
using platform::DecodeResult;
using platform::DecodeStatus;

bool Same(const DecodeResult& a, const DecodeResult& b) {
  return a.status == b.status && a.used == b.used && a.key.ch == b.key.ch &&
         a.key.scan == b.key.scan && a.key.mods == b.key.mods && a.row == b.row && a.col == b.col;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned idle = data[0] % 2 ? 0 : platform::kEscTimeoutMs + data[0];
  const bool reportExpected = data[1] & 1;
  std::span<const std::uint8_t> bytes(data + 2, size - 2);

  // Decoding everything, as the console does once the input has settled.
  std::span<const std::uint8_t> rest = bytes;
  while (!rest.empty()) {
    DecodeResult r = DecodeKey(rest, platform::kEscTimeoutMs, reportExpected);
    fuzz::Check(r.status != DecodeStatus::NeedMore, "waits although the timeout passed");
    if (r.status == DecodeStatus::NeedRest) {
      // Only the start of one character at the very end (after an Esc for Alt).
      fuzz::Check(r.used == 0 && rest.size() <= 4, "waits for the rest of no character");
      break;
    }
    fuzz::Check(r.used >= 1 && r.used <= rest.size(), "used out of range");
    rest = rest.subspan(r.used);
  }
  if (bytes.empty()) return 0;

  const DecodeResult full = DecodeKey(bytes, idle, reportExpected);
  fuzz::Check(full.used <= bytes.size(), "used more than given");
  if (full.status == DecodeStatus::NeedMore) {
    fuzz::Check(full.used == 0, "waits but uses bytes");
    fuzz::Check(idle < platform::kEscTimeoutMs, "waits after the timeout");
  } else if (full.status == DecodeStatus::NeedRest) {
    fuzz::Check(full.used == 0, "waits but uses bytes");
  } else {
    fuzz::Check(full.used >= 1, "answers without using a byte");
  }
  // Before the timeout, an answer given on a shorter prefix stands when more
  // bytes follow (after it, an unfinished sequence counts as complete).
  if (idle >= platform::kEscTimeoutMs) return 0;
  for (std::size_t k = 1; k < bytes.size(); ++k) {
    const DecodeResult part = DecodeKey(bytes.first(k), idle, reportExpected);
    if (part.status == DecodeStatus::NeedMore || part.status == DecodeStatus::NeedRest) continue;
    fuzz::Check(Same(part, full), "answer changes when more bytes arrive",
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return 0;
}
