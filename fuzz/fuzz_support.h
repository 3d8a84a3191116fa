// Support of the fuzz targets: the runtime's halt as an exception, so that a
// target can run code that ends the program and go on with the next input
// (platform/testing's HaltByThrowing, asked before the first input);
// a scratch directory of the process; and the checks that stop the run with
// a message when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/testing/seams.h"

namespace fuzz {

// Thrown by platform::Halt in the fuzz builds (and by a target's own break
// handler).
using Halted = platform::Halted;

// Reads the input front to back: numbers and pieces of it, zero or empty
// once it is used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  std::uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  // The next n bytes (fewer at the end).
  std::string_view Take(std::size_t n) {
    if (n > left_) n = left_;
    std::string_view s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return s;
  }
  std::string_view Rest() { return Take(left_); }
  std::size_t Left() const { return left_; }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

// A directory of this process (under /dev/shm when there is one); the file
// functions take names in it.
const std::string& ScratchDir();
std::string ScratchPath(const std::string& name);
void WriteFile(const std::string& name, std::string_view content);
std::string ReadFile(const std::string& name);
void RemoveFile(const std::string& name);

// Standard output goes to the null device (the programs' messages).
void QuietOutput();

// Stops the run: a property of the target does not hold.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});
inline void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

}  // namespace fuzz
