// Same file and file identity through the DOS stand-in.
#include "filelib/samefile.h"

#include <string>

#include "platform/dos/identity.h"

// The DOS services take zero-terminated names.
namespace {

std::string Asciiz(std::string_view s) {
  return std::string(s);
}

}  // namespace

FileId IdentifyFile(std::string_view dosName) {
  const platform::FileId id = platform::IdentifyFile(Asciiz(dosName).c_str());
  return FileId{id.dev, id.ino, id.valid};
}

bool SameFile(std::string_view dosA, std::string_view dosB) {
  return platform::SameFile(Asciiz(dosA).c_str(), Asciiz(dosB).c_str());
}
