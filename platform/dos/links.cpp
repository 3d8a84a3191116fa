// Following symbolic links one at a time, each judged by the rule before it
// is followed.
#include "links.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "names/names.h"
#include "platform/host/host_calls.h"
#include "run_values.h"

namespace platform {

namespace {

// As many as the host follows in one path.
constexpr int kMaxHops = 40;

// Whether rule lets this process follow a link owned by owner in dir.
bool MayFollow(const std::string& dir, uid_t owner, LinkRule rule) {
  if (owner == EffectiveUid()) return true;
  struct stat ds;
  if (!host::Stat(dir).Into(ds)) return false;
  if (owner == ds.st_uid) return true;
  // Reading goes by the host's own rule for protected links: only a sticky
  // directory that anyone may write holds links not to be trusted.
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return rule == LinkRule::Read && (ds.st_mode & kShared) != kShared;
}

std::string DirOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int FollowLinks(const std::string& dir, const std::string& path, LinkRule rule, LinkEnd& end) {
  end = LinkEnd{};
  end.dir = dir;
  end.path = path;
  for (int hops = 0;; ++hops) {
    end.leaf = LeafOf(end.path);
    const host::Result<int> opened = host::Open(end.path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (!opened.ok()) return opened.error();
    const int fd = opened.value();
    int err = 0;
    struct stat st;
    struct statfs fs;
    char target[4096];
    ssize_t n = 0;
    if (const host::Result<struct stat> r = host::FStat(fd); !r.Into(st)) {
      err = r.error();
    } else if (!S_ISLNK(st.st_mode)) {
      n = -1;  // the end
    } else if (hops == kMaxHops) {
      err = ELOOP;
    } else if (!MayFollow(end.dir, st.st_uid, rule)) {
      err = EACCES;
    } else if (host::FStatFs(fd).Into(fs) && fs.f_type == PROC_SUPER_MAGIC) {
      end.proc = true;
      n = -1;
    } else if (const host::Result<std::size_t> r = host::ReadLinkAt(fd, "", target, sizeof target);
               !r.ok() || r.value() == 0 || r.value() >= sizeof target) {
      err = r.ok() ? ENAMETOOLONG : r.error();
    } else {
      n = static_cast<ssize_t>(r.value());
    }
    host::Close(fd);
    if (err) return err;
    if (n < 0) return 0;
    const std::string to(target, static_cast<std::size_t>(n));
    end.path = to.front() == '/' ? to : JoinHost(end.dir, to);
    end.dir = DirOf(end.path);
  }
}

}  // namespace platform
