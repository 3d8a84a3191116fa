// Same file, for the programs: whether two DOS names (however spelled: case,
// '/' or '\', relative paths, links) name the same host file, and the host
// file's identity (FileIdentity) that tells it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/runtime/file_identity.h"

using platform::FileIdentity;

// The identity of the file a DOS name resolves to (links followed); none
// when the name resolves to no existing file.
std::optional<FileIdentity> IdentifyFile(std::string_view dosName);
// True when both names resolve to the same existing host file, or, when
// neither exists, to the same new name in the same host directory.
bool SameFile(std::string_view dosA, std::string_view dosB);
