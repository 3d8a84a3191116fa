// A host file's identity: its device and inode number. Two names name the
// same file when their identities are equal; the order lets an identity key
// a set or a map. Drive C:'s services, the file library and the programs all
// speak of files by it.
#pragma once

#include <compare>
#include <cstdint>

namespace platform {

struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace platform
