// The one errno -> DOS code table.
#include "dos_errors.h"

#include <cerrno>

namespace platform {

namespace {
struct Row {
  int err;
  std::uint8_t code;
};

constexpr Row kTable[] = {
    {ENOENT, kDosFileNotFound},
    {ENOTDIR, kDosPathNotFound},
    {ENAMETOOLONG, kDosPathNotFound},
    {ELOOP, kDosPathNotFound},
    {EACCES, kDosAccessDenied},
    {EPERM, kDosAccessDenied},
    {EISDIR, kDosAccessDenied},
    {EEXIST, kDosAccessDenied},
    {ENOTEMPTY, kDosAccessDenied},
    {ETXTBSY, kDosAccessDenied},
    {EBUSY, kDosCurrentDirectory},
    {EBADF, kDosInvalidHandle},
    {EMFILE, kDosTooManyOpen},
    {ENFILE, kDosTooManyOpen},
    {ENOMEM, kDosInsufficientMemory},
    {EINVAL, kDosInvalidAccess},
    {EXDEV, kDosNotSameDevice},
    {EROFS, kDosWriteProtected},
    {ENOMEDIUM, kDosNotReady},
    {ENXIO, kDosNotReady},
    {ENODEV, kDosNotReady},
    {ESPIPE, kDosSeekError},
    {EIO, kDosGeneralFailure},
    // A write that fails outright for lack of room: the disk is full. The
    // write services turn a partial write into a short count instead.
    {ENOSPC, kDosGeneralFailure},
    {EDQUOT, kDosGeneralFailure},
    {EFBIG, kDosGeneralFailure},
};
}  // namespace

std::uint8_t DosCodeFromErrno(int err) {
  for (const Row& r : kTable)
    if (r.err == err) return r.code;
  return kDosGeneralFailure;
}

}  // namespace platform
