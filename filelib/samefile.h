// Same file, for the programs: whether two DOS names (however spelled: case,
// '/' or '\', relative paths, links) name the same host file, and the host
// file's identity (FileId) that tells it.
#pragma once

#include <cstdint>
#include <string_view>

struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool valid = false;  // false: the name resolves to no existing file
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of the file a DOS name resolves to (links followed).
FileId IdentifyFile(std::string_view dosName);
// True when both names resolve to the same existing host file, or, when
// neither exists, to the same new name in the same host directory.
bool SameFile(std::string_view dosA, std::string_view dosB);
