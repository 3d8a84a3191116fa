// errno -> DOS error code, in one table, applied once at the layer's boundary.
#pragma once

#include <cstdint>

namespace platform {

// DOS codes the layer produces.
enum DosCode : std::uint8_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpen = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidAccess = 12,
  kDosInvalidData = 13,
  kDosInvalidDrive = 15,
  kDosCurrentDirectory = 16,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 150,  // 150 + critical-error code 0
  kDosNotReady = 152,        // 150 + 2
  kDosSeekError = 156,       // 150 + 6
  kDosGeneralFailure = 162,  // 150 + 12
};

// Maps an errno value to the nearest DOS code; never 0. ENOENT maps to 2:
// callers that know a directory component was missing use 3 themselves.
std::uint8_t DosCodeFromErrno(int err);

}  // namespace platform
