// Host file identity: whether two DOS names (however spelled: case, '/' or
// '\', relative paths, links) name the same host file.
#pragma once

#include <optional>

#include "platform/runtime/file_identity.h"

namespace platform {

// The identity of the file a DOS name resolves to (links followed); none
// when the name resolves to no existing file.
std::optional<FileIdentity> IdentifyFile(const char* dosName);

// True when both names resolve to the same existing host file, or, when
// neither exists, to the same new name in the same host directory.
bool SameFile(const char* dosA, const char* dosB);

}  // namespace platform
