// What a host call gives back: its value, or the errno it failed with. One
// shape for every call of platform/host, so that a caller reads each the
// same way (ok(), error(), value()) and maps the errno once, where it meets
// DOS or BIOS.
#pragma once

#include <utility>

namespace platform::host {

// The errno a call failed with, for returning it as a Result.
struct Error {
  int code;
};

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a call's value converts
  Result(Error e) : err_(e.code) {}              // NOLINT
  // A value that stands also when the call failed part way (a transfer that
  // moved some bytes before its error).
  Result(T value, int err) : value_(std::move(value)), err_(err) {}

  bool ok() const { return err_ == 0; }
  // The errno, or 0 when the call succeeded.
  int error() const { return err_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  // Puts the value in out when the call succeeded; ok().
  bool Into(T& out) const {
    if (err_ == 0) out = value_;
    return err_ == 0;
  }

 private:
  T value_{};
  int err_ = 0;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error e) : err_(e.code) {}  // NOLINT
  bool ok() const { return err_ == 0; }
  int error() const { return err_; }

 private:
  int err_ = 0;
};

}  // namespace platform::host
