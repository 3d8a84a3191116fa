// The DOS handle services (3Ch-3Fh, 40h, 42h, 44h) on host file descriptors.
// A DOS handle is the host fd; 0, 1 and 2 are the standard ones. Every
// service starts with EnterService (service_entry.h), which checks for
// Ctrl-Break when DOS break checking is on.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos.h"
#include "dos_errors.h"
#include "erase_hold.h"
#include "file_attrs.h"
#include "links.h"
#include "names/names.h"
#include "new_files.h"
#include "platform/bios/bios.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/interrupts.h"
#include "run_files.h"
#include "run_values.h"
#include "service_entry.h"

namespace platform {

namespace {

HandleInfo* RegularFile(std::uint16_t handle) {
  return handle < runFiles.handles.size() && runFiles.handles[handle].regular
             ? &runFiles.handles[handle]
             : nullptr;
}

void Forget(std::uint16_t handle) {
  if (handle < runFiles.handles.size()) runFiles.handles[handle] = HandleInfo{};
}

// Handles above 65535 cannot be told to a DOS caller; 0..2 stay the standard
// ones, so a file that the host put there (a closed standard stream) is moved up.
std::uint8_t HandOut(int fd, std::uint16_t& handle) {
  if (fd < 3) {
    const host::Result<int> moved = host::DupFd(fd, 3);
    host::Close(fd);
    if (!moved.ok()) return DosCodeFromErrno(moved.error());
    MoveNewFileHandle(fd, moved.value());
    fd = moved.value();
  }
  if (fd > 0xFFFF) {
    host::Close(fd);
    return kDosTooManyOpen;
  }
  handle = static_cast<std::uint16_t>(fd);
  Forget(handle);  // nothing known yet of what the number now stands for
  return kDosOk;
}

// HandOut for a regular file just opened: its position is the start.
std::uint8_t HandOutRegular(int fd, const HandleInfo& info, std::uint16_t& handle) {
  std::uint8_t code = HandOut(fd, handle);
  if (code != kDosOk) return code;
  if (handle >= runFiles.handles.size()) runFiles.handles.resize(handle + 1u);
  runFiles.handles[handle] = info;
  runFiles.handles[handle].regular = true;
  runFiles.handles[handle].pos = 0;
  runFiles.handles[handle].hostPos = 0;
  runFiles.handles[handle].fd = handle;
  return kDosOk;
}

// What a new file is made from: the file open for reading as handle, if any.
MadeFrom SourceOf(int handle) {
  MadeFrom from;
  if (handle < 0 || static_cast<std::size_t>(handle) >= runFiles.handles.size()) return from;
  const HandleInfo& h = runFiles.handles[static_cast<std::size_t>(handle)];
  if (!h.regular || !h.reading) return from;
  from.known = true;
  from.key = h.file;
  // Its extended attributes, through the descriptor open on it: a file with
  // none has no ACL to narrow its permission bits either.
  from.xattrsKnown = XattrNamesOf(h.fd, from.xattrs);
  from.perm =
      from.xattrsKnown && !HasAccessAcl(from.xattrs) ? h.perm : HeldPermissions(h.fd, h.perm);
  from.dir = h.dir;
  from.leaf = h.leaf;
  return from;
}

// The permission bits a new file gets once named: what the umask leaves, no
// more than the file it is made from allows for its group and others, and
// read and write for its owner, so that it is an ordinary file to DOS (and
// one made from a read-only file never stands in the way of the next run);
// one that takes the name of a file erased or renamed away just before gets
// that file's bits, narrowed the same way. Read-only when asked.
mode_t NewFileMode(const HostName& host, std::uint8_t attr, const MadeFrom& from) {
  mode_t mode = 0666 & ~CreationMask();
  if (from.known) mode = from.perm & 0777 & ~CreationMask();
  if (host.tunnelled) mode = host.tunnelMode & 0777 & (from.known ? from.perm : 0777);
  mode |= S_IRUSR | S_IWUSR;
  if (attr & 0x01) mode &= ~static_cast<mode_t>(0222);
  return mode;
}

// Opens the file at host (flags, O_NOFOLLOW among them), following a
// symbolic link at its name as rule lets it: a write only a link of this
// user's or of the directory's owner's, so that a link another user planted
// never leads a write to a file elsewhere; a read any link but such a one in
// a sticky directory that anyone may write. -1 with err set otherwise.
int OpenFollowing(const HostName& host, int flags, LinkRule rule, int& err) {
  host::Result<int> fd = OpenEntry(host.dir, host.leaf, host.path, flags);
  err = fd.error();
  if (fd.ok() || err != ELOOP) return fd.ok() ? fd.value() : -1;
  LinkEnd end;
  if ((err = FollowLinks(host.dir, host.path, rule, end))) return -1;
  // A link of /proc that stands for an open file is opened as the host
  // follows it: its target is no path.
  fd = host::Open(end.path, end.proc ? flags & ~O_NOFOLLOW : flags);
  err = fd.error();
  return fd.ok() ? fd.value() : -1;
}

// What stands at the name of a target about to be created (entry: the
// entry itself). A new file takes its place at its close when it is a file
// that may be written, or a link to one or to nothing; DOS refuses a
// directory or a read-only file, also behind a link. What is no file (a
// device, a FIFO, a socket, or a link to one) is never replaced: through
// is then set to what is written through, or the target is refused where a
// link to it is not one this user may follow. 0 or a DOS code.
std::uint8_t CheckTarget(const HostName& host, const struct stat& entry, LinkEnd& through) {
  through = LinkEnd{};
  LinkEnd end;
  end.dir = host.dir;
  end.leaf = host.leaf;
  end.path = host.path;
  struct stat st = entry;
  bool followed = !S_ISLNK(entry.st_mode);
  if (!followed) {
    // Followed as a write follows links: the host's view of where it leads
    // decides only whether a new file may take the link's place.
    followed = FollowLinks(host.dir, host.path, LinkRule::Write, end) == 0;
    const bool got = followed ? (end.proc ? host::Stat(end.path) : host::LStat(end.path)).Into(st)
                              : host::Stat(host.path).Into(st);
    if (!got) return kDosOk;  // a link to nothing: the new file replaces it
  }
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (S_ISREG(st.st_mode) && !end.proc) return (st.st_mode & S_IWUSR) ? kDosOk : kDosAccessDenied;
  // No file, or an open file that /proc stands for (standard output sent to
  // a file, say): written through, when the link to it may be followed.
  if (!followed) return kDosAccessDenied;
  through = end;
  return kDosOk;
}

// A device, a FIFO, or an open file that a link of /proc stands for, named
// by a target: opened for writing as it is, so that what the program writes
// goes to it. Refused (5): a socket, which cannot be opened; a FIFO that
// nobody reads (it is not waited for); and a FIFO that another user put in
// a sticky directory that anyone may write, which is not trusted with the
// output (as the host's rule for protected FIFOs has it).
std::uint8_t WriteThrough(const LinkEnd& at, std::uint16_t& handle) {
  struct stat st, ds;
  if (!(at.proc ? host::Stat(at.path) : host::LStat(at.path)).Into(st)) return kDosAccessDenied;
  if (S_ISSOCK(st.st_mode)) return kDosAccessDenied;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if (S_ISFIFO(st.st_mode) && !at.proc && st.st_uid != EffectiveUid() &&
      (!host::Stat(at.dir).Into(ds) ||
       ((ds.st_mode & kShared) == kShared && st.st_uid != ds.st_uid)))
    return kDosAccessDenied;
  // Truncated as the shell's '>' truncates: only a file that /proc stands
  // for can be one that has a length.
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (at.proc ? O_TRUNC : O_NOFOLLOW);
  const host::Result<int> fd = host::Open(at.path, flags);
  if (fd.error() == ENXIO && S_ISFIFO(st.st_mode)) return kDosAccessDenied;  // no reader
  if (!fd.ok()) return DosCodeFromErrno(fd.error());
  // A file put in its place meanwhile is not written through.
  struct stat now;
  if (!host::FStat(fd.value()).Into(now) || (!at.proc && KeyOf(now) != KeyOf(st)) ||
      S_ISDIR(now.st_mode)) {
    host::Close(fd.value());
    return kDosAccessDenied;
  }
  return HandOut(fd.value(), handle);
}

// Regular files only: directories, FIFOs, sockets and device files are refused.
// A file whose owner lacks the write bit is read-only to DOS, also for root.
// The files are opened with O_NONBLOCK so that a FIFO never makes the open
// hang; the flag stays on, as Linux reads and writes a regular file blocking
// whatever it says (and the transfers retry after an EAGAIN all the same).
std::uint8_t CheckRegular(int fd, bool forWriting, struct stat& st) {
  if (const host::Result<struct stat> r = host::FStat(fd); !r.Into(st))
    return DosCodeFromErrno(r.error());
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  if (forWriting && !(st.st_mode & S_IWUSR)) return kDosAccessDenied;
  return kDosOk;
}

// A device that names the terminal or the null device.
std::uint8_t OpenDevice(Device dev, bool forReading, bool forWriting, std::uint16_t& handle) {
  host::Result<int> fd = host::Error{EBADF};
  switch (dev) {
    case Device::Nul: {
      int flags = forReading && forWriting ? O_RDWR : forWriting ? O_WRONLY : O_RDONLY;
      fd = host::Open("/dev/null", flags | O_CLOEXEC);
      break;
    }
    case Device::Con: {
      // Standard input for reading; output goes to the screen.
      fd = host::DupFd(forWriting ? 1 : 0, 3);
      if (!fd.ok()) return DosCodeFromErrno(fd.error());
      std::uint8_t code = HandOut(fd.value(), handle);
      if (code == kDosOk && forWriting) {
        if (handle >= runFiles.handles.size()) runFiles.handles.resize(handle + 1u);
        runFiles.handles[handle].console = true;
      }
      return code;
    }
    case Device::NotReady:
    case Device::None:
      return kDosNotReady;
  }
  if (!fd.ok()) return DosCodeFromErrno(fd.error());
  return HandOut(fd.value(), handle);
}

// Moves the host descriptor of file to its DOS position, where a seek left
// it elsewhere. 0 or an errno.
int SyncPosition(HandleInfo& file) {
  if (file.pos == file.hostPos) return 0;
  const host::Result<off_t> r = host::LSeek(file.fd, static_cast<off_t>(file.pos), SEEK_SET);
  if (!r.ok()) return r.error();
  file.hostPos = file.pos;
  return 0;
}

// A write through handle may have moved the end of every handle on the same
// file, or of any file where what it writes to is not known.
void EndsMoved(const HandleInfo* writer) {
  for (HandleInfo& h : runFiles.handles)
    if (h.endKnown && (!writer || h.file == writer->file)) h.endKnown = false;
}

bool IsDiskFull(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

}  // namespace

std::uint8_t DosCreate(const char* name, std::uint8_t attr, std::uint16_t& handle, CreateHow how) {
  int err = 0;
  if (EnterService(Service::Create, err)) return DosCodeFromErrno(err);
  const ServiceLooks looks;

  HostName host;
  struct stat old;
  // A name spelled as its host name in a directory found before names that
  // entry while it is there; any other goes through the whole resolution.
  if (std::uint8_t code = ResolveTrustingExact(name, ResolveFor::Create, host)) return code;
  bool there = host.unchecked && host::LStat(host.path).Into(old);
  if (!there) {
    if (host.unchecked) {
      if (std::uint8_t code = ResolveName(name, ResolveFor::Create, host)) return code;
    }
    if (host.device != Device::None) return OpenDevice(host.device, true, true, handle);
    // An empty name, or one that ends in a separator, names no file.
    if (host.leaf.empty()) return kDosPathNotFound;
    there = host.exists && StatEntry(host.dir, host.leaf, host.path, false).Into(old);
  }
  // A work file never takes the place of what stands at its name, so
  // whatever stands there is no concern of it. A target is checked.
  if (!how.work && there) {
    LinkEnd through;
    if (std::uint8_t code = CheckTarget(host, old, through)) return code;
    if (!through.path.empty()) {
      // What is no file is written to as it is; a new file of the name,
      // made before, is of no use any more.
      if (NewFile* earlier = FindNewFile(name)) DropNewFile(*earlier);
      return WriteThrough(through, handle);
    }
  }

  NewFile made;
  made.kind = how.work ? NewFileKind::Work : NewFileKind::Target;
  made.from = SourceOf(how.madeFrom);
  made.mode = NewFileMode(host, attr, made.from);
  made.readOnly = (attr & 0x01) != 0;
  int fd = MakeNewFile(host, name, std::move(made), err);
  if (fd < 0) {
    // The file is new, so a missing entry is its directory.
    if (err == ENOENT) return kDosPathNotFound;
    return DosCodeFromErrno(err);
  }
  HandleInfo info;
  info.created = true;
  if (const NewFile* f = NewFileOfHandle(fd)) info.file = f->key;
  return HandOutRegular(fd, info, handle);
}

std::uint8_t DosOpen(const char* name, std::uint8_t access, std::uint16_t& handle) {
  int err = 0;
  if (EnterService(Service::Open, err)) return DosCodeFromErrno(err);
  const ServiceLooks looks;
  if (access > 2) return kDosInvalidAccess;

  const int flags = (access == 0   ? O_RDONLY
                     : access == 1 ? O_WRONLY
                                   : O_RDWR) |
                    O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (NewFile* f = FindNewFile(name)) {
    // A file this process is creating, opened again through its descriptor.
    const host::Result<int> fd = host::Open(ProcFdName(f->fd), flags);
    if (!fd.ok()) return DosCodeFromErrno(fd.error());
    HandleInfo info;
    info.reading = access == 0;
    info.perm = 0600;
    info.file = f->key;
    return HandOutRegular(fd.value(), info, handle);
  }
  HostName host;
  // A name spelled as its host name in a directory found before is opened at
  // once; any other, or one whose open fails, goes through the whole
  // resolution. A write never follows another user's link, nor a read one
  // in a sticky directory that anyone may write.
  if (std::uint8_t code = ResolveTrustingExact(name, ResolveFor::Lookup, host)) return code;
  const LinkRule rule = access == 0 ? LinkRule::Read : LinkRule::Write;
  auto openFollowing = [&] { return OpenFollowing(host, flags | O_NOFOLLOW, rule, err); };
  int fd = host.unchecked ? openFollowing() : -1;
  if (fd < 0) {
    if (host.unchecked) {
      if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
    }
    if (host.device != Device::None)
      return OpenDevice(host.device, access != 1, access != 0, handle);
    if (!host.exists || host.leaf.empty()) return kDosFileNotFound;
    fd = openFollowing();
    if (fd < 0) return DosCodeFromErrno(err);
  }
  struct stat st {};
  if (std::uint8_t code = CheckRegular(fd, access != 0, st)) {
    host::Close(fd);
    return code;
  }
  HandleInfo info;
  info.reading = access == 0;
  info.perm = st.st_mode & 0777;
  info.file = KeyOf(st);
  info.endKnown = info.reading;
  info.end = static_cast<std::uint64_t>(st.st_size);
  info.dir = host.dir;
  info.leaf = host.leaf;
  return HandOutRegular(fd, info, handle);
}

std::uint8_t DosClose(std::uint16_t handle) {
  int err = 0;
  const bool failed = EnterService(Service::Close, err);
  NewFile* made = handle < runFiles.handles.size() && runFiles.handles[handle].created
                      ? NewFileOfHandle(handle)
                      : nullptr;
  Forget(handle);
  if (made) {
    // The descriptor passes to the layer, which names the file or drops it.
    if (failed) made->whole = false;
    const std::uint8_t code = CloseNewFile(*made);
    return failed ? DosCodeFromErrno(err) : code;
  }
  if (failed) {
    // The handle is given up all the same, as the host does on a failed close.
    host::Close(handle);
    return DosCodeFromErrno(err);
  }
  // On Linux the descriptor is released even when close reports an error,
  // so it is never retried.
  if (const host::Result<void> r = host::Close(handle); !r.ok() && r.error() != EINTR)
    return DosCodeFromErrno(r.error());
  return kDosOk;
}

void DosAbandon(std::uint16_t handle) {
  AbandonNewFile(handle);
}

std::uint8_t DosRead(std::uint16_t handle, void* dst, std::uint32_t n, std::uint32_t& got) {
  int err = 0;
  if (EnterService(Service::Read, err)) return DosCodeFromErrno(err);

  char* p = static_cast<char*>(dst);
  HandleInfo* file = RegularFile(handle);
  std::uint32_t total = 0;
  if (file) {
    // The end, which the read before this one met: a short count has told
    // the caller, and this answer tells it again.
    const bool atEnd = file->atEnd && file->writesThen == runFiles.writes;
    file->atEnd = false;
    if (atEnd && n > 0) {
      got = 0;
      return kDosOk;
    }
    if (int e = SyncPosition(*file)) return DosCodeFromErrno(e);
  }
  while (total < n) {
    // A non-blocking descriptor (a terminal shared with the console layer,
    // say) that has nothing for the moment is waited for.
    const host::Result<std::size_t> r = host::ReadSome(handle, p + total, n - total);
    if (!r.ok()) {
      if (total > 0) break;  // deliver what came; the next read reports the error
      return DosCodeFromErrno(r.error());
    }
    if (r.value() == 0) {
      if (file && file->reading) {
        file->endKnown = true;
        file->end = file->pos;
      }
      if (file && total > 0) {
        file->atEnd = true;
        file->writesThen = runFiles.writes;
      }
      break;
    }
    total += static_cast<std::uint32_t>(r.value());
    if (file) file->hostPos = file->pos += r.value();
    if (total < n && !file) {
      // A short read from a regular file is looped (it ends at the end of the
      // file); a terminal or a pipe delivers what it has, like a DOS device.
      struct stat st;
      if (!host::FStat(handle).Into(st) || !S_ISREG(st.st_mode)) break;
    }
  }
  got = total;
  return kDosOk;
}

std::uint8_t DosWrite(std::uint16_t handle, const void* src, std::uint32_t n,
                      std::uint32_t& written) {
  written = 0;
  int err = 0;
  const std::uint32_t asked = n;
  const bool fail = EnterWrite(n, err);
  // A file being created whose write comes up short or fails is never
  // named at its close.
  const bool created = handle < runFiles.handles.size() && runFiles.handles[handle].created;
  if (fail) {
    if (created) NoteNewFileFailed(handle);
    // An injected failure behaves as if the host failed the first transfer.
    if (IsDiskFull(err)) return kDosOk;
    return DosCodeFromErrno(err);
  }
  if (created && n < asked) NoteNewFileFailed(handle);

  const char* p = static_cast<const char*>(src);
  if (handle < runFiles.handles.size() && runFiles.handles[handle].console) {
    // The screen model stays true, and the next line starts where this ends.
    VideoTeletypeFileBytes(std::string_view(p, n));
    written = n;
    return kDosOk;
  }
  HandleInfo* file = RegularFile(handle);
  if (file) {
    if (int e = SyncPosition(*file)) return DosCodeFromErrno(e);
  }
  ++runFiles.writes;
  EndsMoved(file);
  const host::Result<std::size_t> put = host::WriteAll(handle, p, n);
  written = static_cast<std::uint32_t>(put.value());
  if (file) file->hostPos = file->pos += written;
  if (written < n) {
    const int e = put.error();
    if (created) NoteNewFileFailed(handle);
    // The disk (or the quota, or the size limit) is full, or a transfer moved
    // nothing: report the count written, possibly 0; the caller turns it into
    // a short write (14).
    if (e == 0 || IsDiskFull(e)) return kDosOk;
    return DosCodeFromErrno(e);
  }
  return kDosOk;
}

std::uint8_t DosSeek(std::uint16_t handle, std::uint8_t whence, std::int64_t offset,
                     std::uint64_t& newPos) {
  int err = 0;
  if (EnterService(Service::Seek, err)) return DosCodeFromErrno(err);
  if (whence > 2) return kDosInvalidFunction;
  HandleInfo* file = RegularFile(handle);
  // A query, or a move to where the handle stands, needs no host call.
  if (file && (whence == 1 ? offset == 0
                           : whence == 0 && offset >= 0 &&
                                 static_cast<std::uint64_t>(offset) == file->pos)) {
    newPos = file->pos;
    return kDosOk;
  }
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file) file->atEnd = false;
  if (file && file->reading) {
    // The place is known without the host: the DOS position moves there,
    // and the host's descriptor when a read or write needs it. A place
    // before the start goes to the host, which refuses it.
    const bool known = whence != 2 || file->endKnown;
    const std::int64_t base = whence == 0   ? 0
                              : whence == 1 ? static_cast<std::int64_t>(file->pos)
                                            : static_cast<std::int64_t>(file->end);
    if (known && offset >= -base && offset <= INT64_MAX - base) {
      newPos = file->pos = static_cast<std::uint64_t>(base + offset);
      return kDosOk;
    }
    if (whence == 1) {
      // Relative to the DOS position, which the host's may not be.
      offset += static_cast<std::int64_t>(file->pos);
      whence = 0;
    }
  }
  const host::Result<off_t> r = host::LSeek(handle, static_cast<off_t>(offset), kWhence[whence]);
  if (!r.ok()) return DosCodeFromErrno(r.error());
  newPos = static_cast<std::uint64_t>(r.value());
  if (file) file->hostPos = file->pos = newPos;
  return kDosOk;
}

std::uint8_t DosIoctlStatus(std::uint16_t handle, bool output, std::uint8_t& status) {
  int err = 0;
  if (EnterService(Service::Ioctl, err)) return DosCodeFromErrno(err);

  const host::Result<struct stat> got = host::FStat(handle);
  if (!got.ok()) return DosCodeFromErrno(got.error());
  const struct stat& st = got.value();
  if (S_ISREG(st.st_mode)) {
    // A file is always ready for output; for input, 00h means at its end.
    if (output) {
      status = 0xFF;
      return kDosOk;
    }
    off_t pos;
    if (const HandleInfo* file = RegularFile(handle)) {
      pos = static_cast<off_t>(file->pos);
    } else {
      const host::Result<off_t> r = host::LSeek(handle, 0, SEEK_CUR);
      if (!r.ok()) return DosCodeFromErrno(r.error());
      pos = r.value();
    }
    status = pos >= st.st_size ? 0x00 : 0xFF;
    return kDosOk;
  }
  if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) {
    // The null device: nothing ever to read, always ready to take output.
    status = output ? 0xFF : 0x00;
    return kDosOk;
  }
  // A terminal, pipe or socket: ready when input waits (output can go);
  // a pipe whose writer has gone and that holds nothing is not ready.
  const short wanted = output ? POLLOUT : POLLIN;
  const host::Result<short> r = host::Poll(handle, wanted, 0);
  if (!r.ok()) return DosCodeFromErrno(r.error());
  if (r.value() & POLLNVAL) return kDosInvalidHandle;
  status = (r.value() & wanted) ? 0xFF : 0x00;
  return kDosOk;
}

}  // namespace platform
