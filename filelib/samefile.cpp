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

std::optional<FileIdentity> IdentifyFile(std::string_view dosName) {
  return platform::IdentifyFile(Asciiz(dosName).c_str());
}

bool SameFile(std::string_view dosA, std::string_view dosB) {
  return platform::SameFile(Asciiz(dosA).c_str(), Asciiz(dosB).c_str());
}
