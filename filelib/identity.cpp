// File identity through the DOS stand-in.
#include "filelib/identity.h"

#include "platform/dos/identity.h"

FileId IdentifyFile(const char* dosName) {
  const platform::FileId id = platform::IdentifyFile(dosName);
  return FileId{id.dev, id.ino, id.valid};
}

bool SameFile(const char* dosA, const char* dosB) {
  return platform::SameFile(dosA, dosB);
}
