// Where a Linux command line meets drive C:: the DOS name of a host path
// that exists, so that a program can take the path a user typed as the file
// it names, whatever the name holds.
#pragma once

#include <cstdint>
#include <string>

// The DOS name that leads back to the existing host entry hostPath (host
// bytes, relative to the current directory or absolute; a final link is the
// entry itself): each component by the DOS name it is listed under (its
// alias where it is no 8.3 name), "C:\" in front of an absolute path.
// 0, or the DOS code (2 or 3 when there is no such entry). Leaves IoError
// alone.
std::uint8_t DosNameForHostPath(const std::string& hostPath, std::string& dosName);
