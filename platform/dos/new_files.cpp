// New files held nameless until they are whole, and the renames that name them.
#include "new_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <vector>

#include "dos_errors.h"
#include "file_attrs.h"
#include "links.h"
#include "names/names.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/runtime.h"
#include "private_dirs.h"
#include "run_files.h"
#include "run_values.h"
#include "service_entry.h"

namespace platform {

namespace {

// Each step that names or drops a new file ends by tidying the private
// directories (private_dirs.h says what stays).
struct TidyAfter {
  TidyAfter() = default;
  TidyAfter(const TidyAfter&) = delete;
  TidyAfter& operator=(const TidyAfter&) = delete;
  ~TidyAfter() { TidyPrivateDirs(); }
};

uid_t Me() {
  return EffectiveUid();
}

bool IsOurs(const std::string& path, const FileKey& key) {
  struct stat st;
  return host::LStat(path).Into(st) && KeyOf(st) == key;
}

bool IsOursAt(int dir, const std::string& leaf, const FileKey& key) {
  struct stat st;
  return host::FStatAt(dir, leaf, AT_SYMLINK_NOFOLLOW).Into(st) && KeyOf(st) == key;
}

// The errors of a link that the file system does not make at all.
bool NoLinksHere(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

// A change this process makes to a directory, told to its name table: applied
// in place when the table was up to date before it, else the table is told
// the directory changed.
class DirChange {
 public:
  explicit DirChange(std::string dir) : dir_(std::move(dir)), current_(NameTableCurrent(dir_)) {}
  void Added(const std::string& leaf) const {
    if (current_)
      NoteEntryAdded(dir_, leaf);
    else
      NoteDirChanged(dir_);
  }
  void Removed(const std::string& leaf) const {
    if (current_)
      NoteEntryRemoved(dir_, leaf);
    else
      NoteDirChanged(dir_);
  }
  void Moved(const std::string& from, const std::string& to) const {
    if (current_)
      NoteEntryMoved(dir_, from, dir_, to);
    else
      NoteDirChanged(dir_);
  }
  // Entries came and went, and the names are as they were.
  void Changed() const { NoteDirChanged(dir_); }

 private:
  std::string dir_;
  bool current_;
};

// Forgets f, whose descriptor is this layer's once the program has closed it.
void Forget(NewFile& f) {
  if (!f.open && f.fd >= 0) host::Close(f.fd);
  for (auto it = runFiles.newFiles.begin(); it != runFiles.newFiles.end(); ++it)
    if (&*it == &f) {
      runFiles.newFiles.erase(it);
      return;
    }
}

// Forgets f, which has just taken its name: the file it is, as the name
// now holds it, answers for that name until the next service that may change
// it (f.dosName for a target named at its close; a rename says its own).
void ForgetPlaced(NewFile& f) {
  runFiles.placed = PlacedFile{true, f.dosName, f.key};
  Forget(f);
}

// Lets go of f's content: its descriptor and any host name it has.
// Removes the name f has meanwhile, where it still holds f.
void DropName(NewFile& f) {
  if (f.named.empty()) return;
  if (f.inPrivate) {
    PrivateDir* pd = PrivateDirIn(f.dir, f.dirKey, false);
    if (pd && IsOursAt(pd->fd, f.named, f.key)) host::UnlinkAt(pd->fd, f.named, 0);
  } else {
    const std::string path = JoinHost(f.dir, f.named);
    if (IsOurs(path, f.key)) {
      DirChange change(f.dir);
      if (host::Unlink(path).ok()) change.Removed(f.named);
    }
  }
  f.named.clear();
  f.inPrivate = false;
}

void DropContent(NewFile& f) {
  DropName(f);
  if (!f.open && f.fd >= 0) host::Close(f.fd);
  f.fd = -1;
}

// The end of the process: what was never named goes with it.
void DropAllNewFiles() {
  while (!runFiles.newFiles.empty()) DropNewFile(runFiles.newFiles.front());
  RemovePrivateDirs();
}

// A new private file (mode 0600) in dir, open for reading and writing:
// nameless, or where the file system makes no such files under a unique
// name (named) in the run's private directory there (inPrivate), or where
// none can be made beside base; never one that was there. -1 with err set.
int OpenPrivate(const std::string& dir, const FileKey& dirKey, const std::string& base,
                std::string& named, bool& inPrivate, int& err) {
  named.clear();
  inPrivate = false;
  host::Result<int> nameless = OpenNameless(dir, 0600);
  if (!nameless.ok() && HeldDirectoriesLetGo(nameless.error())) nameless = OpenNameless(dir, 0600);
  if (nameless.ok()) return nameless.value();
  err = nameless.error();
  if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) return -1;
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  if (PrivateDir* pd = PrivateDirIn(dir, dirKey)) {
    for (int tries = 0; tries < 16; ++tries) {
      const std::string leaf = UniqueLeaf(base);
      const host::Result<int> fd = host::OpenAt(pd->fd, leaf, kFlags, 0600);
      if (fd.ok()) {
        named = leaf;
        inPrivate = true;
        return fd.value();
      }
      err = fd.error();
      if (err != EEXIST) break;
    }
    return -1;
  }
  DirChange change(dir);
  for (int tries = 0; tries < 16; ++tries) {
    const std::string leaf = UniqueLeaf(base);
    const host::Result<int> fd = host::Open(JoinHost(dir, leaf), kFlags, 0600);
    if (fd.ok()) {
      named = leaf;
      change.Added(leaf);
      return fd.value();
    }
    err = fd.error();
    if (err != EEXIST) break;
  }
  return -1;
}

// Links the file open as fd under a unique name beside base in dir; 0 and
// named set, or an errno.
int LinkUnique(int fd, const std::string& dir, const std::string& base, std::string& named) {
  for (int tries = 0; tries < 16; ++tries) {
    const std::string leaf = UniqueLeaf(base);
    const int err = host::LinkOpenFile(fd, JoinHost(dir, leaf)).error();
    if (err == EEXIST) continue;
    if (err == 0) named = leaf;
    return err;
  }
  return EEXIST;
}

int LinkUnique(NewFile& f, const std::string& base) {
  return LinkUnique(f.fd, f.dir, base, f.named);
}

// Copies the whole content of the file open as from into the file open as to.
int CopyContent(int from, int to) {
  std::vector<char> buf(1 << 16);
  for (off_t at = 0;;) {
    const host::Result<std::size_t> n = host::PRead(from, buf.data(), buf.size(), at);
    if (!n.ok()) return n.error();
    if (n.value() == 0) return 0;
    const std::size_t got = n.value();
    const host::Result<std::size_t> put = host::WriteAll(to, buf.data(), got);
    if (put.value() != got) return put.error() ? put.error() : ENOSPC;
    at += static_cast<off_t>(got);
  }
}

// Links the file open as f into the run's private directory pd, under a
// unique name beside its own: the very file, through its descriptor. 0 and
// f.named set (its earlier name dropped), or an errno.
int LinkIntoPrivate(NewFile& f, PrivateDir& pd) {
  int err = EEXIST;
  std::string leaf;
  for (int tries = 0; tries < 16 && err == EEXIST; ++tries) {
    leaf = UniqueLeaf(f.leaf);
    err = host::LinkOpenFileAt(f.fd, pd.fd, leaf).error();
  }
  if (err) return err;
  DropName(f);
  f.named = leaf;
  f.inPrivate = true;
  return 0;
}

// Moves f into directory dir, so that it can take the place of a file
// there in one rename: into the run's private directory there (linked, or
// renamed from the private name it has), else under a unique name beside
// its own there, or, where dir is on another file system, as a copy made
// there. 0 or an errno; f is where it was on a failure.
int MoveToDirectory(NewFile& f, const std::string& dir) {
  if (dir == f.dir) return 0;
  FileKey dirKey;
  if (!DirectoryKey(dir, dirKey)) return ENOENT;
  if (dirKey == f.dirKey) return 0;
  DirChange here(f.dir), there(dir);
  PrivateDir* pd = PrivateDirIn(dir, dirKey);
  PrivateDir* mine = f.inPrivate ? PrivateDirIn(f.dir, f.dirKey, false) : nullptr;
  int err = EEXIST;
  std::string leaf;
  bool linked = false;
  for (int tries = 0; tries < 16 && err == EEXIST; ++tries) {
    leaf = UniqueLeaf(f.leaf);
    if (pd) {
      err = host::LinkOpenFileAt(f.fd, pd->fd, leaf).error();
      linked = err == 0;
      if (NoLinksHere(err) && mine)
        err = host::RenameNoReplaceAt(mine->fd, f.named, pd->fd, leaf).error();
    } else {
      err =
          f.named.empty() || f.inPrivate
              ? host::LinkOpenFile(f.fd, JoinHost(dir, leaf)).error()
              : host::RenameNoReplace(JoinHost(f.dir, f.named), JoinHost(dir, leaf), false).error();
      linked = f.named.empty() || f.inPrivate;
    }
  }
  if (err == EXDEV) {
    std::string named;
    bool inPrivate = false;
    const int fd = OpenPrivate(dir, dirKey, f.leaf, named, inPrivate, err);
    if (fd < 0) return err;
    struct stat st {};
    err = CopyContent(f.fd, fd);
    if (err == 0) {
      const host::Result<struct stat> got = host::FStat(fd);
      if (!got.Into(st)) err = got.error();
    }
    if (err) {
      if (inPrivate && pd) {
        host::UnlinkAt(pd->fd, named, 0);
      } else if (!named.empty() && host::Unlink(JoinHost(dir, named)).ok()) {
        there.Removed(named);
      }
      host::Close(fd);
      return err;
    }
    if (!named.empty() && !inPrivate) there.Added(named);
    DropContent(f);  // the content is in the copy now
    f.fd = fd;
    f.key = KeyOf(st);
    f.gid = st.st_gid;
    leaf = named;
    f.inPrivate = inPrivate;
  } else if (err) {
    return err;
  } else {
    if (linked) {
      DropName(f);
    } else if (!f.named.empty() && !f.inPrivate) {
      here.Removed(f.named);
    }
    f.inPrivate = pd != nullptr;
    if (!pd) there.Added(leaf);
  }
  f.named = leaf;
  f.dir = dir;
  f.dirKey = dirKey;
  return 0;
}

// Puts f in the place of the entry leaf (path) of f's directory with one
// rename, and checks that the name then holds f. The rename is made from
// the run's private directory there, onto the name through the descriptor
// held on the directory, so that no other user can swap what is renamed;
// where no private directory can be made, from a unique name beside it
// (used), and the check then tells whether another user swapped it. 0 or an
// errno; f.named tells where f is when the rename could not be made. old is
// the file the name holds before.
int PutInPlace(NewFile& f, const std::string& leaf, const std::string& path, const FileKey& old,
               std::string& used) {
  used.clear();
  PrivateDir* pd = f.named.empty() || f.inPrivate ? PrivateDirIn(f.dir, f.dirKey) : nullptr;
  if (pd) {
    if (!f.inPrivate) {
      if (int err = LinkIntoPrivate(f, *pd)) return err;
    }
    if (int err = host::RenameAt(pd->fd, f.named, pd->dirFd, leaf, 0).error()) return err;
    f.named.clear();
    f.inPrivate = false;
    return IsOursAt(pd->dirFd, leaf, f.key) ? 0 : EACCES;
  }
  if (f.named.empty()) {
    if (int err = LinkUnique(f, f.leaf)) return err;
  }
  used = f.named;
  // Another user who may write the directory can swap the entry beside at
  // any moment: it must hold f right before the rename, and the rename is an
  // exchange where the file system has one, so that a file swapped in even
  // then is found at the name afterwards and exchanged back for the old one.
  const std::string from = JoinHost(f.dir, f.named);
  if (!IsOurs(from, f.key)) return EACCES;
  int err = host::Rename(from, path, RENAME_EXCHANGE).error();
  const bool exchanged = err == 0;
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
    err = host::Rename(from, path, 0).error();
  // Nothing to exchange with: a name still free is taken, and never one that
  // came meanwhile.
  if (err == ENOENT) err = host::RenameNoReplace(from, path, false).error();
  if (err) return err;
  f.named.clear();
  if (IsOurs(path, f.key)) {
    // The old file now has the name beside: it goes, where it still has it.
    if (exchanged && IsOurs(from, old)) host::Unlink(from);
    return 0;
  }
  if (exchanged) host::Rename(from, path, RENAME_EXCHANGE);
  return EACCES;
}

// What a PutInPlace that named leaf, or failed, did to the directory's names.
void NotePutInPlace(const DirChange& change, const NewFile& f, int err, const std::string& used,
                    const std::string& before, const std::string& leaf) {
  if (err == 0 && used.empty())
    change.Added(leaf);
  else if (err == 0)
    change.Moved(used, leaf);
  else if (!f.named.empty() && !f.inPrivate && f.named != before)
    change.Added(f.named);
  else
    change.Changed();
}

// A descriptor on the file at path (links followed) that is the file key
// names, to read its attributes through: for reading where allowed, else a
// path descriptor. -1 when the name holds another file now.
int OpenVerified(const std::string& path, const FileKey& key, struct stat& st) {
  host::Result<int> fd = host::Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!fd.ok()) fd = host::Open(path, O_PATH | O_CLOEXEC);
  if (!fd.ok()) return -1;
  if (!host::FStat(fd.value()).Into(st) || KeyOf(st) != key) {
    host::Close(fd.value());
    return -1;
  }
  return fd.value();
}

// Gives f the permission bits of a file of its own. 0 or an errno.
int SetNewMode(const NewFile& f) {
  const mode_t mode = f.readOnly ? f.mode & ~static_cast<mode_t>(0222) : f.mode;
  return GiveMode(f.fd, mode);
}

// Gives f the attributes of the file it replaces (r): all of them for its
// rewrite; all but the owner and the set-id bits for a regular file of this
// user's; else the bits of a new file. 0, or the errno of one that could not
// be given: the file then does not take r's place.
int TakeAttributes(NewFile& f, const Replaced& r) {
  const bool rewrite = f.from.known && f.from.key == KeyOf(r.st);
  const bool usersOwn = S_ISREG(r.st.st_mode) && KeyOf(r.st) == r.entry && r.st.st_uid == Me();
  if (!rewrite && !usersOwn) return SetNewMode(f);
  const mode_t mask = rewrite ? 07777 : 0777;
  // Most files have no extended attributes and this process's owner and
  // group: then their mode is all there is to give. A rewrite knows the
  // names its source had, read through the descriptor it was read by.
  const bool none =
      rewrite && f.from.xattrsKnown ? f.from.xattrs.empty() : XattrNames(r.path).empty();
  if (none && r.st.st_uid == Me() && r.st.st_gid == f.gid)
    return GiveMode(f.fd, r.st.st_mode & mask);
  // Read through a descriptor on the very file erased: a file swapped in
  // meanwhile gives nothing.
  struct stat old, mine;
  const int from = OpenVerified(r.path, KeyOf(r.st), old);
  int err = from < 0 ? EACCES : 0;
  if (from >= 0 && host::FStat(f.fd).Into(mine)) {
    const std::string name = ProcFdName(from);
    err = CopyAttributes(name, XattrNames(name), old, f.fd, mine, mask);
  }
  if (from >= 0) host::Close(from);
  return err;
}

// Gives f its own host name (f.leaf) in one step, over whatever stands
// there, with that entry's attributes where it passes them on. 0 or an
// errno; f.named tells where f is when the rename could not be made.
int TakeOwnName(NewFile& f) {
  const std::string path = JoinHost(f.dir, f.leaf);
  Replaced r;
  r.dir = f.dir;
  r.leaf = f.leaf;
  r.path = path;
  struct stat entry;
  const bool there = host::LStat(path).Into(entry);
  if (there) {
    // Only a file, or a link to one or to nothing, makes way: what is no
    // file (put there since the target was created) is never replaced.
    struct stat st = entry;
    if (S_ISLNK(entry.st_mode) && !host::Stat(path).Into(st)) st.st_mode = S_IFREG;
    if (!S_ISREG(st.st_mode)) return EACCES;
    r.entry = KeyOf(entry);
    r.st = entry;
    if (S_ISLNK(entry.st_mode)) r.st.st_mode = 0;  // a link passes nothing on
  }
  if (int err = there ? TakeAttributes(f, r) : SetNewMode(f)) return err;
  DirChange change(f.dir);
  if (!there && (f.named.empty() || f.inPrivate)) {
    // A free name is linked to the very file, and never replaces one.
    const int err = host::LinkOpenFile(f.fd, path).error();
    if (err == 0) {
      DropName(f);
      change.Added(f.leaf);
      return 0;
    }
    if (err != EEXIST && !(f.inPrivate && NoLinksHere(err))) return err;
  }
  std::string used;
  const std::string before = f.named;
  const int err = PutInPlace(f, f.leaf, path, r.entry, used);
  NotePutInPlace(change, f, err, used, before, f.leaf);
  return err;
}

}  // namespace

int MakeNewFile(const HostName& host, const char* dosName, NewFile made, int& err) {
  AddExitProc(&DropAllNewFiles);
  if (!DirectoryKey(host.dir, made.dirKey)) {
    err = ENOENT;
    return -1;
  }
  made.dir = host.dir;
  made.dosKey = FinalComponentKey(dosName);
  made.dosName = FoldName(dosName);
  made.leaf = host.leaf;
  // A create makes a new file of the name: an earlier one is dropped.
  if (NewFile* earlier = FindNewFile(made.dirKey, made.dosKey)) DropNewFile(*earlier);

  const int fd = OpenPrivate(host.dir, made.dirKey, host.leaf, made.named, made.inPrivate, err);
  if (fd < 0) return -1;
  struct stat st;
  if (const host::Result<struct stat> got = host::FStat(fd); !got.Into(st)) {
    err = got.error();
    host::Close(fd);
    if (made.named.empty()) return -1;
    if (!made.inPrivate) {
      host::Unlink(JoinHost(made.dir, made.named));
    } else if (PrivateDir* pd = PrivateDirIn(made.dir, made.dirKey, false)) {
      host::UnlinkAt(pd->fd, made.named, 0);
    }
    return -1;
  }
  made.key = KeyOf(st);
  made.gid = st.st_gid;
  made.fd = fd;
  made.open = true;
  runFiles.newFiles.push_back(std::move(made));
  return fd;
}

void MoveNewFileHandle(int from, int to) {
  if (NewFile* f = NewFileOfHandle(from)) f->fd = to;
}

NewFile* FindNewFile(const FileKey& dirKey, const std::string& dosKey) {
  for (NewFile& f : runFiles.newFiles)
    if (f.dosKey == dosKey && f.dirKey == dirKey) return &f;
  return nullptr;
}

NewFile* FindNewFile(const char* dosName) {
  if (runFiles.newFiles.empty()) return nullptr;
  const std::string key = FinalComponentKey(dosName);
  bool named = false;
  for (const NewFile& f : runFiles.newFiles) named = named || f.dosKey == key;
  if (!named) return nullptr;
  // Spelled as it was created: its directory is the one it is in, while
  // that is where the name's directory still leads.
  const std::string spelled = FoldName(dosName);
  for (NewFile& f : runFiles.newFiles) {
    FileKey dir;
    if (f.dosName == spelled && f.dosKey == key && DirectoryKeyNow(f.dir, dir) && dir == f.dirKey)
      return &f;
  }
  HostName host;
  if (ResolveName(dosName, ResolveFor::Create, host) != 0 || host.device != Device::None ||
      host.leaf.empty())
    return nullptr;
  FileKey dir;
  if (!DirectoryKey(host.dir, dir)) return nullptr;
  return FindNewFile(dir, key);
}

NewFile* NewFileOfHandle(int handle) {
  for (NewFile& f : runFiles.newFiles)
    if (f.open && f.fd == handle) return &f;
  return nullptr;
}

void NoteNewFileFailed(int handle) {
  if (NewFile* f = NewFileOfHandle(handle)) f->whole = false;
}

void AbandonNewFile(int handle) {
  if (NewFile* f = NewFileOfHandle(handle)) f->abandoned = true;
}

std::uint8_t CloseNewFile(NewFile& f) {
  const TidyAfter tidy;
  f.open = false;
  if (!f.whole || f.abandoned) {
    // Its content is of no use: the descriptor goes, and the record stays
    // only for this process's view of the name until the file is dropped.
    DropContent(f);
    return kDosOk;
  }
  if (f.kind != NewFileKind::Target) return kDosOk;
  // A whole target takes its name now, replacing whatever stands there; when
  // it cannot, the name keeps what it held and the new content goes.
  if (int err = TakeOwnName(f)) {
    f.whole = false;
    DropContent(f);
    return DosCodeFromErrno(err);
  }
  ForgetPlaced(f);
  return kDosOk;
}

std::uint8_t NameNewFileHere(NewFile& f) {
  const TidyAfter tidy;
  if (int err = TakeOwnName(f)) return DosCodeFromErrno(err);
  ForgetPlaced(f);
  return kDosOk;
}

void DropNewFile(NewFile& f) {
  const TidyAfter tidy;
  DropContent(f);
  Forget(f);
}

std::uint8_t NameNewFile(NewFile& f, const HostName& dst) {
  const TidyAfter tidy;
  if (int err = SetNewMode(f)) return DosCodeFromErrno(err);
  DirChange change(dst.dir);
  // The very file, linked through its descriptor: a link never replaces what
  // stands at the name, and needs no name of f's that another user could swap.
  int err = host::LinkOpenFile(f.fd, dst.path).error();
  if (err == 0) {
    DropName(f);
    change.Added(dst.leaf);
    ForgetPlaced(f);
    return kDosOk;
  }
  if (!f.named.empty() && NoLinksHere(err)) {
    // No links here: a rename from the name f has, checked after it.
    PrivateDir* pd = f.inPrivate ? PrivateDirIn(f.dir, f.dirKey, false) : nullptr;
    if (f.inPrivate && !pd) return kDosAccessDenied;
    err = pd ? host::RenameNoReplaceAt(pd->fd, f.named, AT_FDCWD, dst.path).error()
             : host::RenameNoReplace(JoinHost(f.dir, f.named), dst.path, false).error();
    if (err == 0) {
      const std::string from = f.named;
      const bool wasPrivate = f.inPrivate;
      f.named.clear();
      f.inPrivate = false;
      if (!wasPrivate) DirChange(f.dir).Removed(from);
      change.Added(dst.leaf);
      if (!IsOurs(dst.path, f.key)) {
        // Another user swapped the name renamed: their file goes back where
        // it was, and this run's is found again by its descriptor.
        if (!wasPrivate && host::RenameNoReplace(dst.path, JoinHost(f.dir, from), false).ok()) {
          change.Removed(dst.leaf);
          DirChange(f.dir).Added(from);
        }
        return kDosAccessDenied;
      }
      ForgetPlaced(f);
      return kDosOk;
    }
  }
  if (err == ENOENT) return kDosPathNotFound;
  return DosCodeFromErrno(err);
}

std::uint8_t ReplaceWithNewFile(NewFile& f, const Replaced& erased) {
  const TidyAfter tidy;
  // The name must still hold the entry erased; and when the new file was
  // read through that name, the file it was made from: one that another
  // program put there meanwhile is no file of this run's to replace.
  struct stat now;
  if (!StatEntry(erased.dir, erased.leaf, erased.path, false).Into(now) ||
      KeyOf(now) != erased.entry)
    return kDosAccessDenied;
  const bool readThrough =
      f.from.known && f.from.leaf == erased.leaf && SameDirectory(f.from.dir, erased.dir);
  Replaced r = erased;
  if (S_ISLNK(now.st_mode)) {
    // A link stays a link: the file it leads to is replaced, in its own
    // directory, when the link may be followed as a write follows it and
    // still leads to the file erased. A link to anything else, or one that
    // may not be followed, is left as it is.
    LinkEnd end;
    if (FollowLinks(erased.dir, erased.path, LinkRule::Write, end) != 0 || end.proc ||
        !host::LStat(end.path).Into(now) || !S_ISREG(now.st_mode) || KeyOf(now) != KeyOf(erased.st))
      return kDosAccessDenied;
    r.dir = end.dir;
    r.leaf = end.leaf;
    r.path = end.path;
    r.entry = KeyOf(now);
    r.st = now;
  }
  if (readThrough && KeyOf(now) != f.from.key) return kDosAccessDenied;
  if (int err = MoveToDirectory(f, r.dir)) return DosCodeFromErrno(err);
  if (int err = TakeAttributes(f, r)) return DosCodeFromErrno(err);
  DirChange change(f.dir);
  const std::string before = f.named;
  std::string used;
  const int err = PutInPlace(f, r.leaf, r.path, r.entry, used);
  NotePutInPlace(change, f, err, used, before, r.leaf);
  if (err) return DosCodeFromErrno(err);
  ForgetPlaced(f);
  return kDosOk;
}

namespace {

// A file kept by an earlier run under the name at path: a private regular
// file of this user's with no other name, which a kept file may replace.
bool KeptBefore(const std::string& path) {
  struct stat st;
  return host::LStat(path).Into(st) && S_ISREG(st.st_mode) && st.st_uid == Me() &&
         st.st_nlink == 1 && (st.st_mode & 077) == 0;
}

// Gives f the name of its own (f.leaf) or a unique one beside it, each made
// only where nothing stood. The name taken, or "".
std::string KeepUnderNewName(NewFile& f) {
  const std::string path = JoinHost(f.dir, f.leaf);
  int err = host::LinkOpenFile(f.fd, path).error();
  if (err == 0) return f.leaf;
  std::string named;
  if (err == EEXIST && LinkUnique(f.fd, f.dir, f.leaf, named) == 0) return named;
  if (f.named.empty() || !NoLinksHere(err)) return std::string();
  // No links here: a rename from the name f has, never over an entry.
  PrivateDir* pd = f.inPrivate ? PrivateDirIn(f.dir, f.dirKey, false) : nullptr;
  if (f.inPrivate && !pd) return std::string();
  for (int tries = 0; tries < 17; ++tries) {
    const std::string leaf = tries == 0 ? f.leaf : UniqueLeaf(f.leaf);
    err =
        pd ? host::RenameNoReplaceAt(pd->fd, f.named, pd->dirFd, leaf).error()
           : host::RenameNoReplace(JoinHost(f.dir, f.named), JoinHost(f.dir, leaf), false).error();
    if (err == EEXIST) continue;
    if (err) return std::string();
    if (!f.inPrivate) DirChange(f.dir).Removed(f.named);
    f.named.clear();
    f.inPrivate = false;
    // From a name beside, another user may have swapped what was renamed.
    return IsOurs(JoinHost(f.dir, leaf), f.key) ? leaf : std::string();
  }
  return std::string();
}

}  // namespace

void KeepNewFile(NewFile& f) {
  const TidyAfter tidy;
  // Private, as every file this layer leaves behind: the content may be
  // another user's, and no later run is kept from writing it.
  host::FChMod(f.fd, 0600);
  DirChange change(f.dir);
  const std::string path = JoinHost(f.dir, f.leaf);
  std::string kept;
  // The file an earlier run of the same job kept is replaced, so that
  // failed runs leave one file, not one more each; only from the private
  // directory, where nobody can swap what is renamed.
  if (KeptBefore(path)) {
    PrivateDir* pd = f.named.empty() || f.inPrivate ? PrivateDirIn(f.dir, f.dirKey) : nullptr;
    if (pd && (f.inPrivate || LinkIntoPrivate(f, *pd) == 0) && KeptBefore(path) &&
        host::RenameAt(pd->fd, f.named, pd->dirFd, f.leaf, 0).ok()) {
      f.named.clear();
      f.inPrivate = false;
      if (IsOursAt(pd->dirFd, f.leaf, f.key)) kept = f.leaf;
    }
  }
  if (kept.empty()) kept = KeepUnderNewName(f);
  if (!kept.empty()) {
    DropName(f);  // the temporary name, where it has one still
    change.Added(kept);
  }
  runFiles.kept[f.dosName] = kept;
  // Whatever name it has now is its own: not dropped with the process.
  f.named.clear();
  f.inPrivate = false;
  Forget(f);
}

const FileIdentity* PlacedAt(const char* dosName) {
  const PlacedFile& p = runFiles.placed;
  return p.active && p.dosName == FoldName(dosName) ? &p.file : nullptr;
}

void PlacedAtService(Service s) {
  if (s != Service::GetAttr && s != Service::SetAttr && s != Service::Alloc)
    runFiles.placed.active = false;
}

void PlacedBy(const char* to) {
  if (runFiles.placed.active) runFiles.placed.dosName = FoldName(to);
}

std::string KeptNameOf(const char* dosName) {
  const auto it = runFiles.kept.find(FoldName(dosName));
  return it == runFiles.kept.end() ? std::string() : it->second;
}

}  // namespace platform
